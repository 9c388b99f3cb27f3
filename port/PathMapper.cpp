/*
 * Translates Windows path strings into local paths and back. map() first has mapNoFallback()
 * rewrite the string by its shape (an %ALLUSERSPROFILE% start, a \\host\share path, a drive path,
 * anything else), then matches the case of the last name against the disk. Drive paths go through
 * prefixes_, which is kept longest Windows prefix first. Share paths go through the mount list,
 * read from /proc/self/mounts on each call unless setMounts fixed it. Paths that cannot map land
 * under unavailableRoot() rather than at the file-system root.
 */
#include "port/PathMapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace port {

namespace {

const QString kAllUsersToken = QStringLiteral("%ALLUSERSPROFILE%");

// Turns every backslash into a slash; the argument is taken by value, so the caller's string is
// not changed.
QString slashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Joins with a single slash: leading slashes of rest and trailing ones of folder are dropped,
// though a one-character folder is kept as is. An empty rest answers the folder alone; e.g.
// join("/data/", "\\x\\y") gives "/data/x/y".
QString join(const QString& folder, const QString& rest)
{
    QString r = slashes(rest);
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return r.isEmpty() ? f : f + QLatin1Char('/') + r;
}

// The segments of a Windows path below its root with "." and ".." resolved as Windows resolves them: ".."
// at the root stays at the root, so the result never climbs above it.
QStringList resolveBelowRoot(const QStringList& segments)
{
    QStringList out;
    for (const QString& s : segments) {
        if (s.isEmpty() || s == QLatin1String("."))
            continue;
        if (s == QLatin1String("..")) {
            // A ".." with nothing collected is dropped, so "..\..\a" resolves to "a".
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.push_back(s);
    }
    return out;
}

// Stops the host/share count of a share path at the first dot segment.
bool isDotSegment(const QString& s) { return s == QLatin1String(".") || s == QLatin1String(".."); }

bool isDrivePath(const QString& p)
{
    // Only an ASCII letter followed by a colon counts as a drive: "C:rel" matches, while "é:" and
    // "\\host" do not.
    return p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter() && p[0].unicode() < 128;
}

// Decodes octal escapes of a mount field byte by byte, e.g. "My\040Share" becomes "My Share"
// (octal 40 is 32, a space). A backslash not followed by three octal digits is kept literally, and
// the bytes are read as UTF-8 at the end.
QString decodeMountField(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = oct.size() == 3;
            for (char c : oct)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out += char(oct.toInt(nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromUtf8(out);
}

} // namespace

PathMapper& PathMapper::instance()
{
    static PathMapper mapper;
    return mapper;
}

// The environment is captured once here; later changes to it are seen only through setEnvironment.
PathMapper::PathMapper() : env_(QProcessEnvironment::systemEnvironment())
{
    // KELVO_DATA_DIR wins when set and non-empty; otherwise a "kelvo" folder goes in the generic
    // data location, or in ~/.local/share when Qt reports none.
    QString dir = qEnvironmentVariable("KELVO_DATA_DIR");
    if (dir.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        dir = (base.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : base) + QStringLiteral("/kelvo");
    }
    setDataDir(dir);
}

void PathMapper::setDataDir(const QString& dir)
{
    dataDir_ = dir;
    // The table is rebuilt, to the one default entry pointing at <dir>/Common Files, only while no
    // prefix has been set or cleared by hand. After setDrivePrefix or clearDrivePrefixes, a new
    // data dir leaves the table alone.
    if (defaultPrefixFollowsDataDir_) {
        prefixes_.clear();
        prefixes_.emplace_back(QString::fromLatin1(kDefaultPrefix), join(dataDir_, QStringLiteral("Common Files")));
    }
}

QString PathMapper::unavailableRoot() const { return join(dataDir_, QStringLiteral(".unavailable")); }

void PathMapper::setDrivePrefix(const QString& windowsPrefix, const QString& localFolder)
{
    // Any manual change ends the default's tracking of the data dir, so setDataDir no longer wipes
    // this table.
    defaultPrefixFollowsDataDir_ = false;
    QString prefix = windowsPrefix;
    // Normalised to backslashes with a final backslash, e.g. "d:/data" becomes "d:\data\", so
    // mapNoFallback can test it with startsWith and strip it by its length.
    prefix.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!prefix.endsWith(QLatin1Char('\\')))
        prefix += QLatin1Char('\\');
    auto same = [&](const auto& e) { return e.first.compare(prefix, Qt::CaseInsensitive) == 0; };
    // An entry with the same prefix, ignoring case, is replaced, so every prefix appears at most
    // once.
    prefixes_.erase(std::remove_if(prefixes_.begin(), prefixes_.end(), same), prefixes_.end());
    prefixes_.emplace_back(prefix, localFolder);
    // Longest prefix first, so "C:\A\B\" wins over "C:\A\" in mapNoFallback's first-match loop.
    // The sort is stable, so equal lengths keep their insertion order.
    std::stable_sort(prefixes_.begin(), prefixes_.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void PathMapper::clearDrivePrefixes()
{
    defaultPrefixFollowsDataDir_ = false;
    prefixes_.clear();
}

void PathMapper::setMounts(std::vector<MountEntry> mounts)
{
    // Once set, mounts() answers this list and stops reading /proc.
    fixedMounts_ = true;
    mounts_ = std::move(mounts);
}

std::vector<MountEntry> PathMapper::mounts() const
{
    if (fixedMounts_)
        return mounts_;
    QFile f(QStringLiteral("/proc/self/mounts"));
    // An unreadable /proc file yields no mounts: share paths then map under unavailableRoot(), and
    // toWindows uses only drive prefixes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseMounts(f.readAll());
}

std::vector<MountEntry> PathMapper::parseMounts(const QByteArray& text)
{
    std::vector<MountEntry> result;
    for (const QByteArray& line : text.split('\n')) {
        // simplified() collapses runs of whitespace, so the fields split on single spaces. Lines
        // with fewer than three fields, such as the empty last one, are skipped, and the type is
        // not unescaped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        result.push_back({decodeMountField(fields[0]), decodeMountField(fields[1]), QString::fromUtf8(fields[2])});
    }
    return result;
}

std::vector<MountEntry> PathMapper::parseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> result;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        // The "-" separator must follow at least the six fixed fields (0 to 5) and be followed by
        // type and source. The mount point is field 4, the type the field after "-", and the
        // source the one after that.
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        result.push_back({decodeMountField(fields[dash + 2]), decodeMountField(fields[4]), QString::fromUtf8(fields[dash + 1])});
    }
    return result;
}

bool PathMapper::isNetworkType(const QString& type)
{
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs")
        || type == QLatin1String("nfs") || type == QLatin1String("nfs4");
}

bool PathMapper::networkShareOf(const MountEntry& m, QString& host, QString& share)
{
    // A "//host/share" source needs exactly two non-empty segments, so "//host/share/sub" is
    // rejected.
    if (m.source.startsWith(QLatin1String("//"))) {
        const QStringList s = m.source.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (s.size() != 2)
            return false;
        host = s[0];
        share = s[1];
        return true;
    }
    // Otherwise the "host:/export" form is tried, and a source with no colon, or one at index 0,
    // is rejected. E.g. "nas:/srv/data/" gives host "nas" and share "data", while "nas:/" leaves
    // an empty share and answers false.
    const qsizetype colon = m.source.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString exportPath = m.source.mid(colon + 1);
    while (exportPath.endsWith(QLatin1Char('/')) && exportPath.size() > 1)
        exportPath.chop(1);
    host = m.source.left(colon);
    share = exportPath.section(QLatin1Char('/'), -1); // a share name has no slashes
    return !share.isEmpty();
}

QString PathMapper::toWindows(const QString& localPath) const
{
    if (localPath.isEmpty())
        return localPath;
    // Both sides are compared after cleanPath, so "/a/./b/" and "/a/b" match.
    const QString local = QDir::cleanPath(localPath);
    // The rest of `local` below `folder` with backslashes ("" for the folder itself), or null when outside.
    auto below = [&](QString folder) -> QString {
        folder = QDir::cleanPath(folder);
        if (folder.isEmpty())
            return QString();
        // A null string marks "outside", because an empty one is the valid rest for the folder
        // itself; deepest() tests isNull.
        if (local == folder)
            return QStringLiteral("");
        // Matching against folder + "/" keeps "/mnt/share2/x" out of "/mnt/share".
        const QString withSlash = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (!local.startsWith(withSlash))
            return QString();
        return local.mid(withSlash.size()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    };
    auto joined = [](QString prefix, const QString& rest) {
        if (rest.isEmpty())
            return prefix;
        if (!prefix.endsWith(QLatin1Char('\\')))
            prefix += QLatin1Char('\\');
        return prefix + rest;
    };
    // The entry whose folder holds the file most deeply; its rest below that folder.
    auto deepest = [&](const auto& entries, auto folderOf) {
        decltype(&*std::begin(entries)) best = nullptr;
        QString bestRest;
        qsizetype bestDepth = -1;
        for (const auto& entry : entries) {
            const QString rest = below(folderOf(entry));
            // Depth is the length of the cleaned folder; only a larger depth replaces the best, so
            // ties keep the earlier entry.
            const qsizetype depth = QDir::cleanPath(folderOf(entry)).size();
            if (!rest.isNull() && depth > bestDepth) {
                best = &entry;
                bestRest = rest;
                bestDepth = depth;
            }
        }
        return std::make_pair(best, bestRest);
    };
    const std::vector<MountEntry> all = mounts();
    // The deepest mount of any type is found first, and a UNC path is answered only when that
    // mount is a network one with a recognised source. E.g. /mnt/nas/x/y, with //nas/data mounted
    // at /mnt/nas, gives "\\nas\data\x\y".
    const auto [mount, mountRest] = deepest(all, [](const MountEntry& m) { return m.mountPoint; });
    QString host, share;
    if (mount && isNetworkType(mount->type) && networkShareOf(*mount, host, share))
        return joined(QStringLiteral("\\\\") + host + QLatin1Char('\\') + share, mountRest);
    // Otherwise the prefix whose local folder holds the path most deeply gives prefix + rest. With
    // no match the input comes back unchanged, not cleaned.
    const auto [drive, driveRest] = deepest(prefixes_, [](const std::pair<QString, QString>& e) { return e.second; });
    if (drive)
        return joined(drive->first, driveRest);
    return localPath;
}

QString PathMapper::mapNoFallback(const QString& input) const
{
    QString path = input.trimmed();

    // The token counts only at the very start, in any case, after surrounding whitespace is
    // trimmed.
    if (path.startsWith(kAllUsersToken, Qt::CaseInsensitive)) {
        const QString rest = path.mid(kAllUsersToken.size());
        // When the variable is unset, empty or only slashes, the rest is resolved below a root:
        // "%ALLUSERSPROFILE%\..\x" maps to <unavailableRoot>/ALLUSERSPROFILE/x.
        const QString value = env_.value(QStringLiteral("ALLUSERSPROFILE"));
        // Unset, empty or the file-system root: never a path at the root.
        if (value.isEmpty() || QString(value).replace(QLatin1Char('\\'), QLatin1Char('/')).count(QLatin1Char('/')) == value.size())
            return join(join(unavailableRoot(), QStringLiteral("ALLUSERSPROFILE")),
                        resolveBelowRoot(slashes(rest).split(QLatin1Char('/'))).join(QLatin1Char('/')));
        path = value + rest; // the value may itself be a Windows path: map on
    }

    const QString unified = slashes(path);
    if (unified.startsWith(QLatin1String("//"))) {
        // "\\host\share" is the root: nothing below it climbs out of the share.
        QStringList parts = unified.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        int root = 0;
        // Host and share are the first two segments unless a dot segment comes first. From there
        // on, dots resolve without climbing above them: "\\nas\data\..\..\x" keeps host nas, share
        // data and rest x.
        while (root < 2 && root < parts.size() && !isDotSegment(parts[root]))
            ++root;
        parts = parts.mid(0, root) + resolveBelowRoot(parts.mid(root));
        const QString host = parts.value(0);
        const QString share = parts.value(1);
        const QString rest = parts.mid(2).join(QLatin1Char('/'));
        if (!host.isEmpty() && !share.isEmpty()) {
            // The first network mount whose host and share match, ignoring case, wins; mounts()
            // may reread /proc here.
            for (const MountEntry& m : mounts()) {
                QString mHost, mShare;
                if (!isNetworkType(m.type) || !networkShareOf(m, mHost, mShare))
                    continue;
                if (mHost.compare(host, Qt::CaseInsensitive) == 0 && mShare.compare(share, Qt::CaseInsensitive) == 0)
                    return join(m.mountPoint, rest);
            }
        }
        // A share path missing its host or share, or one that is not mounted, goes under
        // <unavailableRoot>/network/host/share/rest.
        return join(join(unavailableRoot(), QStringLiteral("network")), parts.join(QLatin1Char('/')));
    }

    if (isDrivePath(path)) {
        // "X:\" is the root: ".." never climbs above it.
        const QStringList below = resolveBelowRoot(slashes(path.mid(2)).split(QLatin1Char('/')));
        // The path is rebuilt as "X:\seg\seg", keeping the drive letter's case; e.g. "c:\a\..\b"
        // becomes "c:\b".
        QString windows = path.left(2) + QLatin1Char('\\') + below.join(QLatin1Char('\\'));
        // The table is longest-first, so the first hit is the most specific prefix. A path equal
        // to a prefix without its final backslash maps to the folder itself.
        for (const auto& [prefix, folder] : prefixes_) {
            const QString bare = prefix.left(prefix.size() - 1);
            if (windows.startsWith(prefix, Qt::CaseInsensitive))
                return join(folder, windows.mid(prefix.size()));
            if (windows.compare(bare, Qt::CaseInsensitive) == 0)
                return join(folder, QString());
        }
        // Unmatched drives land under <unavailableRoot>/drive-<upper letter>; e.g. "d:\x" gives
        // .../.unavailable/drive-D/x.
        return join(join(unavailableRoot(), QStringLiteral("drive-") + path[0].toUpper()), windows.mid(2));
    }

    // Anything else, relative or already local, only has its backslashes turned into slashes.
    return unified;
}

QString PathMapper::map(const QString& windowsPath) const
{
    QString local = mapNoFallback(windowsPath);
    // An input that is empty after trimming maps to empty and skips the case lookup.
    if (local.isEmpty())
        return local;
    local = QDir::cleanPath(local);
    QFileInfo info(local);
    if (info.exists())
        return local;
    const QDir folder = info.dir();
    // Only the last name is looked up in its folder, so a missing folder, or one whose own name
    // differs in case, leaves the path as mapped.
    if (!folder.exists())
        return local;
    const QString last = info.fileName();
    const qsizetype slash = local.lastIndexOf(QLatin1Char('/'));
    const QString prefix = slash < 0 ? QString() : local.left(slash + 1);
    // Hidden and system entries are included, and the first entry equal to the last name ignoring
    // case wins, in entryList's order.
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(last, Qt::CaseInsensitive) == 0)
            return prefix + entry;
    return local;
}

} // namespace port
