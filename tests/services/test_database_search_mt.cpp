// The database search over the mounted network shares: hosts and shares from a mountinfo text, the folder
// walk over a temporary tree standing in for the mounts, and its bounds (links, depth, entries, a share
// that never answers).
#include "services/DatabaseSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace {

// mountinfo lines: id parent dev root mount-point options optional... - type source super-options
QByteArray mountInfo(const QList<QByteArray>& lines) { return lines.join('\n') + '\n'; }

// The mount point escaped as the kernel writes it (blank \040, backslash \134); the source as given.
QByteArray line(const QString& mountPoint, const char* type, const char* source)
{
    return "36 25 0:50 / " + mountPoint.toUtf8().replace("\\", "\\134").replace(" ", "\\040") + " rw,relatime shared:7 - "
        + type + ' ' + source + " rw,vers=3.0";
}

// A lister whose one folder never answers until released (a hung mount); every other folder is local.
class HangingLister final : public port::FolderLister {
public:
    explicit HangingLister(QString hung) : m_hung(std::move(hung)) {}
    std::optional<std::vector<port::FolderEntry>> list(const QString& folder) override
    {
        if (folder == m_hung) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_released; });
        }
        return port::localFolderLister()->list(folder);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    QString m_hung;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
};

class DatabaseSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString d(const QString& rel) const { return dir_.filePath(rel); }
    void file(const QString& rel) const
    {
        QDir().mkpath(QFileInfo(d(rel)).path());
        QFile f(d(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void folder(const QString& rel) const { QDir().mkpath(d(rel)); }
    DatabaseSearch search(const QByteArray& info, DatabaseSearch::Limits limits = {},
                          std::shared_ptr<port::FolderLister> lister = nullptr) const
    {
        return DatabaseSearch({[info] { return info; }, std::move(lister)}, limits);
    }

    QTemporaryDir dir_;
};

TEST_F(DatabaseSearchTest, HostsAndSharesComeFromTheNetworkMounts)
{
    const QByteArray info = mountInfo({
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw",
        line(d("mnt/qel"), "cifs", "//fileserver/QelShare"),
        line(d("mnt/admin"), "cifs", "//fileserver/C$"),
        line(d("mnt/my docs"), "smb3", "//FileServer/Praxis"),
        line(d("mnt/nfs"), "nfs4", "nas:/srv/export/data"),
        line(d("mnt/local"), "ext4", "//notnet/share"),
        "garbage line without a separator",
        "1 2 3 4 5 6 - cifs",
    });
    const DatabaseSearch s = search(info);
    EXPECT_EQ(s.EnumNetworkHosts(), (QStringList{"\\\\fileserver", "\\\\nas"}));
    EXPECT_EQ(s.EnumHostShares("\\\\fileserver"), (QStringList{"\\\\fileserver\\QelShare", "\\\\fileserver\\Praxis"}));
    EXPECT_EQ(s.EnumHostShares("\\\\nas"), QStringList{"\\\\nas\\data"});
    EXPECT_TRUE(s.EnumHostShares("\\\\notnet").isEmpty());
    EXPECT_TRUE(search("").EnumNetworkHosts().isEmpty());
}

TEST_F(DatabaseSearchTest, FilesAreFoundDepthFirstAndReportedAsWindowsPaths)
{
    file("mnt/qel/b.s3db");
    file("mnt/qel/A.S3DB");
    file("mnt/qel/notes.txt");
    file("mnt/qel/x/deep/c.s3db");
    file("mnt/qel/x/d.s3db");
    file("mnt/qel/y/e.s3db");
    folder("mnt/qel/empty");
    folder("mnt/qel/dir.s3db");
    file("mnt/nfs/f.s3db");
    file("mnt/admin/hidden.s3db");
    const DatabaseSearch s = search(mountInfo({line(d("mnt/qel"), "cifs", "//srv/qel"),
                                               line(d("mnt/admin"), "cifs", "//srv/D$"),
                                               line(d("mnt/nfs"), "nfs", "nas:/export/data")}));
    EXPECT_EQ(s.SearchFolder("\\\\srv\\qel"), (QStringList{"\\\\srv\\qel\\A.S3DB", "\\\\srv\\qel\\b.s3db"}));
    EXPECT_EQ(s.SearchSubfolders("\\\\srv\\qel"),
              (QStringList{"\\\\srv\\qel\\x\\d.s3db", "\\\\srv\\qel\\x\\deep\\c.s3db", "\\\\srv\\qel\\y\\e.s3db"}));
    // The administrative share is never searched.
    EXPECT_EQ(s.Run(), (QStringList{"\\\\srv\\qel\\A.S3DB", "\\\\srv\\qel\\b.s3db", "\\\\srv\\qel\\x\\d.s3db",
                                    "\\\\srv\\qel\\x\\deep\\c.s3db", "\\\\srv\\qel\\y\\e.s3db", "\\\\nas\\data\\f.s3db"}));
}

// Linux names may hold backslashes, Windows paths cannot: a found file is listed only when its Windows path
// opens that very file (opening creates a missing file, so another path would switch to a new, empty
// database), and a share is searched in its own mount point.
TEST_F(DatabaseSearchTest, AFileIsListedOnlyWhenItsWindowsPathOpensIt)
{
    const struct {
        const char* name;
        QStringList files;        // below the row's folder
        QList<QByteArray> mounts; // mount point|type|source; %1 is the row's folder
        QStringList listed;
    } cases[] = {
        {"plain names", {"mnt/qel/a.s3db", "mnt/qel/sub/b.s3db"}, {"%1/mnt/qel|cifs|//srv/qel"},
         {"\\\\srv\\qel\\a.s3db", "\\\\srv\\qel\\sub\\b.s3db"}},
        {"a name with a backslash and dots", {"mnt/qel/a\\..\\b.s3db", "mnt/qel/b.s3db"}, {"%1/mnt/qel|cifs|//srv/qel"},
         {"\\\\srv\\qel\\b.s3db"}},
        {"a name with a backslash beside the folder it names", {"mnt/qel/x\\y.s3db", "mnt/qel/x/y.s3db"},
         {"%1/mnt/qel|cifs|//srv/qel"}, {"\\\\srv\\qel\\x\\y.s3db"}},
        {"a folder with a backslash", {"mnt/qel/p\\q/c.s3db"}, {"%1/mnt/qel|cifs|//srv/qel"}, {}},
        {"a share named data\\old beside the share data", {"mnt/data/old/y.s3db", "mnt/data\\old/x.s3db"},
         {"%1/mnt/data|cifs|//srv/data", "%1/mnt/data\\old|cifs|//srv/data\\134old"}, {"\\\\srv\\data\\old\\y.s3db"}},
        {"a share and mount point with blanks", {"mnt/my docs/a.s3db"}, {"%1/mnt/my docs|cifs|//srv/My\\040Share"},
         {"\\\\srv\\My Share\\a.s3db"}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = d(QString::number(++row));
        for (const QString& f : c.files)
            file(QString::number(row) + '/' + f);
        QList<QByteArray> lines;
        for (const QByteArray& m : c.mounts) {
            const QList<QByteArray> fields = m.split('|');
            lines << line(QString::fromUtf8(fields[0]).arg(base), fields[1].constData(), fields[2].constData());
        }
        EXPECT_EQ(search(mountInfo(lines)).Run(), c.listed);
    }
}

TEST_F(DatabaseSearchTest, NothingFoundGivesAnEmptyList)
{
    folder("mnt/qel/sub");
    file("mnt/qel/sub/readme.txt");
    EXPECT_TRUE(search(mountInfo({line(d("mnt/qel"), "cifs", "//srv/qel")})).Run().isEmpty());
    // A share whose mount point is gone is skipped.
    EXPECT_TRUE(search(mountInfo({line(d("mnt/none"), "cifs", "//srv/none")})).Run().isEmpty());
}

TEST_F(DatabaseSearchTest, UnreadableFoldersAreSkipped)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    file("mnt/qel/open/a.s3db");
    file("mnt/qel/closed/b.s3db");
    QFile::setPermissions(d("mnt/qel/closed"), QFileDevice::Permissions());
    const QStringList found = search(mountInfo({line(d("mnt/qel"), "cifs", "//srv/qel")})).Run();
    QFile::setPermissions(d("mnt/qel/closed"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(found, QStringList{"\\\\srv\\qel\\open\\a.s3db"});
}

TEST_F(DatabaseSearchTest, SymbolicLinksAreNotFollowed)
{
    file("mnt/qel/sub/a.s3db");
    file("elsewhere/b.s3db");
    ASSERT_TRUE(QFile::link(d("mnt/qel"), d("mnt/qel/sub/loop")));         // a loop back to the share
    ASSERT_TRUE(QFile::link(d("elsewhere"), d("mnt/qel/out")));            // a folder outside
    ASSERT_TRUE(QFile::link(d("elsewhere/b.s3db"), d("mnt/qel/link.s3db"))); // a file outside
    EXPECT_EQ(search(mountInfo({line(d("mnt/qel"), "cifs", "//srv/qel")})).Run(), QStringList{"\\\\srv\\qel\\sub\\a.s3db"});
}

TEST_F(DatabaseSearchTest, DepthAndEntryLimitsBoundTheWalk)
{
    QString path = "mnt/qel";
    for (int i = 0; i < 6; ++i) {
        path += "/d";
        file(path + "/f.s3db");
    }
    const QByteArray info = mountInfo({line(d("mnt/qel"), "cifs", "//srv/qel")});
    const struct {
        int maxDepth, maxEntries;
        int found;
    } cases[] = {{24, 1000, 6}, {3, 1000, 3}, {0, 1000, 0}, {24, 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.maxDepth << " entries " << c.maxEntries);
        DatabaseSearch::Limits limits;
        limits.maxDepth = c.maxDepth;
        limits.maxEntries = c.maxEntries;
        EXPECT_EQ(search(info, limits).Run().size(), c.found);
    }
}

TEST_F(DatabaseSearchTest, AShareThatDoesNotAnswerIsGivenUpAndTheOthersAreSearched)
{
    file("mnt/hung/a.s3db");
    file("mnt/ok/b.s3db");
    auto lister = std::make_shared<HangingLister>(d("mnt/hung"));
    DatabaseSearch::Limits limits;
    limits.perShare = std::chrono::milliseconds(1000); // ample for the share that answers, even on a loaded machine
    const DatabaseSearch s = search(mountInfo({line(d("mnt/hung"), "nfs", "slow:/hung"), line(d("mnt/ok"), "cifs", "//srv/ok")}),
                                    limits, lister);
    QStringList unanswered;
    EXPECT_EQ(s.Run(&unanswered), QStringList{"\\\\srv\\ok\\b.s3db"});
    EXPECT_EQ(unanswered, QStringList{"\\\\slow\\hung"});
    lister->release(); // the abandoned walk ends on its own and its result is dropped
}

} // namespace
