#include "port/PathMapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace port {

namespace {

const QString kAllUsersToken = QStringLiteral("%ALLUSERSPROFILE%");

QString slashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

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

bool isDrivePath(const QString& p)
{
    return p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter() && p[0].unicode() < 128;
}

bool isNetworkType(const QString& type)
{
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs")
        || type == QLatin1String("nfs") || type == QLatin1String("nfs4");
}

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

PathMapper::PathMapper() : env_(QProcessEnvironment::systemEnvironment())
{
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
    if (defaultPrefixFollowsDataDir_) {
        prefixes_.clear();
        prefixes_.emplace_back(QString::fromLatin1(kDefaultPrefix), join(dataDir_, QStringLiteral("Common Files")));
    }
}

QString PathMapper::unavailableRoot() const { return join(dataDir_, QStringLiteral(".unavailable")); }

void PathMapper::setDrivePrefix(const QString& windowsPrefix, const QString& localFolder)
{
    defaultPrefixFollowsDataDir_ = false;
    QString prefix = windowsPrefix;
    prefix.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!prefix.endsWith(QLatin1Char('\\')))
        prefix += QLatin1Char('\\');
    auto same = [&](const auto& e) { return e.first.compare(prefix, Qt::CaseInsensitive) == 0; };
    prefixes_.erase(std::remove_if(prefixes_.begin(), prefixes_.end(), same), prefixes_.end());
    prefixes_.emplace_back(prefix, localFolder);
    std::stable_sort(prefixes_.begin(), prefixes_.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void PathMapper::clearDrivePrefixes()
{
    defaultPrefixFollowsDataDir_ = false;
    prefixes_.clear();
}

void PathMapper::setMounts(std::vector<MountEntry> mounts)
{
    fixedMounts_ = true;
    mounts_ = std::move(mounts);
}

std::vector<MountEntry> PathMapper::mounts() const
{
    if (fixedMounts_)
        return mounts_;
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseMounts(f.readAll());
}

std::vector<MountEntry> PathMapper::parseMounts(const QByteArray& text)
{
    std::vector<MountEntry> result;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        result.push_back({decodeMountField(fields[0]), decodeMountField(fields[1]), QString::fromUtf8(fields[2])});
    }
    return result;
}

QString PathMapper::mapNoFallback(const QString& input) const
{
    QString path = input.trimmed();

    if (path.startsWith(kAllUsersToken, Qt::CaseInsensitive)) {
        const QString rest = path.mid(kAllUsersToken.size());
        const QString value = env_.value(QStringLiteral("ALLUSERSPROFILE"));
        if (value.isEmpty())
            return join(join(unavailableRoot(), QStringLiteral("ALLUSERSPROFILE")), rest);
        path = value + rest; // the value may itself be a Windows path: map on
    }

    const QString unified = slashes(path);
    if (unified.startsWith(QLatin1String("//"))) {
        const QStringList parts = unified.mid(2).split(QLatin1Char('/'));
        const QString host = parts.value(0);
        const QString share = parts.value(1);
        const QString rest = parts.mid(2).join(QLatin1Char('/'));
        if (!host.isEmpty() && !share.isEmpty()) {
            for (const MountEntry& m : mounts()) {
                if (!isNetworkType(m.type))
                    continue;
                QString mHost, mShare;
                if (m.source.startsWith(QLatin1String("//"))) {
                    const QStringList s = m.source.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
                    if (s.size() != 2)
                        continue;
                    mHost = s[0];
                    mShare = s[1];
                } else {
                    const qsizetype colon = m.source.indexOf(QLatin1Char(':'));
                    if (colon <= 0)
                        continue;
                    mHost = m.source.left(colon);
                    QString exportPath = m.source.mid(colon + 1);
                    while (exportPath.endsWith(QLatin1Char('/')) && exportPath.size() > 1)
                        exportPath.chop(1);
                    mShare = exportPath.section(QLatin1Char('/'), -1); // a share name has no slashes
                }
                if (mHost.compare(host, Qt::CaseInsensitive) == 0 && mShare.compare(share, Qt::CaseInsensitive) == 0)
                    return join(m.mountPoint, rest);
            }
        }
        return join(join(unavailableRoot(), QStringLiteral("network")), unified.mid(2));
    }

    if (isDrivePath(path)) {
        QString windows = path;
        windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
        for (const auto& [prefix, folder] : prefixes_) {
            const QString bare = prefix.left(prefix.size() - 1);
            if (windows.startsWith(prefix, Qt::CaseInsensitive))
                return join(folder, windows.mid(prefix.size()));
            if (windows.compare(bare, Qt::CaseInsensitive) == 0)
                return join(folder, QString());
        }
        return join(join(unavailableRoot(), QStringLiteral("drive-") + path[0].toUpper()), windows.mid(2));
    }

    return unified;
}

QString PathMapper::map(const QString& windowsPath) const
{
    QString local = mapNoFallback(windowsPath);
    if (local.isEmpty())
        return local;
    local = QDir::cleanPath(local);
    QFileInfo info(local);
    if (info.exists())
        return local;
    const QDir folder = info.dir();
    if (!folder.exists())
        return local;
    const QString last = info.fileName();
    const qsizetype slash = local.lastIndexOf(QLatin1Char('/'));
    const QString prefix = slash < 0 ? QString() : local.left(slash + 1);
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(last, Qt::CaseInsensitive) == 0)
            return prefix + entry;
    return local;
}

} // namespace port
