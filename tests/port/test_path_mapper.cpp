/*
 * Checks that PathMapper turns Windows path strings into local paths and maps local paths back to
 * the Windows strings the settings keep. Each test gets a fresh fixture with its own temporary
 * folder, a data folder inside it, an environment holding only ALLUSERSPROFILE, and a fixed mount
 * table used in place of the machine's own. The cases show three targets. The default drive entry
 * sends "C:\Program Files\Common Files" into the data folder. Shares on mounts of a network type
 * reach their mount point. Everything else lands under data/.unavailable. The mount parsers are
 * static and are tested without the fixture.
 */
#include "port/PathMapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using port::PathMapper;

// A new fixture instance is built for every TEST_F, so mapper settings, current-directory changes
// and files made in one test do not carry into the next.
class PathMapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder lies inside the temporary folder, so every expected result starts with
        // dir_.path(), which the ".." test relies on.
        data_ = dir_.filePath("data");
        mapper_.setDataDir(data_);
        // A default QProcessEnvironment is empty, so ALLUSERSPROFILE is the only variable a mapped
        // path can expand here.
        QProcessEnvironment env;
        env.insert("ALLUSERSPROFILE", dir_.filePath("ProgramData"));
        mapper_.setEnvironment(env);
        // The entries are source, mount point and type. Only the cifs, smb3 and nfs4 entries are
        // reachable from UNC paths. The nfs4 export is expected to answer to "\\nfshost\data", its
        // last name, and not to its full export path. "//localdisk/share" looks like a share but
        // is ext4, so its paths go to .unavailable. The root mount "/" must not capture any path.
        mapper_.setMounts({
            {"//fileserver/QelShare", dir_.filePath("mnt/qel"), "cifs"},
            {"//nas/Public", dir_.filePath("mnt/public"), "smb3"},
            {"nfshost:/srv/export/data", dir_.filePath("mnt/nfs"), "nfs4"},
            {"/dev/sda1", "/", "ext4"},
            {"//localdisk/share", dir_.filePath("mnt/notnet"), "ext4"},
        });
    }
    // Joins a relative name onto the temporary folder, giving the absolute path the tests expect.
    QString d(const char* rel) const { return dir_.filePath(rel); }

    // Declared before data_ and mapper_, so it is constructed first and exists when SetUp runs.
    // Its folder is deleted when the fixture is destroyed.
    QTemporaryDir dir_;
    QString data_;
    PathMapper mapper_;
};

// Drive letters, the default prefix, variable names and UNC host and share names all match without
// regard to case. The rest of the path keeps its spelling, and both slash kinds are accepted.
// Under C:, only paths inside the prefix reach the data folder; "c:\Windows" goes to
// .unavailable/drive-C. Relative paths stay relative with their case kept, and POSIX absolute
// paths pass through unchanged.
TEST_F(PathMapperTest, WindowsStringsMapToLocalPaths)
{
    const struct {
        const char* windows;
        QString local;
    } cases[] = {
        {"c:\\Program Files\\Common Files\\QelDB30\\qel.s3db", d("data/Common Files/QelDB30/qel.s3db")},
        {"C:\\PROGRAM FILES\\common files\\QelDB30\\qel.s3db", d("data/Common Files/QelDB30/qel.s3db")},
        {"C:/Program Files/Common Files/x.s3db", d("data/Common Files/x.s3db")},
        {"C:\\Program Files\\Common Files", d("data/Common Files")},
        {"%ALLUSERSPROFILE%\\QelDB30\\qel.s3db", d("ProgramData/QelDB30/qel.s3db")},
        {"%allusersprofile%\\QelDB30\\qel.s3db", d("ProgramData/QelDB30/qel.s3db")},
        {"\\\\fileserver\\QelShare\\QelDB30\\qel.s3db", d("mnt/qel/QelDB30/qel.s3db")},
        {"\\\\FILESERVER\\qelshare\\qel.s3db", d("mnt/qel/qel.s3db")},
        {"\\\\nas\\Public\\a\\b.s3db", d("mnt/public/a/b.s3db")},
        {"\\\\nfshost\\data\\b.s3db", d("mnt/nfs/b.s3db")},
        {"\\\\nfshost\\srv\\export\\data\\b.s3db", d("data/.unavailable/network/nfshost/srv/export/data/b.s3db")},
        {"\\\\otherhost\\QelShare\\qel.s3db", d("data/.unavailable/network/otherhost/QelShare/qel.s3db")},
        {"\\\\localdisk\\share\\x", d("data/.unavailable/network/localdisk/share/x")},
        {"D:\\Data\\qel.s3db", d("data/.unavailable/drive-D/Data/qel.s3db")},
        {"c:\\Windows\\x", d("data/.unavailable/drive-C/Windows/x")},
        {"Languages\\English.xml", "Languages/English.xml"},
        {"Sounds\\tada.WAV", "Sounds/tada.WAV"},
        {"/var/lib/kelvo/qel.s3db", "/var/lib/kelvo/qel.s3db"},
    };
    // Streaming c.windows names the failing case in the message.
    for (const auto& c : cases)
        EXPECT_EQ(mapper_.map(QString::fromLatin1(c.windows)), QDir::cleanPath(c.local)) << c.windows;
}

// Windows resolves "." and ".." inside the drive or share a path names: ".." at its root stays there
// ("C:\..\x" is "C:\x"). A mapped path therefore never leaves the folder its drive or share maps to.
TEST_F(PathMapperTest, DotDotNeverLeavesTheDriveOrShareThePathNames)
{
    const struct {
        const char* windows;
        QString local;
    } cases[] = {
        {"C:\\Program Files\\Common Files\\QelDB30\\..\\qel.s3db", d("data/Common Files/qel.s3db")},
        {"C:\\Program Files\\Common Files\\.\\QelDB30\\qel.s3db", d("data/Common Files/QelDB30/qel.s3db")},
        {"C:\\Program Files\\Common Files\\..\\x.s3db", d("data/.unavailable/drive-C/Program Files/x.s3db")},
        {"c:\\Program Files\\Common Files\\..\\..\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db", d("data/.unavailable/drive-C/tmp/x.s3db")},
        {"D:\\..\\..\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db", d("data/.unavailable/drive-D/tmp/x.s3db")},
        {"D:..\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db", d("data/.unavailable/drive-D/tmp/x.s3db")},
        {"\\\\fileserver\\QelShare\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db", d("mnt/qel/tmp/x.s3db")},
        {"\\\\fileserver\\QelShare\\a\\..\\qel.s3db", d("mnt/qel/qel.s3db")},
        {"\\\\otherhost\\Share\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db", d("data/.unavailable/network/otherhost/Share/tmp/x.s3db")},
        {"\\\\..\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db", d("data/.unavailable/network/tmp/x.s3db")},
        {"\\\\fileserver\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db", d("data/.unavailable/network/fileserver/tmp/x.s3db")},
    };
    // Each result must equal its expected path and must also stay under the temporary folder. The
    // second check still holds if an expected value is itself wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        const QString local = mapper_.map(QString::fromLatin1(c.windows));
        // Compared as std::string so a failure prints both paths as text.
        EXPECT_EQ(local.toStdString(), QDir::cleanPath(c.local).toStdString());
        EXPECT_TRUE(local.startsWith(dir_.path() + "/")) << local.toStdString();
    }
}

// An unset or empty variable would otherwise turn "%ALLUSERSPROFILE%\QelDB30" into a path under
// the root. Both cases must instead go to .unavailable/ALLUSERSPROFILE, and ".." at that root
// stays there.
TEST_F(PathMapperTest, UnsetAllUsersProfileNeverMapsToTheFileSystemRoot)
{
    // "<unset>" is a marker: in that round the variable is left out of the environment entirely.
    for (const char* value : {"<unset>", ""}) {
        QProcessEnvironment env;
        if (QByteArray(value) != "<unset>")
            env.insert("ALLUSERSPROFILE", value);
        mapper_.setEnvironment(env);
        const QString local = mapper_.map("%ALLUSERSPROFILE%\\QelDB30\\qel.s3db");
        EXPECT_EQ(local, d("data/.unavailable/ALLUSERSPROFILE/QelDB30/qel.s3db")) << value;
        // Mapping alone must not create the folder of the .unavailable path.
        EXPECT_FALSE(QFileInfo(local).dir().exists());
        EXPECT_EQ(mapper_.map("%ALLUSERSPROFILE%\\..\\..\\..\\..\\..\\..\\tmp\\x.s3db"),
                  d("data/.unavailable/ALLUSERSPROFILE/tmp/x.s3db"))
            << value;
    }
}

// When the variable's value is itself a Windows path, it goes through the drive table again and
// reaches the data folder.
TEST_F(PathMapperTest, AllUsersProfileHoldingAWindowsPathMapsOn)
{
    QProcessEnvironment env;
    env.insert("ALLUSERSPROFILE", "C:\\Program Files\\Common Files");
    mapper_.setEnvironment(env);
    EXPECT_EQ(mapper_.map("%ALLUSERSPROFILE%\\QelDB30\\qel.s3db"), d("data/Common Files/QelDB30/qel.s3db"));
}

// The most specific entry wins whatever the order of setDrivePrefix calls. "d:\Data\Qel" is set in
// lower case yet matches "D:\Data\Qel\x.s3db", while "D:\Data\Other" falls to the shorter "D:\"
// entry.
TEST_F(PathMapperTest, DrivePrefixTableLongestPrefixFirst)
{
    mapper_.setDrivePrefix("D:\\", d("driveD"));
    mapper_.setDrivePrefix("d:\\Data\\Qel", d("qel"));
    EXPECT_EQ(mapper_.map("D:\\Data\\Qel\\x.s3db"), d("qel/x.s3db"));
    EXPECT_EQ(mapper_.map("D:\\Data\\Other\\x.s3db"), d("driveD/Data/Other/x.s3db"));
    // Setting a table entry keeps the default entry.
    EXPECT_EQ(mapper_.map("C:\\Program Files\\Common Files\\x"), d("data/Common Files/x"));
    // After clearing, D: has no entry, so its paths fall back to .unavailable/drive-D.
    mapper_.clearDrivePrefixes();
    EXPECT_EQ(mapper_.map("D:\\Data\\Qel\\x.s3db"), d("data/.unavailable/drive-D/Data/Qel/x.s3db"));
}

// The case fallback needs real files on disk, so this test creates them under the data folder and,
// later, under the working directory.
TEST_F(PathMapperTest, TheLastNameFallsBackToAnEntryThatDiffersOnlyInCase)
{
    ASSERT_TRUE(QDir().mkpath(d("data/Common Files/QelDB30")));
    QFile f(d("data/Common Files/QelDB30/QEL.s3db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // No "qel.s3db" exists, but "QEL.s3db" does, so the result takes the spelling found on disk.
    EXPECT_EQ(mapper_.map("c:\\Program Files\\Common Files\\QelDB30\\qel.s3db"), d("data/Common Files/QelDB30/QEL.s3db"));
    // Only the last name: a folder spelled differently does not match.
    EXPECT_EQ(mapper_.map("c:\\Program Files\\Common Files\\qeldb30\\qel.s3db"), d("data/Common Files/qeldb30/qel.s3db"));
    // An exact name wins, and a missing file in an existing folder keeps its spelling.
    EXPECT_EQ(mapper_.map("c:\\Program Files\\Common Files\\QelDB30\\new.s3db"), d("data/Common Files/QelDB30/new.s3db"));

    // Relative paths (the working directory) too.
    const QString old = QDir::currentPath();
    // Relative Windows paths resolve against the current directory, so it is pointed at the
    // temporary folder for the relative case.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    ASSERT_TRUE(QDir().mkpath("Languages"));
    QFile lang("Languages/English.xml");
    ASSERT_TRUE(lang.open(QIODevice::WriteOnly));
    lang.close();
    // "english.XML" finds "English.xml" and returns it relative, not as an absolute path.
    EXPECT_EQ(mapper_.map("Languages\\english.XML"), "Languages/English.xml");
    // Restores the working directory so other tests resolve relative paths as before.
    QDir::setCurrent(old);
}

// parseMounts reads the /proc/mounts layout, where octal "\040" stands for a space in a field. The
// blank line and the one-field "broken" line produce no entry, so only 2 of the 4 lines count.
TEST(PathMapperMounts, ProcMountsAreParsedWithTheirEscapes)
{
    const auto mounts = PathMapper::parseMounts("//srv/My\\040Share /mnt/my\\040share cifs rw,relatime 0 0\n"
                                                "nfshost:/export /mnt/nfs nfs4 rw 0 0\n"
                                                "\n"
                                                "broken\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].source, "//srv/My Share");
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/my share");
    EXPECT_EQ(mounts[0].type, "cifs");
    EXPECT_EQ(mounts[1].source, "nfshost:/export");
    EXPECT_EQ(mounts[1].type, "nfs4");
}

// toWindows is the inverse of map. Network mount points give their UNC share, and the data folder
// gives "C:\Program Files\Common Files" in its usual spelling. A non-network mount, and a sibling
// folder such as "mnt/qelother" that only shares a name prefix with "mnt/qel", stay unchanged.
TEST_F(PathMapperTest, LocalPathsMapBackToTheWindowsStringsTheSettingsKeep)
{
    const struct {
        QString local;
        const char* windows;
    } cases[] = {
        {d("mnt/qel/QelDB30/qel.s3db"), "\\\\fileserver\\QelShare\\QelDB30\\qel.s3db"},
        {d("mnt/qel"), "\\\\fileserver\\QelShare"},
        {d("mnt/nfs/b.s3db"), "\\\\nfshost\\data\\b.s3db"},
        {d("data/Common Files/QelDB30/qel.s3db"), "C:\\Program Files\\Common Files\\QelDB30\\qel.s3db"},
        {d("mnt/notnet/x.s3db"), nullptr},  // not a network file system: the path stays local
        {d("mnt/qelother/x.s3db"), nullptr}, // a sibling whose name begins like a mount point
        {"/var/lib/kelvo/qel.s3db", "/var/lib/kelvo/qel.s3db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local.toStdString());
        // A null windows field means the local path is expected back unchanged.
        const QString expected = c.windows ? QString(c.windows) : c.local;
        EXPECT_EQ(mapper_.toWindows(c.local), expected);
        // Only translated paths are round-tripped; mapping an unchanged local path is covered by
        // the POSIX pass-through case above.
        if (c.windows)
            EXPECT_EQ(mapper_.map(expected), c.local); // and back
    }
}

// In /proc/self/mountinfo the mount point is the fifth field, and the type and source follow the
// "-" separator after any number of optional fields. The second line has two optional fields. The
// last line has a type but no source and is dropped, as is "broken", leaving 3 entries.
TEST_F(PathMapperTest, MountInfoLinesGiveTypeSourceAndMountPoint)
{
    const QByteArray text = "22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n"
                            "36 25 0:50 / /mnt/my\\040docs rw,relatime shared:7 master:2 - cifs //srv/Qel\\040Share rw\n"
                            "37 25 0:51 / /mnt/n rw - nfs4 nas:/export rw\n"
                            "broken\n"
                            "1 2 3 4 5 - cifs\n";
    const auto mounts = PathMapper::parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].type, "ext4");
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/my docs");
    EXPECT_EQ(mounts[1].source, "//srv/Qel Share");
    EXPECT_EQ(mounts[1].type, "cifs");
    EXPECT_EQ(mounts[2].source, "nas:/export");
}

} // namespace
