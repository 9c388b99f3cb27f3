/*
 * Lists a folder with POSIX opendir/readdir and sorts each entry into file, folder or other. Any
 * entry whose type the file system leaves unknown is classified by lstat.
 */
#include "port/FolderLister.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace port {

namespace {

class LocalFolderLister final : public FolderLister {
public:
    std::optional<std::vector<FolderEntry>> list(const QString& folder) override
    {
        // Names are converted to and from the local 8-bit file-name encoding that Qt uses for the
        // file system.
        const QByteArray path = QFile::encodeName(folder);
        DIR* dir = ::opendir(path.constData());
        if (!dir)
            return std::nullopt;
        std::vector<FolderEntry> entries;
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            FolderEntry entry;
            entry.name = QFile::decodeName(name);
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                // Some file systems (several network ones) leave the type to a stat of the entry itself.
                struct stat st {};
                const QByteArray full = path + '/' + name;
                // If lstat fails, the type stays DT_UNKNOWN and the entry becomes Other.
                if (::lstat(full.constData(), &st) == 0)
                    type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            entry.kind = type == DT_REG ? FolderEntry::Kind::File
                : type == DT_DIR        ? FolderEntry::Kind::Folder
                                        : FolderEntry::Kind::Other;
            entries.push_back(std::move(entry));
        }
        ::closedir(dir);
        return entries;
    }
};

} // namespace

std::shared_ptr<FolderLister> localFolderLister()
{
    // One lister is created once and shared by every caller.
    static const std::shared_ptr<FolderLister> lister = std::make_shared<LocalFolderLister>();
    return lister;
}

} // namespace port
