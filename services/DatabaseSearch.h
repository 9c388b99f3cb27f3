#pragma once
// The search of the local network for database files ("*.s3db"), as the settings window runs it. The
// mounted network file systems stand in for the network neighbourhood: the hosts are the servers of the
// cifs/smb3/nfs mounts of /proc/self/mountinfo, a host's shares the mounted shares. Paths are Windows
// strings ("\\host\share\folder\qel.s3db"), as the settings file keeps them.
//
// A value type: a copy runs on a worker thread (the settings window's search) while the window stays
// responsive. Each share is searched on its own thread and given up after `Limits::perShare` (a hung
// mount); its thread ends on its own when the file system answers. Symbolic links are never followed;
// depth and entry limits bound a huge or looping tree.
#include "port/FolderLister.h"
#include "port/PathMapper.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class DatabaseSearch {
public:
    struct Limits {
        int maxDepth = 24;         // folder levels below a share
        int maxEntries = 200000;   // entries looked at in one share
        std::chrono::milliseconds perShare{15000};
    };
    struct Sources {
        // The text of /proc/self/mountinfo; empty: that file.
        std::function<QByteArray()> readMountInfo;
        // The folders; null: the local file system.
        std::shared_ptr<port::FolderLister> lister;
    };
    static constexpr const char* kPattern = ".s3db";
    static constexpr const char* kMountInfoPath = "/proc/self/mountinfo";

    DatabaseSearch() : DatabaseSearch(Sources{}, Limits{}) {}
    DatabaseSearch(Sources sources, Limits limits);

    // "\\host" of every server with a network mount, in mount order, each once.
    QStringList EnumNetworkHosts() const;
    // "\\host\share" of every mounted share of a host (case-insensitive), except names containing "$"
    // (administrative shares).
    QStringList EnumHostShares(const QString& host) const;
    // The database files directly in a folder (Windows string), sorted by name. A file is listed only when
    // its Windows path, mapped as opening maps it, is the very file found (not for names with backslashes).
    QStringList SearchFolder(const QString& folder) const;
    // The database files in the folder's subfolders, depth first, each folder's files before its subfolders.
    QStringList SearchSubfolders(const QString& folder) const;
    // Every share of every host: SearchFolder, then SearchSubfolders; a share that does not answer within
    // the time limit is skipped (its name goes to `unanswered` when given).
    QStringList Run(QStringList* unanswered = nullptr) const;

private:
    struct Walk;
    std::vector<port::MountEntry> NetworkMounts() const;
    // The local folder of a Windows folder string (a mounted share or through the path mapper).
    QString LocalFolder(const QString& folder, const std::vector<port::MountEntry>& mounts) const;
    Walk NewWalk(const std::vector<port::MountEntry>& mounts, const std::atomic<bool>* cancel) const;
    // Whether opening the Windows path opens the local file.
    static bool OpensAs(const Walk& walk, const QString& windows, const QString& local);
    void Files(Walk& walk, const QString& local, const QString& windows) const;
    void Subfolders(Walk& walk, const QString& local, const QString& windows, int depth) const;
    QStringList SearchShare(const QString& share, const std::atomic<bool>& cancel) const;

    Sources m_sources;
    Limits m_limits;
};
