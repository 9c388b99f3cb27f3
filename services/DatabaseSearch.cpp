#include "services/DatabaseSearch.h"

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

// One walk through a share: the entry budget and the request to stop.
struct DatabaseSearch::Walk {
    const std::atomic<bool>* cancel = nullptr;
    int entriesLeft = 0;
    QStringList found;
    bool stopped() const { return entriesLeft <= 0 || (cancel && cancel->load()); }
};

DatabaseSearch::DatabaseSearch(Sources sources, Limits limits) : m_sources(std::move(sources)), m_limits(limits)
{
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
    const QString unified = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (unified.startsWith(QLatin1String("//"))) {
        const QStringList parts = unified.mid(2).split(QLatin1Char('/'));
        for (const port::MountEntry& m : mounts) {
            QString host, share;
            port::PathMapper::networkShareOf(m, host, share);
            if (parts.size() >= 2 && host.compare(parts[0], Qt::CaseInsensitive) == 0
                && share.compare(parts[1], Qt::CaseInsensitive) == 0) {
                const QString rest = parts.mid(2).join(QLatin1Char('/'));
                return rest.isEmpty() ? m.mountPoint : appendLocal(m.mountPoint, rest);
            }
        }
    }
    return port::PathMapper::instance().map(folder);
}

void DatabaseSearch::Files(Walk& walk, const QString& local, const QString& windows) const
{
    const auto entries = m_sources.lister->list(local);
    if (!entries)
        return; // a folder that cannot be read is skipped
    QStringList names;
    for (const port::FolderEntry& e : *entries) {
        if (--walk.entriesLeft < 0)
            break;
        if (e.kind == port::FolderEntry::Kind::File && e.name.endsWith(QLatin1String(kPattern), Qt::CaseInsensitive))
            names.push_back(e.name);
    }
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names)
        walk.found.push_back(appendWindows(windows, name));
}

void DatabaseSearch::Subfolders(Walk& walk, const QString& local, const QString& windows, int depth) const
{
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
        Files(walk, subLocal, subWindows);
        Subfolders(walk, subLocal, subWindows, depth + 1);
    }
}

QStringList DatabaseSearch::SearchFolder(const QString& folder) const
{
    Walk walk;
    walk.entriesLeft = m_limits.maxEntries;
    Files(walk, LocalFolder(folder, NetworkMounts()), folder);
    return walk.found;
}

QStringList DatabaseSearch::SearchSubfolders(const QString& folder) const
{
    Walk walk;
    walk.entriesLeft = m_limits.maxEntries;
    Subfolders(walk, LocalFolder(folder, NetworkMounts()), folder, 1);
    return walk.found;
}

QStringList DatabaseSearch::SearchShare(const QString& share, const std::atomic<bool>& cancel) const
{
    Walk walk;
    walk.cancel = &cancel;
    walk.entriesLeft = m_limits.maxEntries;
    const QString local = LocalFolder(share, NetworkMounts());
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
            std::thread worker([search = *this, share, result] {
                QStringList found = search.SearchShare(share, result->cancel);
                std::lock_guard<std::mutex> lock(result->mutex);
                result->found = std::move(found);
                result->finished = true;
                result->done.notify_all();
            });
            std::unique_lock<std::mutex> lock(result->mutex);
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
