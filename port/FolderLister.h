#pragma once
// One folder's entries, as the database search walks a tree: files, folders, and everything else (symbolic
// links among them, which a search never follows). An interface, so that tests can stand in a folder that
// never answers (a hung network mount) or one that cannot be read.
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace port {

struct FolderEntry {
    enum class Kind { File, Folder, Other };
    QString name;
    Kind kind = Kind::Other;
};

class FolderLister {
public:
    virtual ~FolderLister() = default;
    // The entries of a local folder without "." and ".." in no particular order; nullopt when the folder
    // cannot be read. May be called from any thread.
    virtual std::optional<std::vector<FolderEntry>> list(const QString& folder) = 0;
};

// The local file system: a symbolic link is Other whatever it points to.
std::shared_ptr<FolderLister> localFolderLister();

} // namespace port
