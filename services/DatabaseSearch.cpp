/*
 * Finds database files on mounted network shares by treating each network mount as a Windows
 * \\host\share. LocalFolder turns a Windows folder string into a local path. Files and Subfolders
 * then walk the local tree while building the matching Windows paths, sharing one Walk that holds
 * the entry budget, the cancel flag and a mapper set to those mounts. Run searches the shares one
 * at a time on worker threads and abandons any share that runs past its time limit.
 */
#include "services/DatabaseSearch.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QString slashesToBack(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

QString appendWindows(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('\\')) ? folder + name : folder + QLatin1Char('\\') + name;
}

QString appendLocal(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

// One walk through a share: the entry budget, the request to stop, and the path mapper that opening a
// listed file uses (the process-wide one, over the mounts the search sees).
struct DatabaseSearch::Walk {
    const std::atomic<bool>* cancel = nullptr;
    int entriesLeft = 0;
    QStringList found;
    port::PathMapper mapper;
    // True once the entry budget is spent or the cancel flag, when there is one, is set; searches
    // without a flag stop only on the budget.
    bool stopped() const { return entriesLeft <= 0 || (cancel && cancel->load()); }
};

DatabaseSearch::DatabaseSearch(Sources sources, Limits limits) : m_sources(std::move(sources)), m_limits(limits)
{
    // Empty sources get the real ones: the mount table file, where an unreadable file yields empty
    // text, and the local file system lister.
    if (!m_sources.readMountInfo)
        m_sources.readMountInfo = [] {
            QFile f(QString::fromLatin1(kMountInfoPath));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
    if (!m_sources.lister)
        m_sources.lister = port::localFolderLister();
}

std::vector<port::MountEntry> DatabaseSearch::NetworkMounts() const
{
    std::vector<port::MountEntry> mounts;
    for (port::MountEntry& m : port::PathMapper::parseMountInfo(m_sources.readMountInfo())) {
        QString host, share;
        // Only network-type mounts that networkShareOf can split into a host and a share are kept;
        // later callers split the same entries again.
        if (port::PathMapper::isNetworkType(m.type) && port::PathMapper::networkShareOf(m, host, share))
            mounts.push_back(std::move(m));
    }
    return mounts;
}

QStringList DatabaseSearch::EnumNetworkHosts() const
{
    QStringList hosts;
    for (const port::MountEntry& m : NetworkMounts()) {
        QString host, share;
        port::PathMapper::networkShareOf(m, host, share);
        const QString name = QStringLiteral("\\\\") + host;
        if (!hosts.contains(name, Qt::CaseInsensitive))
            hosts.push_back(name);
    }
    return hosts;
}

QStringList DatabaseSearch::EnumHostShares(const QString& host) const
{
    QString bare = host;
    // Leading slashes of either kind are stripped, so \\srv, //srv and srv all match the mount
    // host srv; the returned paths are built from host as it was passed.
    while (bare.startsWith(QLatin1Char('\\')) || bare.startsWith(QLatin1Char('/')))
        bare.remove(0, 1);
    QStringList shares;
    for (const port::MountEntry& m : NetworkMounts()) {
        QString mHost, share;
        port::PathMapper::networkShareOf(m, mHost, share);
        if (mHost.compare(bare, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = host + QLatin1Char('\\') + share;
        if (path.contains(QLatin1Char('$')) || shares.contains(path, Qt::CaseInsensitive))
            continue;
        shares.push_back(path);
    }
    return shares;
}

QString DatabaseSearch::LocalFolder(const QString& folder, const std::vector<port::MountEntry>& mounts) const
{
    // The share is the whole "\\host\share" before the rest: a share name may itself hold a backslash
    // ("data\old"), which splitting the path at every backslash would take for a folder of share "data".
    const QString windows = slashesToBack(folder);
    const port::MountEntry* best = nullptr;
    qsizetype bestLength = -1;
    for (const port::MountEntry& m : mounts) {
        QString host, share;
        port::PathMapper::networkShareOf(m, host, share);
        const QString root = QStringLiteral("\\\\") + host + QLatin1Char('\\') + share;
        const bool inside = windows.compare(root, Qt::CaseInsensitive) == 0
            || windows.startsWith(root + QLatin1Char('\\'), Qt::CaseInsensitive);
        // The longest matching root wins: with mounts \\srv\data and \\srv\data\old, the folder
        // \\srv\data\old\x matches both and takes the second.
        if (inside && root.size() > bestLength) {
            best = &m;
            bestLength = root.size();
        }
    }
    if (best) {
        // bestLength + 1 skips the backslash after the root, and the rest is joined to the mount
        // point with forward slashes; for example, \\srv\data\a\b on /mnt/d gives /mnt/d/a/b.
        const QString rest = windows.mid(bestLength + 1).replace(QLatin1Char('\\'), QLatin1Char('/'));
        return rest.isEmpty() ? best->mountPoint : appendLocal(best->mountPoint, rest);
    }
    return port::PathMapper::instance().map(folder);
}

DatabaseSearch::Walk DatabaseSearch::NewWalk(const std::vector<port::MountEntry>& mounts, const std::atomic<bool>* cancel) const
{
    // The walk's mapper is its own object built from the process-wide one and given this search's
    // mounts, so mapping during the walk leaves the shared mapper unchanged.
    Walk walk{cancel, m_limits.maxEntries, {}, port::PathMapper::instance()};
    walk.mapper.setMounts(mounts);
    return walk;
}

bool DatabaseSearch::OpensAs(const Walk& walk, const QString& windows, const QString& local)
{
    return walk.mapper.map(windows) == QDir::cleanPath(local);
}

void DatabaseSearch::Files(Walk& walk, const QString& local, const QString& windows) const
{
    const auto entries = m_sources.lister->list(local);
    if (!entries)
        return; // a folder that cannot be read is skipped
    QStringList names;
    for (const port::FolderEntry& e : *entries) {
        // Every listed entry, file or folder, uses up budget. The decrement comes first, so with 2
        // left the third entry drives the count to -1 and ends the loop, and stopped() then stays
        // true for the rest of the walk.
        if (--walk.entriesLeft < 0)
            break;
        if (e.kind == port::FolderEntry::Kind::File && e.name.endsWith(QLatin1String(kPattern), Qt::CaseInsensitive))
            names.push_back(e.name);
    }
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names) {
        // A name with backslashes ("a\..\b.s3db") gives a Windows path that opens another file; opening
        // creates a missing file, so choosing it would switch to a new, empty database.
        const QString path = appendWindows(windows, name);
        if (OpensAs(walk, path, appendLocal(local, name)))
            walk.found.push_back(path);
    }
}

void DatabaseSearch::Subfolders(Walk& walk, const QString& local, const QString& windows, int depth) const
{
    // Depth 1 means the starting folder's direct subfolders, so with maxDepth 24 files are listed
    // down to 24 levels below the start.
    if (depth > m_limits.maxDepth || walk.stopped())
        return;
    const auto entries = m_sources.lister->list(local);
    if (!entries)
        return;
    QStringList folders;
    for (const port::FolderEntry& e : *entries)
        if (e.kind == port::FolderEntry::Kind::Folder) // symbolic links are Other: never followed
            folders.push_back(e.name);
    folders.sort(Qt::CaseInsensitive);
    for (const QString& name : folders) {
        if (walk.stopped())
            return;
        const QString subLocal = appendLocal(local, name);
        const QString subWindows = appendWindows(windows, name);
        // Each folder's own files are listed before its subfolders are entered, which gives the
        // depth-first order.
        Files(walk, subLocal, subWindows);
        Subfolders(walk, subLocal, subWindows, depth + 1);
    }
}

QStringList DatabaseSearch::SearchFolder(const QString& folder) const
{
    const std::vector<port::MountEntry> mounts = NetworkMounts();
    Walk walk = NewWalk(mounts, nullptr);
    Files(walk, LocalFolder(folder, mounts), folder);
    return walk.found;
}

QStringList DatabaseSearch::SearchSubfolders(const QString& folder) const
{
    const std::vector<port::MountEntry> mounts = NetworkMounts();
    Walk walk = NewWalk(mounts, nullptr);
    Subfolders(walk, LocalFolder(folder, mounts), folder, 1);
    return walk.found;
}

QStringList DatabaseSearch::SearchShare(const QString& share, const std::atomic<bool>& cancel) const
{
    const std::vector<port::MountEntry> mounts = NetworkMounts();
    Walk walk = NewWalk(mounts, &cancel);
    // The share's top folder is listed first, then every level below it, all under one budget and
    // the caller's cancel flag.
    const QString local = LocalFolder(share, mounts);
    Files(walk, local, share);
    Subfolders(walk, local, share, 1);
    return walk.found;
}

QStringList DatabaseSearch::Run(QStringList* unanswered) const
{
    // What one share's thread hands back; shared, so that a thread given up on can still finish safely.
    struct ShareResult {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::atomic<bool> cancel{false};
        QStringList found;
    };
    QStringList files;
    for (const QString& host : EnumNetworkHosts()) {
        for (const QString& share : EnumHostShares(host)) {
            auto result = std::make_shared<ShareResult>();
            // The worker holds its own copy of the search and reaches the result through a
            // shared_ptr, so a detached worker never touches this object or a freed result.
            std::thread worker([search = *this, share, result] {
                QStringList found = search.SearchShare(share, result->cancel);
                std::lock_guard<std::mutex> lock(result->mutex);
                result->found = std::move(found);
                result->finished = true;
                result->done.notify_all();
            });
            std::unique_lock<std::mutex> lock(result->mutex);
            // The predicate handles a worker that finished before the wait began, as well as
            // spurious wakeups. Shares are waited on one after another, so each share can add up
            // to perShare to the total time.
            if (result->done.wait_for(lock, m_limits.perShare, [&] { return result->finished; })) {
                lock.unlock();
                worker.join();
                files += result->found;
            } else {
                // The mount does not answer: leave its thread to end when the file system returns.
                result->cancel = true;
                lock.unlock();
                worker.detach();
                if (unanswered)
                    unanswered->push_back(share);
            }
        }
    }
    return files;
}
