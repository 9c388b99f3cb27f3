/*
 * Exercises port::IniFile on real files in a fresh temporary folder. Reading is covered in detail:
 * case-insensitive names, trimmed blanks, outer quotes, first match wins, Windows-1252 text,
 * number parsing and damaged input. Writes must change only the line of their key, keep every
 * other byte and use CRLF line breaks. Tests write the file with put(), build an IniFile on path()
 * and compare contents(); fake FileWriters that count, refuse or throw show that a failed write or
 * update leaves file and object unchanged. Further tests run two saving processes at once, fill a
 * small file system, and read a written file back with Python's configparser.
 */
#include "port/IniFile.h"
#include "tests/support/CountingFileWriter.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using port::IniFile;

// Each test gets its own temporary folder, removed along with the fixture, and always works on
// Settings.ini inside it.
class IniFileTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("Settings.ini")); }
    // WriteOnly truncates, so put() replaces any earlier content. A failed ASSERT here returns
    // only from put(), not from the test.
    void put(const QByteArray& content) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray contents() const
    {
        QFile f(path());
        // A missing file reads as empty, the same as an empty file; tests that must tell the two
        // apart ask QFile::exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected; // readString with the default "<def>"
};

TEST_F(IniFileTest, ReadRules)
{
    // Each case rewrites the same file and reads it with a new IniFile. For example, "only outer
    // quotes" turns "a"b" into a"b because only the matching pair at both ends is removed. "first
    // section wins" gives the default because only the first [S] is searched, and K sits in the
    // second.
    const ReadCase cases[] = {
        {"plain", "[Settings]\r\nLanguage=English.xml\r\n", "Settings", "Language", "English.xml"},
        {"LF line ends", "[Settings]\nLanguage=German.xml\n", "Settings", "Language", "German.xml"},
        {"no final line end", "[Settings]\nLanguage=German.xml", "Settings", "Language", "German.xml"},
        {"section name case", "[SETTINGS]\nLanguage=x\n", "settings", "Language", "x"},
        {"key name case", "[Settings]\nLANGUAGE=x\n", "Settings", "language", "x"},
        {"blanks around names and value", "  [ Settings ]  \n\t Language \t=  a b  \n", "Settings", "Language", "a b"},
        {"double quotes stripped", "[S]\nK=\"  quoted \"\n", "S", "K", "  quoted "},
        {"single quotes stripped", "[S]\nK='x'\n", "S", "K", "x"},
        {"unmatched quotes kept", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        {"a lone quote kept", "[S]\nK=\"\n", "S", "K", "\""},
        {"only outer quotes", "[S]\nK=\"a\"b\"\n", "S", "K", "a\"b"},
        {"first key wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
        {"first section wins", "[S]\nA=1\n[S]\nK=2\n", "S", "K", "<def>"},
        {"key only in the second section of a name", "[S]\nA=1\n[s]\nK=2\n", "s", "K", "<def>"},
        {"comment line", "[S]\n;K=1\nK=2\n", "S", "K", "2"},
        {"indented comment line", "[S]\n  ;K=1\n", "S", "K", "<def>"},
        {"semicolon inside a value", "[S]\nK=a;b ; c\n", "S", "K", "a;b ; c"},
        {"missing key", "[S]\nA=1\n", "S", "K", "<def>"},
        {"missing section", "[T]\nK=1\n", "S", "K", "<def>"},
        {"empty value is not the default", "[S]\nK=\n", "S", "K", ""},
        {"line without '=' is no key", "[S]\nK\n", "S", "K", "<def>"},
        {"keys before any section belong to none", "K=1\n[S]\n", "S", "K", "<def>"},
        {"next section ends the first", "[S]\n[T]\nK=1\n", "S", "K", "<def>"},
        {"value with '='", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"Windows-1252 bytes", "[S]\nK=J\xE4rvi \x80\n", "S", "K", QString::fromUtf8("Järvi €")},
        {"mixed CRLF and LF", "[A]\r\nX=1\n[S]\r\nK=v\r\n", "S", "K", "v"},
        {"path value kept whole", "[Database]\nOptional Path=c:\\Program Files\\Common Files\\QelDB30\\qel.s3db\n",
         "Database", "Optional Path", "c:\\Program Files\\Common Files\\QelDB30\\qel.s3db"},
    };
    for (const auto& c : cases) {
        put(c.file);
        IniFile ini(path());
        EXPECT_EQ(ini.readString(c.section, c.key, QStringLiteral("<def>")), c.expected) << c.name;
    }
}

struct IntCase {
    const char* text;
    int expected; // default 42
};

TEST_F(IniFileTest, IntegersAndBooleans)
{
    // Worked cases: 0xFFFFFFFF fits in 32 bits and reads as -1, while 0x100000000 needs 33 bits
    // and falls back to 42, as decimal values outside the int range do. Quotes are stripped before
    // parsing, so the quoted 7 reads as 7.
    const IntCase cases[] = {
        {"0", 0}, {"17", 17}, {"-1", -1}, {"+5", 5}, {"  12  ", 12}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", 42}, {"-2147483649", 42}, {"99999999999999999999", 42},
        {"0x1A", 26}, {"0X1a", 26}, {"0xFFFFFFFF", -1}, {"0x7FFFFFFF", 2147483647}, {"0x100000000", 42},
        {"0x", 42}, {"0xG", 42}, {"12abc", 42}, {"1.5", 42}, {"", 42}, {"abc", 42}, {"$1A", 42}, {"- 1", 42},
        {"\"7\"", 7},
    };
    for (const auto& c : cases) {
        put(QByteArray("[S]\nK=") + c.text + "\n");
        IniFile ini(path());
        EXPECT_EQ(ini.readInteger("S", "K", 42), c.expected) << c.text;
        // readBool follows readInteger, so a number is true when it is non-zero. For text that is
        // no number, readBool's own default true agrees with 42 != 0.
        EXPECT_EQ(ini.readBool("S", "K", true), c.expected != 0) << c.text;
    }
    // With no file at all, each read returns the default it is given.
    IniFile none(dir_.filePath("missing.ini"));
    EXPECT_TRUE(none.readBool("S", "K", true));
    EXPECT_FALSE(none.readBool("S", "K", false));
}

struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

TEST_F(IniFileTest, WriteRules)
{
    // In every case all lines come out ending in CRLF. A replaced line keeps the file's spelling
    // of the key but loses the blanks around '=' and the value. A new key goes after the last
    // non-blank line of its section. In the line-break case CR and LF each become one blank, which
    // is why the written value has two blanks before [X].
    const WriteCase cases[] = {
        {"new file", "", "Settings", "Sounds", "1", "[Settings]\r\nSounds=1\r\n"},
        {"replace in place keeps the file's key spelling", "[settings]\r\nSOUNDS = 0 \r\nUnits=1\r\n", "Settings",
         "Sounds", "1", "[settings]\r\nSOUNDS=1\r\nUnits=1\r\n"},
        {"new key after the last line of its section, before the blank separator",
         "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n", "A", "Z", "3", "[A]\r\nX=1\r\nZ=3\r\n\r\n[B]\r\nY=2\r\n"},
        {"new key in an empty section", "[A]\r\n[B]\r\n", "A", "Z", "3", "[A]\r\nZ=3\r\n[B]\r\n"},
        {"new section at the end", "[A]\nX=1", "B", "Y", "2", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n"},
        {"comments, unknown sections and odd lines kept byte for byte",
         "; top comment \n[Other]\n  weird line \t\nk = \"q\" \n[S]\n;old\nK=1\n", "S", "K", "2",
         "; top comment \r\n[Other]\r\n  weird line \t\r\nk = \"q\" \r\n[S]\r\n;old\r\nK=2\r\n"},
        {"only the first of two keys changes", "[S]\nK=1\nK=2\n", "S", "K", "9", "[S]\r\nK=9\r\nK=2\r\n"},
        {"only the first of two sections changes", "[S]\nA=1\n[S]\nK=2\n", "S", "K", "9",
         "[S]\r\nA=1\r\nK=9\r\n[S]\r\nK=2\r\n"},
        {"Windows-1252 written", "", "S", "Name", "J\xC3\xA4rvi \xE2\x82\xAC", "[S]\r\nName=J\xE4rvi \x80\r\n"},
        {"line breaks in a value cannot add keys", "", "S", "K", "a\r\n[X]\nb", "[S]\r\nK=a  [X] b\r\n"},
        {"outer blanks written, read back without them", "", "S", "K", " a b ", "[S]\r\nK= a b \r\n"},
        {"outer quotes written, read back without them", "", "S", "K", "'q'", "[S]\r\nK='q'\r\n"},
    };
    for (const auto& c : cases) {
        // Removed first so the "new file" case really starts without a file; an empty before means
        // no file at all.
        QFile::remove(path());
        if (!c.before.isEmpty())
            put(c.before);
        IniFile ini(path());
        ini.writeString(c.section, c.key, QString::fromUtf8(c.value));
        EXPECT_EQ(contents(), c.after) << c.name;
        // Three read-backs must agree: this object after its write, a fresh object on the written
        // file, and the static readBack applied to the value that was written.
        const QString readBack = ini.readString(c.section, c.key, "<def>");
        EXPECT_EQ(IniFile(path()).readString(c.section, c.key, "<def>"), readBack) << c.name;
        EXPECT_EQ(IniFile::readBack(QString::fromUtf8(c.value)), readBack) << c.name;
        // Values without outer blanks and not starting with a quote read back as written, with CR
        // and LF turned into blanks. Otherwise outer blanks and quotes go, so " a b " reads as "a
        // b" and 'q' reads as q.
        if (QString::fromUtf8(c.value).trimmed() == QString::fromUtf8(c.value) && c.value[0] != '\'') {
            EXPECT_EQ(readBack, QString::fromUtf8(c.value).replace('\r', ' ').replace('\n', ' ')) << c.name;
        } else {
            EXPECT_EQ(readBack, QString::fromUtf8(c.value).trimmed().remove('\'')) << c.name;
        }
    }
}

TEST_F(IniFileTest, IntegersAndBooleansAreWrittenAsDecimalAndOneOrZero)
{
    IniFile ini(path());
    ini.writeInteger("Maze", "BestDonuts", -5);
    ini.writeBool("Settings", "Sounds", true);
    ini.writeBool("Settings", "Units", false);
    EXPECT_EQ(contents(), "[Maze]\r\nBestDonuts=-5\r\n[Settings]\r\nSounds=1\r\nUnits=0\r\n");
    IniFile again(path());
    EXPECT_EQ(again.readInteger("maze", "bestdonuts", 0), -5);
    EXPECT_TRUE(again.readBool("Settings", "Sounds", false));
    EXPECT_FALSE(again.readBool("Settings", "Units", true));
    // sections() and keys() give names in file order and in the file's own spelling, and keys()
    // finds its section case-insensitively.
    EXPECT_EQ(again.sections(), QStringList({"Maze", "Settings"}));
    EXPECT_EQ(again.keys("SETTINGS"), QStringList({"Sounds", "Units"}));
}

TEST_F(IniFileTest, WritesPickUpChangesOfOtherObjectsOnTheSameFile)
{
    // Both objects exist before either of them writes, yet the second write keeps X=1. So a write
    // starts from the file as it is at that moment, not from what its object read at construction.
    IniFile first(path());
    IniFile second(path());
    first.writeInteger("A", "X", 1);
    second.writeInteger("A", "Y", 2);
    EXPECT_EQ(contents(), "[A]\r\nX=1\r\nY=2\r\n");
}

class FailingWriter final : public port::FileWriter {
public:
    // Every write through this writer fails, the way a full disk would.
    void write(const QString&, const QByteArray&) override { throw port::IniError("disk full"); }
};

TEST_F(IniFileTest, AFailedWriteLeavesTheFileAndTheObjectAsTheyWere)
{
    put("[S]\r\nK=1\r\n");
    FailingWriter failing;
    IniFile ini(path(), &failing);
    EXPECT_THROW(ini.writeInteger("S", "K", 2), port::IniError);
    // The object still returns the old value, so the failed write changed nothing in memory
    // either.
    EXPECT_EQ(ini.readInteger("S", "K", 0), 1);
    EXPECT_EQ(contents(), "[S]\r\nK=1\r\n");
}

// The writes of one update reach the file in one replacement, with the bytes the same writes give one by
// one; a failure inside leaves the file and the object as they were.
TEST_F(IniFileTest, AnUpdateIsOneReplacementWithTheBytesOfItsWrites)
{
    // The old text has LF line ends, a blank line and no final line break, so writing one by one
    // and writing in an update must make the same conversions.
    const QByteArray old = "; top\n[Settings]\nSounds=0\n\n[Vendor]\nSerial=ABC\n[Chase]\nCounter=1";
    const auto writes = [](IniFile& ini) {
        ini.writeBool("Settings", "Sounds", true);
        ini.writeString("Settings", "Language", "German.xml");
        ini.writeInteger("Chase", "Counter", 2);
        ini.writeInteger("Chase", "Average", 20);
        ini.writeString("Database", "Optional Path", "c:\\qel.s3db");
    };
    put(old);
    {
        // The reference bytes come from plain writes through the default writer, and that object
        // is gone before the file is reset.
        IniFile first(path());
        writes(first);
    }
    const QByteArray oneByOne = contents();

    put(old);
    testsupport::CountingFileWriter counting;
    IniFile ini(path(), &counting);
    // All five writes inside the one update reach the counting writer as a single replacement.
    ini.update(writes);
    EXPECT_EQ(counting.writes, 1);
    EXPECT_EQ(contents(), oneByOne);
    EXPECT_EQ(ini.readInteger("Chase", "Average", 0), 20);

    const struct {
        const char* name;
        bool writerFails;
    } failures[] = {{"the replacement fails", true}, {"a write inside throws", false}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        put(old);
        FailingWriter failing;
        // In the second case the counting writer is passed in, but the lambda throws after its
        // writes, so nothing may reach the writer. Its count stays at the one write above, as the
        // last check shows.
        IniFile target(path(), f.writerFails ? static_cast<port::FileWriter*>(&failing) : &counting);
        EXPECT_THROW(target.update([&](IniFile& i) {
            writes(i);
            if (!f.writerFails)
                throw port::IniError("stopped");
        }),
                     port::IniError);
        EXPECT_EQ(contents(), old);
        EXPECT_EQ(target.readInteger("Chase", "Counter", 0), 1);
        // Average was only added inside the failed update, so it must not exist in the object
        // afterwards.
        EXPECT_FALSE(target.valueExists("Chase", "Average"));
    }
    EXPECT_EQ(counting.writes, 1);
}

// A write or update that leaves every line as it is writes nothing: an unchanged file that cannot be written
// is no failure, and its line breaks stay as they are. Any changed byte of a line is a change to write.
TEST_F(IniFileTest, WritesThatChangeNoLineLeaveTheFileUntouched)
{
    // changes says whether the writes alter any byte of a line. "blanks around the same value"
    // counts as a change because "K = v" is rewritten as "K=v". A new key set to the value its
    // default would give still adds a line.
    const struct {
        const char* name;
        QByteArray file; // empty: no file
        std::function<void(IniFile&)> writes;
        bool changes;
    } cases[] = {
        {"the same string", "[S]\r\nK=v\r\n", [](IniFile& i) { i.writeString("S", "K", "v"); }, false},
        {"the same integer and boolean, LF lines without a last line break", "[S]\nN=7\nB=1",
         [](IniFile& i) { i.writeInteger("S", "N", 7); i.writeBool("S", "B", true); }, false},
        {"the file's own spelling of section and key", "[settings]\r\nSOUNDS=0\r\n",
         [](IniFile& i) { i.writeBool("Settings", "Sounds", false); }, false},
        {"only the first of two keys is written", "[S]\r\nK=1\r\nK=2\r\n", [](IniFile& i) { i.writeInteger("S", "K", 1); }, false},
        {"nothing written", "[S]\r\nK=1\r\n", [](IniFile&) {}, false},
        {"nothing written, no file", "", [](IniFile&) {}, false},
        {"one value of several changes", "[S]\r\nA=1\r\nB=2\r\n",
         [](IniFile& i) { i.writeInteger("S", "A", 1); i.writeInteger("S", "B", 3); }, true},
        {"blanks around the same value", "[S]\r\nK = v\r\n", [](IniFile& i) { i.writeString("S", "K", "v"); }, true},
        {"quotes around the same value", "[S]\r\nK=\"v\"\r\n", [](IniFile& i) { i.writeString("S", "K", "v"); }, true},
        {"a new key with the default's value", "[S]\r\n", [](IniFile& i) { i.writeInteger("S", "K", 0); }, true},
        {"a first write, no file", "", [](IniFile& i) { i.writeString("S", "K", ""); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        if (!c.file.isEmpty())
            put(c.file);
        for (const bool oneByOne : {true, false}) {
            SCOPED_TRACE(oneByOne ? "write by write" : "in one update");
            // This writer counts each attempt and fails it. A write that goes through throws; a
            // write that is skipped leaves the count at 0.
            testsupport::CountingFileWriter refusing;
            refusing.refuse = true;
            IniFile ini(path(), &refusing);
            const auto run = [&] {
                if (oneByOne)
                    c.writes(ini);
                else
                    ini.update(c.writes);
            };
            if (c.changes) {
                EXPECT_THROW(run(), port::IniError);
                EXPECT_GE(refusing.writes, 1);
            } else {
                EXPECT_NO_THROW(run());
                EXPECT_EQ(refusing.writes, 0);
            }
            // Both runs, write by write and in one update, leave the file byte for byte as it was,
            // and a file that did not exist is not created.
            EXPECT_EQ(contents(), c.file);
            EXPECT_EQ(QFile::exists(path()), !c.file.isEmpty());
        }
    }
}

// A write replaces the file and touches nothing else beside it: the user's own files whose names look like a
// temporary file ("Settings.ini." and six letters or digits) and a temporary file a killed write left behind
// alike, since no name tells them apart.
TEST_F(IniFileTest, AWriteKeepsEveryOtherFileBesideIt)
{
    // Next to exact matches of the temporary-name pattern are near misses: five or seven
    // characters, an underscore, another case or base name, and no dot before the suffix.
    const char* const names[] = {
        "Settings.ini.backup", "Settings.ini.old123", "Settings.ini.123456", "Settings.ini.Ab12Cd",
        "Settings.ini.ZZZZZZ", "Settings.ini.000000", "Settings.ini.bak",    "Settings.ini.Ab12C",
        "Settings.ini.Ab12Cde", "Settings.ini.Ab_2Cd", "settings.ini.Ab12Cd", "Other.ini.Ab12Cd",
        "Settings.iniAAb12Cd",
    };
    for (const char* name : names) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Mine]\r\nName=") + name + "\r\n");
    }
    // A folder and a symbolic link whose names match the pattern must survive as well.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Settings.ini.Fo1der"));
    ASSERT_TRUE(QFile::link(dir_.filePath("Other.ini.Ab12Cd"), dir_.filePath("Settings.ini.L1nk00")));
    for (int i = 1; i <= 3; ++i) {
        IniFile ini(path());
        ini.writeInteger("S", "K", i);
    }
    for (const char* name : names) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), QByteArray("[Mine]\r\nName=") + name + "\r\n") << name;
    }
    EXPECT_TRUE(QFileInfo(dir_.filePath("Settings.ini.Fo1der")).isDir());
    EXPECT_TRUE(QFileInfo(dir_.filePath("Settings.ini.L1nk00")).isSymLink());
    // The names, the folder, the link and Settings.ini itself: nothing was added and nothing
    // removed.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
              qsizetype(std::size(names)) + 3);
    EXPECT_EQ(contents(), "[S]\r\nK=3\r\n");
}

// Two processes saving into one folder, each its own section, many times: no save fails. In turn: while one
// holds its new content beside the file under a temporary name (as a save does on a file system without
// unnamed temporary files, and for an instant on every other), the other saves, then the first renames its
// file over the old one. Free running: both save through the usual writer as fast as they can.
class TwoProcesses {
public:
    static constexpr int kRounds = 150;

    // Holds the content under a temporary name beside the file, lets the other process save, then renames.
    class HeldBeside final : public port::FileWriter {
    public:
        explicit HeldBeside(const std::function<bool()>& otherSaves) : m_otherSaves(otherSaves) {}
        // The content is written to a temporary file beside the target, flushed and kept after
        // close. The other process then saves while this one waits, and rename() puts the
        // temporary file over the target in one step.
        void write(const QString& path, const QByteArray& content) override
        {
            QTemporaryFile beside(path + QStringLiteral(".XXXXXX"));
            beside.setAutoRemove(false);
            if (!beside.open() || beside.write(content) != content.size() || !beside.flush())
                throw port::IniError("cannot write beside");
            const QString name = beside.fileName(); // named now, also on a file system with unnamed files
            beside.close();
            if (!m_otherSaves())
                throw port::IniError("the other process is gone");
            if (::rename(QFile::encodeName(name).constData(), QFile::encodeName(path).constData()) != 0)
                throw port::IniError("rename failed: " + std::string(std::strerror(errno)));
        }

    private:
        std::function<bool()> m_otherSaves;
    };

    // Runs one process's part: `me` is 0 or 1; reads the turns from `in`, hands them over on `out`. The exit
    // code counts the failed saves (capped).
    static int run(const QString& path, int me, bool inTurn, int in, int out)
    {
        const QString section = QStringLiteral("Process%1").arg(me);
        // A turn is one byte on a pipe. take() blocks until the other process sends one and fails
        // once the other end has closed.
        const auto give = [&] { return ::write(out, "t", 1) == 1; };
        const auto take = [&] {
            char c;
            return ::read(in, &c, 1) == 1;
        };
        int failures = 0;
        // Each save builds a new IniFile, so it reads the file as the other process last left it.
        // Any exception counts as a failed save.
        const auto save = [&](port::FileWriter* writer, int round) {
            try {
                IniFile ini(path, writer);
                ini.writeInteger(section, QStringLiteral("Round"), round);
            } catch (const std::exception&) {
                ++failures;
            }
        };
        for (int round = 0; round < kRounds; ++round) {
            if (!inTurn) {
                save(nullptr, round);
            } else if (round % 2 == me) {
                HeldBeside held([&] { return give() && take(); });
                save(&held, round);
            } else {
                if (!take())
                    return 100;
                save(nullptr, round);
                if (!give())
                    return 100;
            }
        }
        return std::min(failures, 99);
    }
};

TEST_F(IniFileTest, TwoProcessesSavingIntoOneFolderNeverFail)
{
    for (const bool inTurn : {true, false}) {
        SCOPED_TRACE(inTurn ? "in turn, a temporary file in flight" : "free running");
        int toFirst[2], toSecond[2];
        // toFirst carries turns to process 0, and toSecond carries them to process 1.
        ASSERT_EQ(::pipe(toFirst), 0);
        ASSERT_EQ(::pipe(toSecond), 0);
        pid_t children[2];
        for (int me = 0; me < 2; ++me) {
            children[me] = ::fork();
            ASSERT_GE(children[me], 0);
            // The child runs its part and leaves through _exit, so the forked copy of the test
            // framework and its destructors never run.
            if (children[me] == 0) {
                const int in = me == 0 ? toFirst[0] : toSecond[0];
                const int out = me == 0 ? toSecond[1] : toFirst[1];
                for (int fd : {toFirst[0], toFirst[1], toSecond[0], toSecond[1]})
                    if (fd != in && fd != out)
                        ::close(fd);
                ::_exit(TwoProcesses::run(path(), me, inTurn, in, out));
            }
        }
        // The parent closes all four ends, and each child keeps only its own two. Once a child
        // exits, the other's take() sees end of file and that child returns 100 instead of
        // blocking.
        for (int fd : {toFirst[0], toFirst[1], toSecond[0], toSecond[1]})
            ::close(fd);
        for (int me = 0; me < 2; ++me) {
            int status = 0;
            ASSERT_EQ(::waitpid(children[me], &status, 0), children[me]);
            ASSERT_TRUE(WIFEXITED(status)) << "process " << me;
            EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves of process " << me;
        }
        // The last save of each process is in the file, unless the other's save in flight replaced it.
        const IniFile ini(path());
        const int last = TwoProcesses::kRounds - 1;
        if (inTurn) {
            // The last round, 149, is held by process 1. Process 0's save lands during the hold,
            // then process 1's rename replaces it with content read before that save. So only
            // Process1 is sure to show 149.
            EXPECT_EQ(ini.readInteger(QStringLiteral("Process%1").arg(last % 2), "Round", -1), last);
        } else {
            // When both run freely, either process may have saved last.
            EXPECT_TRUE(ini.readInteger("Process0", "Round", -1) == last || ini.readInteger("Process1", "Round", -1) == last);
        }
        // No temporary file of either process is left in the folder.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Settings.ini"}));
        ASSERT_TRUE(QFile::remove(path()));
    }
}

// Real write failures, not a fake writer: the new content is buffered, so a write that runs out of space
// only fails when the buffer is flushed. The write must throw, and the file keep its old content whole.
enum class OutOfSpace { FullFileSystem, FileSizeLimit };

class IniFileOutOfSpace : public IniFileTest, public ::testing::WithParamInterface<OutOfSpace> {};

TEST_P(IniFileOutOfSpace, AWriteThrowsAndKeepsTheOldFileWhole)
{
    const bool fullFileSystem = GetParam() == OutOfSpace::FullFileSystem;
    const QByteArray old = "[Settings]\r\nLanguage=English.xml\r\nSounds=1\r\n";
    const QString folder = dir_.filePath(QStringLiteral("settings"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Settings.ini");
    std::unique_ptr<testsupport::SmallTmpfs> tmpfs;
    // The small file system is mounted over the settings folder. Where it cannot be mounted, the
    // full-file-system case is skipped.
    if (fullFileSystem) {
        tmpfs = std::make_unique<testsupport::SmallTmpfs>(folder, 64);
        if (!tmpfs->mounted())
            GTEST_SKIP() << tmpfs->reason();
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    IniFile ini(file);
    {
        std::unique_ptr<testsupport::FileSizeLimit> limit;
        if (fullFileSystem) {
            ASSERT_TRUE(tmpfs->fill());
        } else {
            // The limit lies 100 bytes above the old file's size, so the 600-character value
            // cannot be written. The limit ends with this scope.
            limit = std::make_unique<testsupport::FileSizeLimit>(old.size() + 100);
            ASSERT_TRUE(limit->active());
        }
        // The new file is larger than the old one (and than the limit).
        EXPECT_THROW(ini.writeString("Settings", "Language", QString(600, QLatin1Char('x'))), port::IniError);
        if (fullFileSystem) {
            // Even a change that keeps the size the same fails here, since the old file is never
            // overwritten in place.
            EXPECT_THROW(ini.writeInteger("Settings", "Sounds", 0), port::IniError) << "no room for any new file";
        }
    }
    EXPECT_EQ(ini.readString("Settings", "Language", ""), "English.xml");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // No cut temporary file is left beside it.
    EXPECT_EQ(QDir(folder).entryList({"Settings*"}, QDir::Files | QDir::Hidden), QStringList({"Settings.ini"}));
}

INSTANTIATE_TEST_SUITE_P(RealFailures, IniFileOutOfSpace,
                         ::testing::Values(OutOfSpace::FullFileSystem, OutOfSpace::FileSizeLimit),
                         [](const ::testing::TestParamInfo<OutOfSpace>& info) {
                             return info.param == OutOfSpace::FullFileSystem ? "FullFileSystem" : "FileSizeLimit";
                         });

TEST_F(IniFileTest, WritingIntoAMissingFolderFailsAndAnUnreadableFileThrowsOnRead)
{
    IniFile ini(dir_.filePath("no/such/folder/Settings.ini"));
    EXPECT_THROW(ini.writeInteger("S", "K", 1), port::IniError);

    // IniFile reads its file on construction, so a folder at the file's path makes the constructor
    // throw. The braces keep IniFile{path()} an expression rather than a declaration.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Settings.ini")); // a folder where the file should be
    EXPECT_THROW(IniFile{path()}, port::IniError);
}

TEST_F(IniFileTest, TheWriteGoesBesideTheFileAndIsRenamedOverIt)
{
    put("[S]\r\nK=1\r\n");
    QFile old(path());
    // After the rename the open handle still reads the old content, so the write replaced the
    // directory entry instead of rewriting the old file's bytes.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly)); // a reader holding the old file keeps reading the old content
    IniFile ini(path());
    ini.writeInteger("S", "K", 2);
    EXPECT_EQ(old.readAll(), "[S]\r\nK=1\r\n");
    EXPECT_EQ(contents(), "[S]\r\nK=2\r\n");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Settings.ini"}));
}

// An independent reader (Python's configparser, raw values, no interpolation) sees what we wrote.
TEST_F(IniFileTest, PythonConfigparserReadsOurFileBack)
{
    put("; kept comment\r\n[Settings]\r\nSounds=0\r\n");
    IniFile ini(path());
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } writes[] = {
        {"Settings", "Sounds", "1"},
        {"Settings", "Language", "English.xml"},
        {"Settings", "Logo", ""},
        {"Database", "Optional Path", "c:\\Program Files\\Common Files\\QelDB30\\qel.s3db"},
        {"Database", "Encryption", "2"},
        {"Database", "Note", "a;b = 100% %(x)s"},
        {"Maze", "BestDonuts", "-5"},
        {"Static", "Name", "J\xC3\xA4rvi \xE2\x82\xAC"},
    };
    for (const auto& w : writes)
        ini.writeString(w.section, w.key, QString::fromUtf8(w.value));

    // With no interpolation '%' stays literal, and optionxform = str keeps the case of keys.
    // strict rejects duplicate sections and keys, and the file is decoded as cp1252, the way it
    // was written.
    const char* script = R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None, strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='cp1252', newline='') as f:
    p.read_file(f)
print(json.dumps({s: dict(p.items(s, raw=True)) for s in p.sections()}))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, path()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    int count = 0;
    for (const auto& w : writes) {
        EXPECT_EQ(read.value(w.section).toObject().value(w.key).toString(), QString::fromUtf8(w.value)) << w.key;
        ++count;
    }
    int pythonCount = 0;
    for (const auto& section : read)
        pythonCount += int(section.toObject().size());
    // The counts must match too. Python sees no key beyond the eight written, so neither the kept
    // comment nor the replaced Sounds line adds one.
    EXPECT_EQ(pythonCount, count);
}

} // namespace

// Files that a disk fault or a hand edit may leave. Reading never fails or reads past the file; a write
// changes only the line of its key and keeps every other byte (line breaks become CRLF).
TEST_F(IniFileTest, DamagedFilesReadTheirDefaultsAndAWriteKeepsTheRest)
{
    const QByteArray longValue(200000, 'v');
    // sizeof keeps embedded NUL bytes that a plain C-string conversion would stop at, and minus
    // one drops the literal's own terminator.
    const auto withNul = [](const auto& literal) { return QByteArray(literal, sizeof literal - 1); };
    // Some cases: "1\0" is no number, so Sounds reads 42. A line cut before '=' is no key. Lone
    // CRs do not end lines here, so no header or key is recognised. A header without ']' is no
    // header, so Sounds belongs to no section.
    const struct {
        const char* name;
        QByteArray file;
        QString language; // "Settings"/"Language", default "<def>"
        int sounds;       // "Settings"/"Sounds", default 42
    } cases[] = {
        {"empty file", "", "<def>", 42},
        {"cut inside a section header", "[Sett", "<def>", 42},
        {"cut inside a key", "[Settings]\r\nSounds=1\r\nLang", "<def>", 1},
        {"cut after '='", "[Settings]\r\nLanguage=", "", 42},
        {"NUL byte inside a value", withNul("[Settings]\r\nSounds=1\0\r\nLanguage=a\0b\r\n"), QString("a") + QChar(0) + "b", 42},
        {"NUL bytes only", QByteArray(64, '\0'), "<def>", 42},
        {"binary garbage", withNul("\xFF\xFE\x00\x01[\x80\x81\x8D]\xF0=\x9D\r\r\n\x1A\x1B"), "<def>", 42},
        {"UTF-16 file", withNul("\xFF\xFE[\0S\0]\0\r\0\n\0"), "<def>", 42},
        {"a very long line", "[Settings]\r\nLanguage=" + longValue + "\r\nSounds=1\r\n", QString::fromLatin1(longValue), 1},
        {"a very long section name", "[" + longValue + "]\r\nSounds=1\r\n", "<def>", 42},
        {"lines without '='", "[Settings]\r\nSounds\r\nLanguage\r\nSounds=0\r\n", "<def>", 0},
        {"duplicate sections and keys", "[Settings]\r\nSounds=7\r\nSounds=8\r\n[settings]\r\nLanguage=x\r\n", "<def>", 7},
        {"number out of range", "[Settings]\r\nSounds=4294967296\r\n", "<def>", 42},
        {"not a number", "[Settings]\r\nSounds=yes\r\n", "<def>", 42},
        {"lone CR line breaks", "[Settings]\rSounds=1\rLanguage=x\r", "<def>", 42},
        {"section without ']'", "[Settings\r\nSounds=1\r\n", "<def>", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        put(c.file);
        {
            IniFile ini(path());
            EXPECT_EQ(ini.readString("Settings", "Language", "<def>"), c.language);
            EXPECT_EQ(ini.readInteger("Settings", "Sounds", 42), c.sounds);
            // A write into each damaged file must succeed and be seen both by the same object and
            // by a fresh one.
            ini.writeInteger("Settings", "Units", 1);
            EXPECT_EQ(ini.readInteger("Settings", "Units", 0), 1);
        }
        IniFile again(path());
        EXPECT_EQ(again.readInteger("Settings", "Units", 0), 1);
        EXPECT_EQ(again.readString("Settings", "Language", "<def>"), c.language);
        EXPECT_EQ(again.readInteger("Settings", "Sounds", 42), c.sounds);
        // Every line of the old file is still there, in order.
        const auto lines = [](const QByteArray& bytes) {
            QList<QByteArray> list = bytes.split('\n');
            for (QByteArray& line : list)
                if (line.endsWith('\r'))
                    line.chop(1);
            return list;
        };
        const QList<QByteArray> newLines = lines(contents());
        // at is never reset, so the old non-empty lines must appear in the new file in their old
        // order, though new lines may sit between them.
        qsizetype at = 0;
        for (const QByteArray& line : lines(c.file)) {
            if (line.isEmpty())
                continue;
            while (at < newLines.size() && newLines[at] != line)
                ++at;
            EXPECT_LT(at, newLines.size()) << "line lost: " << line.left(40).toStdString();
        }
    }
}
