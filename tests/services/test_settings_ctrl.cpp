/*
 * Tests the INI-backed settings controllers against a Settings.ini in a temporary folder.
 * CQelSettingsCtrl reads the file, and the db.key beside it, into a CQelSettings record.
 * CQelBSettingsCtrl also writes the general sections or the five statistics sections back. Every
 * write goes through an injected port::FileWriter, so tests swap in writers that refuse, count, or
 * end the process at a rename. Read and write failures land in a RecordingMessageSink. A typical
 * test writes the file bytes, opens a controller on the shared record, changes the record and
 * saves. It then checks the exact file bytes, the number of writes and the messages shown.
 */
#include "services/CQelBSettingsCtrl.h"

#include "port/IniFile.h"
#include "tests/support/CountingFileWriter.h"
#include "tests/support/RecordingMessageSink.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lets the first `allowed` writes through, then fails every write (a full disk, a read-only folder).
class FailingWriter final : public port::FileWriter {
public:
    // Holds how many writes may still pass; it is decremented on every call.
    explicit FailingWriter(int allowed) : allowed_(allowed) {}
    void write(const QString& path, const QByteArray& content) override
    {
        // Post-decrement: with allowed 2, calls see 2 and 1 and pass, then 0 and throw. Every
        // later call also throws because the count keeps falling below zero.
        if (allowed_-- <= 0)
            throw port::IniError("write refused");
        // An allowed write goes to the real writer, so its content actually lands on disk.
        port::safeFileWriter().write(path, content);
    }

private:
    int allowed_;
};

class SettingsCtrlTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir_.filePath("Settings.ini"); }
    void put(const QString& name, const QByteArray& content) const
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray read(const QString& name) const
    {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray ini() const { return read(QStringLiteral("Settings.ini")); }
    // A null writer still saves, as the saves with nullptr below show.
    CQelSettingsCtrl::Options options(port::FileWriter* writer = nullptr)
    {
        CQelSettingsCtrl::Options o;
        o.folder = dir_.path();
        o.writer = writer;
        o.messages = &messages_;
        return o;
    }
    // CQelBSettingsCtrl takes its arguments as name, options, record, while the reader
    // CQelSettingsCtrl takes name, record, options.
    std::unique_ptr<CQelBSettingsCtrl> open(port::FileWriter* writer = nullptr)
    {
        return std::make_unique<CQelBSettingsCtrl>("Settings.ini", options(writer), &record_);
    }

    QTemporaryDir dir_;
    CQelSettings record_;
    testsupport::RecordingMessageSink messages_;
};

TEST_F(SettingsCtrlTest, MissingFileReadsAsDefaultsAndWritingCreatesIt)
{
    // Non-default values set first prove that reading a missing file resets the record rather than
    // leaving it as it was.
    record_.SetSounds(true); // a value that the defaults must replace
    record_.SetEncryption(2);
    CQelSettingsCtrl reader("Settings.ini", &record_, options());
    EXPECT_FALSE(record_.GetSounds());
    EXPECT_TRUE(record_.GetUnits());
    EXPECT_TRUE(record_.GetCardReader());
    EXPECT_FALSE(record_.GetDatabaseConnection());
    EXPECT_EQ(record_.GetLanguage(), "English.xml");
    EXPECT_EQ(record_.GetLogo(), "");
    EXPECT_EQ(record_.GetEncryption(), 0);
    EXPECT_EQ(record_.GetDatabasePath(), "c:\\Program Files\\Common Files\\QelDB30\\qel.s3db");
    for (int v : {record_.GetChaseCounter(), record_.GetChaseAverage(), record_.GetMazeCounter(), record_.GetMazeBestSmall(),
                  record_.GetMazeBestBig(), record_.GetMazeDonuts(), record_.GetTennisCounter(), record_.GetTennisBest(),
                  record_.GetTennisSmash(), record_.GetStepperCounter(), record_.GetStepperBest(), record_.GetStepperStars(),
                  record_.GetStaticCounter(), record_.GetStaticAverage(), record_.GetStaticCheckpoints()})
        EXPECT_EQ(v, 0);
    EXPECT_TRUE(messages_.messages.empty());
    // Reading alone never creates the file; only a save does.
    EXPECT_FALSE(QFile::exists(iniPath()));

    auto writer = open();
    EXPECT_TRUE(writer->SaveSettings());
    // The expected bytes fix the layout: CRLF line ends, [Settings] before [Database], and the key
    // order as shown. Graphics is written as 0.
    EXPECT_EQ(ini(), "[Settings]\r\nSounds=0\r\nUnits=1\r\nGraphics=0\r\nLanguage=English.xml\r\nLogo=\r\nCard Reader=1\r\n"
                     "[Database]\r\nOptional Path=c:\\Program Files\\Common Files\\QelDB30\\qel.s3db\r\n"
                     "Database Connection=0\r\nEncryption=0\r\n");
}

TEST_F(SettingsCtrlTest, ValuesAreReadFromTheirSectionsAndKeys)
{
    // The lowercase [settings] header still matches, so section names are compared without case.
    // Sounds=5 reads as true and the lines end with LF only.
    put("Settings.ini", "[settings]\nSounds=5\nUnits=0\nCard Reader=0\nLanguage=German.xml\nLogo=clinic.png\n"
                        "[Database]\nOptional Path=\\\\server\\QelShare\\qel.s3db\nDatabase Connection=1\nEncryption=2\n"
                        "[Chase]\nCounter=3\nAverage=250\n[Maze]\nCounter=4\nBestSmall=61\nBestBig=122\nBestDonuts=5\n"
                        "[Tennis]\nCounter=6\nBest=40\nSmash=300\n[Static]\nCounter=7\nAverage=560\nCheckpoints=8\n"
                        "[Stepper]\nCounter=9\nBest=10\nStars=3\n");
    auto ctrl = open();
    const CQelSettings& s = record_;
    EXPECT_TRUE(s.GetSounds()); // any non-zero integer
    EXPECT_FALSE(s.GetUnits());
    EXPECT_FALSE(s.GetCardReader());
    EXPECT_EQ(s.GetLanguage(), "German.xml");
    EXPECT_EQ(s.GetLogo(), "clinic.png");
    EXPECT_EQ(s.GetDatabasePath(), "\\\\server\\QelShare\\qel.s3db");
    EXPECT_TRUE(s.GetDatabaseConnection());
    EXPECT_EQ(s.GetEncryption(), 2);
    EXPECT_EQ(s.GetChaseCounter(), 3);
    EXPECT_EQ(s.GetChaseAverage(), 250);
    EXPECT_EQ(s.GetMazeCounter(), 4);
    EXPECT_EQ(s.GetMazeBestSmall(), 61);
    EXPECT_EQ(s.GetMazeBestBig(), 122);
    EXPECT_EQ(s.GetMazeDonuts(), 5);
    EXPECT_EQ(s.GetTennisCounter(), 6);
    EXPECT_EQ(s.GetTennisBest(), 40);
    EXPECT_EQ(s.GetTennisSmash(), 300);
    EXPECT_EQ(s.GetStaticCounter(), 7);
    EXPECT_EQ(s.GetStaticAverage(), 560);
    EXPECT_EQ(s.GetStaticCheckpoints(), 8);
    EXPECT_EQ(s.GetStepperCounter(), 9);
    EXPECT_EQ(s.GetStepperBest(), 10);
    EXPECT_EQ(s.GetStepperStars(), 3);
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(SettingsCtrlTest, OutOfRangeEncryptionAndNonNumbersReadAsDefaults)
{
    const struct {
        const char* line;
        int encryption;
    } cases[] = {{"Encryption=7", 0}, {"Encryption=-1", 0}, {"Encryption=1", 1}, {"Encryption=2", 2},
                 {"Encryption=two", 0}, {"Encryption=0x2", 2}};
    for (const auto& c : cases) {
        put("Settings.ini", QByteArray("[Settings]\nUnits=abc\n[Database]\n") + c.line + "\n");
        CQelSettingsCtrl reader("Settings.ini", &record_, options());
        EXPECT_EQ(record_.GetEncryption(), c.encryption) << c.line;
        EXPECT_TRUE(record_.GetUnits()) << "a value that is not a number reads as the default";
    }
    // SetEncryption refuses 3: it returns 0 and keeps the value 1.
    record_.SetEncryption(1);
    EXPECT_EQ(record_.SetEncryption(3), 0);
    EXPECT_EQ(record_.GetEncryption(), 1);
}

// A value a disk fault or a hand edit damaged reads as its key's default; the other keys are still read,
// and the record written back reads the same again.
TEST_F(SettingsCtrlTest, DamagedValuesReadAsTheirDefaults)
{
    // Taking sizeof minus one keeps the embedded NUL, where a conversion from const char* would
    // stop at it; the minus one drops only the terminator.
    const auto withNul = [](const auto& literal) { return QByteArray(literal, sizeof literal - 1); };
    const struct {
        const char* name;
        QByteArray file;
        std::function<bool(const CQelSettings&)> holds;
    } cases[] = {
        {"booleans that are not numbers", "[Settings]\r\nSounds=on\r\nUnits=no\r\nCard Reader=\r\n[Database]\r\nDatabase Connection=true\r\n",
         [](const CQelSettings& s) { return !s.GetSounds() && s.GetUnits() && s.GetCardReader() && !s.GetDatabaseConnection(); }},
        {"booleans past 32 bits", "[Settings]\r\nSounds=4294967296\r\nUnits=-99999999999\r\n",
         [](const CQelSettings& s) { return !s.GetSounds() && s.GetUnits(); }},
        {"encryption past 32 bits", "[Database]\r\nEncryption=4294967297\r\n", [](const CQelSettings& s) { return s.GetEncryption() == 0; }},
        {"encryption as all ones", "[Database]\r\nEncryption=0xFFFFFFFF\r\n", [](const CQelSettings& s) { return s.GetEncryption() == 0; }},
        {"statistics that are not numbers", "[Stepper]\r\nCounter=2\r\nBest=1e3\r\nStars=\x80\r\n",
         [](const CQelSettings& s) { return s.GetStepperCounter() == 2 && s.GetStepperBest() == 0 && s.GetStepperStars() == 0; }},
        {"statistics past 32 bits", "[Chase]\r\nCounter=2147483648\r\nAverage=-2147483648\r\n",
         [](const CQelSettings& s) { return s.GetChaseCounter() == 0 && s.GetChaseAverage() == -2147483647 - 1; }},
        {"NUL byte in a value", withNul("[Settings]\r\nSounds=1\0\r\nLanguage=German.xml\r\n"),
         [](const CQelSettings& s) { return !s.GetSounds() && s.GetLanguage() == "German.xml"; }},
        {"cut inside a key", "[Settings]\r\nUnits=0\r\nLangu", [](const CQelSettings& s) { return !s.GetUnits() && s.GetLanguage() == "English.xml"; }},
        {"keys without '='", "[Settings]\r\nUnits\r\nLogo\r\n", [](const CQelSettings& s) { return s.GetUnits() && s.GetLogo().isEmpty(); }},
        {"LF only, duplicates", "[Settings]\nUnits=0\nUnits=1\n[Settings]\nSounds=1\n",
         [](const CQelSettings& s) { return !s.GetUnits() && !s.GetSounds(); }},
    };
    // Each row removes the file first and then saves both groups and reads them back. A damaged
    // value must come back as its default, and the other keys must keep their values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps one row's file from leaking into the next.
        QFile::remove(iniPath());
        put("Settings.ini", c.file);
        CQelSettings read;
        {
            CQelBSettingsCtrl ctrl("Settings.ini", options(), &read);
            EXPECT_TRUE(c.holds(read));
            EXPECT_TRUE(ctrl.SaveSettings());
            EXPECT_TRUE(ctrl.SaveStatistics());
        }
        CQelSettings again;
        CQelSettingsCtrl reader("Settings.ini", &again, options());
        EXPECT_TRUE(c.holds(again)) << ini().toStdString();
        EXPECT_TRUE(messages_.messages.empty());
    }
}

// A Graphics value of 2 reads as 0 and is saved back as 0, so the value is not carried over.
TEST_F(SettingsCtrlTest, GraphicsIsReadAsZeroAndWrittenBackAsZero)
{
    put("Settings.ini", "[Settings]\r\nGraphics=2\r\n");
    auto ctrl = open();
    EXPECT_EQ(record_.CheckScreenWidth(), 0);
    ASSERT_TRUE(ctrl->SaveSettings());
    EXPECT_EQ(port::IniFile(iniPath()).readInteger("Settings", "Graphics", -1), 0);
}

TEST_F(SettingsCtrlTest, StatisticsAreWrittenBackUnchangedAndOtherLinesKept)
{
    // The file already holds every Maze and Stepper key with the record's values. The only new
    // content is the absent Chase, Tennis and Static sections, which go at the end, so the
    // original bytes must stay as the file's prefix.
    const QByteArray original = "; written by the installer\r\n[Maze]\r\nCounter=4\r\nBestDonuts=5\r\nBestSmall=61\r\nBestBig=122\r\n"
                                "\r\n[Stepper]\r\nCounter=2\r\nBest=10\r\nStars=3\r\n[Vendor]\r\nSerial=ABC ; keep\r\n";
    put("Settings.ini", original);
    {
        auto ctrl = open();
        EXPECT_EQ(record_.GetStepperBest(), 10);
        EXPECT_EQ(record_.GetStepperStars(), 3);
        EXPECT_EQ(record_.GetMazeDonuts(), 5);
        // Three saves of unchanged values must neither change the record nor duplicate keys in the
        // file.
        for (int game = 0; game < 3; ++game) // each game controller saves all five sections when it ends
            EXPECT_TRUE(ctrl->SaveStatistics());
        EXPECT_EQ(record_.GetMazeDonuts(), 5);
        EXPECT_EQ(record_.GetStepperBest(), 10);
    }
    const QByteArray after = ini();
    EXPECT_TRUE(after.startsWith(original)) << after.toStdString();
    port::IniFile check(iniPath());
    EXPECT_EQ(check.readInteger("Maze", "BestDonuts", -1), 5);
    EXPECT_EQ(check.readInteger("Stepper", "Best", -1), 10);
    EXPECT_EQ(check.readInteger("Stepper", "Stars", -1), 3);
    EXPECT_EQ(check.readInteger("Tennis", "Counter", -1), 0);
    EXPECT_EQ(check.readString("Vendor", "Serial", ""), "ABC ; keep");

    CQelSettings fresh;
    CQelSettingsCtrl again("Settings.ini", &fresh, options());
    EXPECT_EQ(fresh.GetMazeDonuts(), 5);
    EXPECT_EQ(fresh.GetMazeBestSmall(), 61);
    EXPECT_EQ(fresh.GetStepperCounter(), 2);
}

TEST_F(SettingsCtrlTest, AFailingWriteShowsOneMessagePerSaveAndWritesNoneOfItsKeys)
{
    const QByteArray old = "[Settings]\r\nLanguage=English.xml\r\n[Chase]\r\nCounter=1\r\n";
    put("Settings.ini", old);
    // Allowing zero writes makes the very first write refuse.
    FailingWriter writer(0);
    auto ctrl = open(&writer);
    record_.SetLanguage("German.xml");
    record_.SetSounds(true);
    EXPECT_FALSE(ctrl->SaveSettings());
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, "Failed to write to ini-file.");
    EXPECT_EQ(messages_.messages[0].caption, "Kelvo");
    EXPECT_EQ(messages_.messages[0].icon, port::MessageIcon::Error);
    // The refused save leaves the file exactly as it was, with none of the new keys.
    EXPECT_EQ(ini(), old);

    messages_.messages.clear();
    record_.SetChaseStatistics(5, 50);
    // One save covers all five statistics sections, so a refusal shows a single message.
    EXPECT_FALSE(ctrl->SaveStatistics()); // the five sections in one save: one message
    EXPECT_EQ(messages_.texts(), std::vector<QString>(1, "Failed to write to ini-file."));
    EXPECT_EQ(ini(), old);

    messages_.messages.clear();
    // Destroying the controller with unsaved changes must not attempt a write, so no failure
    // message can appear.
    ctrl.reset(); // the destructor writes nothing, so it fails nothing either
    EXPECT_TRUE(messages_.texts().empty());
}

// A save of values the file holds already writes nothing, so a file that cannot be written shows nothing: a
// game window closed without a game, the program's end, the settings window saved without a change. A
// changed value is written, and a failure to write it is shown.
TEST_F(SettingsCtrlTest, ASaveThatChangesNoValueWritesNothingAndShowsNothing)
{
    // LF lines without a last line break: only the values count, not how the lines end.
    const QByteArray file = "; kept\n[Settings]\nSounds=1\nUnits=0\nGraphics=0\nLanguage=German.xml\nLogo=clinic.png\n"
                            "Card Reader=1\n[Database]\nOptional Path=c:\\qel.s3db\nDatabase Connection=1\nEncryption=2\n"
                            "[Chase]\nCounter=3\nAverage=250\n[Maze]\nCounter=4\nBestDonuts=5\nBestSmall=61\nBestBig=122\n"
                            "[Tennis]\nCounter=6\nBest=40\nSmash=300\n[Static]\nCounter=7\nAverage=560\nCheckpoints=8\n"
                            "[Stepper]\nCounter=9\nBest=10\nStars=3";
    const struct {
        const char* name;
        // A member pointer lets the same steps run for SaveSettings and SaveStatistics.
        bool (CQelBSettingsCtrl::*save)();
        std::function<void(CQelSettings&)> change;
        const char* section;
        const char* key;
        int changed;
    } saves[] = {
        {"general sections", &CQelBSettingsCtrl::SaveSettings, [](CQelSettings& s) { s.SetSounds(false); }, "Settings", "Sounds", 0},
        {"statistics", &CQelBSettingsCtrl::SaveStatistics, [](CQelSettings& s) { s.SetChaseStatistics(4, 300); }, "Chase", "Counter", 4},
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(c.name);
        put("Settings.ini", file);
        messages_.messages.clear();
        testsupport::CountingFileWriter folder;
        // A refusing CountingFileWriter still counts each attempt, so writes shows whether a save
        // tried to write at all.
        folder.refuse = true;
        auto ctrl = open(&folder);
        const auto save = [&] { return (ctrl.get()->*c.save)(); };

        // The record holds exactly the file's values, so both saves write nothing. That holds even
        // though the file uses LF lines and lacks a final line break.
        EXPECT_TRUE(save());
        EXPECT_TRUE(save());
        EXPECT_EQ(folder.writes, 0);
        EXPECT_TRUE(messages_.texts().empty());
        EXPECT_EQ(ini(), file);

        c.change(record_);
        // A changed value forces one write attempt; the refusal fails the save, shows the message
        // once and leaves the file untouched.
        EXPECT_FALSE(save());
        EXPECT_EQ(folder.writes, 1);
        EXPECT_EQ(messages_.texts(), std::vector<QString>(1, "Failed to write to ini-file."));
        EXPECT_EQ(ini(), file);

        folder.refuse = false;
        // The retry succeeds with a second write and stores the new value without adding another
        // message.
        EXPECT_TRUE(save());
        EXPECT_EQ(folder.writes, 2);
        EXPECT_EQ(port::IniFile(iniPath()).readInteger(c.section, c.key, -1), c.changed);
        EXPECT_EQ(messages_.texts().size(), 1u);
    }
}

// The save of the statistics puts each key in place (in its section, after the section's last line when it is
// new, a new section at the end) and keeps every other line; all five sections in one replacement.
TEST_F(SettingsCtrlTest, AllStatisticsSectionsReachTheFileInOneReplacement)
{
    // The result when the file has none of these sections: Chase, Maze, Tennis, Static, Stepper in
    // that order, each with its keys in the order shown.
    const QByteArray played = "[Chase]\r\nCounter=11\r\nAverage=1100\r\n"
                              "[Maze]\r\nCounter=12\r\nBestDonuts=30\r\nBestSmall=61\r\nBestBig=140\r\n"
                              "[Tennis]\r\nCounter=13\r\nBest=900\r\nSmash=250\r\n"
                              "[Static]\r\nCounter=14\r\nAverage=5200\r\nCheckpoints=56\r\n"
                              "[Stepper]\r\nCounter=15\r\nBest=28\r\nStars=300\r\n";
    // The fourth row shows the placement rules. Section and key names match without case and keep
    // their spelling. A missing key goes after the section's last key line, before a blank line.
    // Comments stay. The Tennis header with no keys gets all three keys. Sections with no match
    // are appended.
    const struct {
        const char* name;
        const char* file; // nullptr: no file yet
        QByteArray saved;
    } cases[] = {
        {"no file yet", nullptr, played},
        {"an empty file", "", played},
        {"general sections only, LF lines without a last line break",
         "[Settings]\nSounds=1\nLanguage=German.xml\n[Database]\nEncryption=0",
         "[Settings]\r\nSounds=1\r\nLanguage=German.xml\r\n[Database]\r\nEncryption=0\r\n" + played},
        {"every section, keys in another order and spelling, comments and blank lines",
         "; kept\r\n[stepper]\r\nSTARS=3\r\nCounter=2\r\n\r\n[Maze]\r\nBestBig=122\r\n; note\r\nCounter=4\r\n"
         "[Settings]\r\nLogo=clinic.png\r\n[Chase]\r\nAverage=50\r\n[Tennis]\r\n[Static]\r\nCounter=1\r\n"
         "Checkpoints=2\r\nAverage=3\r\n[Vendor]\r\nSerial=ABC ; keep\r\n",
         "; kept\r\n[stepper]\r\nSTARS=300\r\nCounter=15\r\nBest=28\r\n\r\n[Maze]\r\nBestBig=140\r\n; note\r\n"
         "Counter=12\r\nBestDonuts=30\r\nBestSmall=61\r\n[Settings]\r\nLogo=clinic.png\r\n[Chase]\r\nAverage=1100\r\n"
         "Counter=11\r\n[Tennis]\r\nCounter=13\r\nBest=900\r\nSmash=250\r\n[Static]\r\nCounter=14\r\n"
         "Checkpoints=56\r\nAverage=5200\r\n[Vendor]\r\nSerial=ABC ; keep\r\n"},
        {"a section twice, the first one wins", "[Chase]\r\nCounter=1\r\n[Chase]\r\nCounter=9\r\nAverage=9\r\n",
         "[Chase]\r\nCounter=11\r\nAverage=1100\r\n[Chase]\r\nCounter=9\r\nAverage=9\r\n" + played.mid(played.indexOf("[Maze]"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (c.file)
            put("Settings.ini", c.file);
        testsupport::CountingFileWriter counting;
        {
            auto ctrl = open(&counting);
            // Every statistic differs from every file's.
            record_.SetChaseStatistics(11, 1100);
            record_.SetMazeStatistics(12, 61, 140, 30);
            record_.SetTennisStatistics(13, 900, 250);
            record_.SetStaticStatistics(14, 5200, 56);
            record_.SetStepperStatistics(15, 28, 300);
            EXPECT_TRUE(ctrl->SaveStatistics());
        }
        EXPECT_EQ(ini().toStdString(), c.saved.toStdString());
        // Every row, however many sections it adds or changes, takes exactly one write.
        EXPECT_EQ(counting.writes, 1);
    }
    EXPECT_TRUE(messages_.texts().empty());
}

// Ends the process as kill -9 at a replacement of the file would: lets `allowed` replacements through, then
// writes the next one's content beside the file (as it stays on a file system without unnamed temporary
// files) and dies before the rename.
class KilledAtRename final : public port::FileWriter {
public:
    // Exit code that tells the simulated kill apart from the child's normal exit with 0.
    static constexpr int kKilled = 9;
    explicit KilledAtRename(int allowed) : allowed_(allowed) {}
    void write(const QString& path, const QByteArray& content) override
    {
        // Counts like FailingWriter: the first allowed writes go through in full.
        if (allowed_-- > 0) {
            port::safeFileWriter().write(path, content);
            return;
        }
        // The X template makes a unique name next to the settings file. Turning auto-removal off
        // keeps it after the exit, which skips destructors anyway.
        QTemporaryFile beside(path + QStringLiteral(".XXXXXX"));
        beside.setAutoRemove(false);
        if (beside.open()) {
            beside.write(content);
            beside.flush();
            beside.fileName(); // gives the file its name on a file system with unnamed temporary files
        }
        ::_exit(kKilled);
    }

private:
    int allowed_;
};

// One save (the general sections, or the statistics) reaches the file whole or not at all: a writer
// killed at any of its renames leaves the old file or the new one, byte for byte; the next save succeeds and
// leaves the temporary file the killed one left as it is (no name tells it from a file of the user's).
TEST_F(SettingsCtrlTest, ASaveKilledAtAnyRenameLeavesTheOldOrTheNewSaveNeverAMix)
{
    // Old file with every key present and an extra [Vendor] section that both saves must keep.
    const QByteArray old = "; kept\r\n[Settings]\r\nSounds=0\r\nUnits=1\r\nGraphics=0\r\nLanguage=English.xml\r\nLogo=\r\n"
                           "Card Reader=1\r\n[Database]\r\nOptional Path=c:\\qel.s3db\r\nDatabase Connection=0\r\nEncryption=0\r\n"
                           "[Chase]\r\nCounter=1\r\nAverage=10\r\n[Maze]\r\nCounter=1\r\nBestDonuts=1\r\nBestSmall=1\r\nBestBig=1\r\n"
                           "[Tennis]\r\nCounter=1\r\nBest=1\r\nSmash=1\r\n[Static]\r\nCounter=1\r\nAverage=1\r\nCheckpoints=1\r\n"
                           "[Stepper]\r\nCounter=1\r\nBest=1\r\nStars=1\r\n[Vendor]\r\nSerial=ABC\r\n";
    // Every value of the record differs from the file's.
    const auto change = [](CQelSettings& s) {
        s.SetSounds(true);
        s.SetUnits(false);
        s.SetDatabasePath("\\\\srv\\qel\\qel.s3db");
        s.SetLanguage("German.xml");
        s.SetLogo("clinic.png");
        s.SetCardReader(false);
        s.SetDatabaseConnection(true);
        s.SetEncryption(2);
        s.SetChaseStatistics(2, 20);
        s.SetMazeStatistics(2, 2, 2, 2);
        s.SetTennisStatistics(2, 2, 2);
        s.SetStepperStatistics(2, 2, 2);
        s.SetStaticStatistics(2, 2, 2);
    };
    const struct {
        const char* name;
        bool (CQelBSettingsCtrl::*save)();
    } saves[] = {
        {"general sections", &CQelBSettingsCtrl::SaveSettings},
        {"all five statistics sections", &CQelBSettingsCtrl::SaveStatistics},
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(c.name);
        // Each call opens a fresh controller on the current file, changes every value and runs the
        // selected save with the given writer.
        const auto saveNow = [&](port::FileWriter* writer) {
            auto ctrl = open(writer);
            change(record_);
            return (ctrl.get()->*c.save)();
        };
        put("Settings.ini", old);
        // A first, uninterrupted save gives the bytes a completed save must produce.
        ASSERT_TRUE(saveNow(nullptr));
        const QByteArray saved = ini();
        ASSERT_NE(saved, old);

        // Round n lets n renames through and kills at rename n+1. The loop ends when the child
        // exits normally because the save needed no more renames; 20 rounds bound a save that
        // never ends.
        for (int allowed = 0;; ++allowed) {
            SCOPED_TRACE(testing::Message() << "killed at rename " << allowed + 1);
            ASSERT_LT(allowed, 20) << "the save never ended";
            put("Settings.ini", old);
            // The kill is an _exit, so it runs in a forked child to keep the test process alive;
            // both see the same folder.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                KilledAtRename writer(allowed);
                saveNow(&writer);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The simulated kill is an _exit, so the child always exits normally, and its code
            // tells the kill apart.
            ASSERT_TRUE(WIFEXITED(status));
            const bool killed = WEXITSTATUS(status) == KilledAtRename::kKilled;
            const QByteArray after = ini();
            EXPECT_TRUE(after == old || after == saved) << after.toStdString();
            const QStringList files = QDir(dir_.path()).entryList({"Settings.ini*"}, QDir::Files | QDir::Hidden);
            // A killed save leaves exactly one file beside Settings.ini; a completed one leaves
            // none. Hidden names are included in the count.
            EXPECT_EQ(files.size(), killed ? 2 : 1) << files.join(' ').toStdString();
            QByteArray left;
            for (const QString& name : files)
                if (name != QStringLiteral("Settings.ini"))
                    left = read(name);

            ASSERT_TRUE(saveNow(nullptr));
            EXPECT_EQ(ini(), saved);
            // The next save must neither remove nor rewrite the leftover file, so the listing and
            // its bytes stay as they were.
            EXPECT_EQ(QDir(dir_.path()).entryList({"Settings.ini*"}, QDir::Files | QDir::Hidden), files);
            for (const QString& name : files)
                if (name != QStringLiteral("Settings.ini")) {
                    EXPECT_EQ(read(name), left);
                    // Removing the leftover lets the next round start from a folder holding only
                    // Settings.ini.
                    ASSERT_TRUE(QFile::remove(dir_.filePath(name)));
                }
            if (!killed)
                break;
        }
    }
    EXPECT_TRUE(messages_.texts().empty());
}

// The application controller saves at its end; the settings controller's end writes nothing more.
TEST_F(SettingsCtrlTest, TheDestructorWritesNothing)
{
    // The record is changed but never saved; leaving the block must keep the old bytes.
    put("Settings.ini", "[Settings]\r\nLogo=old.png\r\n");
    {
        auto ctrl = open();
        record_.SetLogo("clinic.png");
        record_.SetEncryption(1);
    }
    EXPECT_EQ(ini(), "[Settings]\r\nLogo=old.png\r\n");
}

// scripts/run's settings for a new user: the database on at the default path; an existing file is kept.
TEST_F(SettingsCtrlTest, ANewUsersSettingsFromTheRunScriptTurnTheDatabaseOn)
{
    // Runs the script from the source tree with bash on the fixture folder. Success needs a normal
    // exit with code 0 within 30 seconds.
    const auto runScript = [this] {
        QProcess script;
        script.start(QStringLiteral("/bin/bash"),
                     {QStringLiteral(KELVO_SOURCE_DIR "/scripts/new-user-settings"), dir_.path()});
        return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    };
    ASSERT_TRUE(runScript());
    {
        CQelSettingsCtrl reader("Settings.ini", &record_, options());
        EXPECT_TRUE(record_.GetDatabaseConnection());
        EXPECT_EQ(record_.GetDatabasePath(), "c:\\Program Files\\Common Files\\QelDB30\\qel.s3db");
        EXPECT_EQ(record_.GetLanguage(), "English.xml");  // everything else as the program's defaults
        EXPECT_EQ(record_.GetEncryption(), 0);
        EXPECT_TRUE(messages_.texts().empty());
    }
    // When Settings.ini already exists, the script leaves its bytes unchanged.
    put("Settings.ini", "[Database]\r\nDatabase Connection=0\r\n");
    ASSERT_TRUE(runScript());
    EXPECT_EQ(ini(), "[Database]\r\nDatabase Connection=0\r\n");
}

TEST_F(SettingsCtrlTest, AnUnreadableFileShowsTheReadMessageAndKeepsDefaults)
{
    // A folder named Settings.ini exists but cannot be read as a file. Unlike a missing file, this
    // shows the read message and leaves the record as it was, with German kept.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Settings.ini"));
    record_.SetLanguage("German.xml");
    CQelSettingsCtrl reader("Settings.ini", &record_, options());
    EXPECT_EQ(messages_.texts(), std::vector<QString>(1, "Failed to read ini-file."));
    EXPECT_EQ(messages_.messages[0].caption, "Kelvo");
    EXPECT_EQ(record_.GetLanguage(), "German.xml");
}

TEST_F(SettingsCtrlTest, TheModeOneKeyComesFromTheKeyFileBesideTheSettings)
{
    // Thirty-two hex digits in mixed case with a trailing newline are accepted and give a 16-byte
    // key.
    put("db.key", "00112233445566778899aAbBcCdDeEfF\n");
    CQelSettingsCtrl reader("Settings.ini", &record_, options());
    EXPECT_EQ(reader.GetKeyFileState(), CQelSettingsCtrl::KeyFileState::Loaded);
    EXPECT_EQ(reader.GetKeyFilePath(), dir_.filePath("db.key"));
    ASSERT_TRUE(record_.HasDatabaseKey());
    // Each GetDatabaseKey call hands back a new array that the caller frees with delete[].
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    int lengthA = 0, lengthB = 0;
    ASSERT_TRUE(record_.GetDatabaseKey(a, lengthA));
    ASSERT_TRUE(record_.GetDatabaseKey(b, lengthB));
    const unsigned char expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(lengthA, 16);
    EXPECT_EQ(lengthB, 16);
    EXPECT_NE(a, b); // a fresh copy on every request
    EXPECT_EQ(std::memcmp(a, expected, 16), 0);
    EXPECT_EQ(std::memcmp(b, expected, 16), 0);
    delete[] a;
    delete[] b;
    EXPECT_TRUE(messages_.messages.empty());
    // The description of the key file must not reveal the key's digits.
    EXPECT_FALSE(reader.DescribeKeyFile().contains("0011", Qt::CaseInsensitive));
}

TEST_F(SettingsCtrlTest, WithoutAProperKeyFileModeOneIsUnavailable)
{
    // Only exactly 32 hex digits with nothing inside them load. Each row must leave no key and
    // must say mode 1 is unavailable.
    const struct {
        const char* name;
        const char* content; // nullptr: no file
        CQelSettingsCtrl::KeyFileState state;
    } cases[] = {
        {"missing", nullptr, CQelSettingsCtrl::KeyFileState::Missing},
        {"31 digits", "00112233445566778899aabbccddeef", CQelSettingsCtrl::KeyFileState::Malformed},
        {"33 digits", "00112233445566778899aabbccddeeff0", CQelSettingsCtrl::KeyFileState::Malformed},
        {"not hex", "00112233445566778899aabbccddeefg", CQelSettingsCtrl::KeyFileState::Malformed},
        {"blank inside", "0011223344556677 8899aabbccddeeff", CQelSettingsCtrl::KeyFileState::Malformed},
        {"empty", "", CQelSettingsCtrl::KeyFileState::Malformed},
    };
    for (const auto& c : cases) {
        QFile::remove(dir_.filePath("db.key"));
        if (c.content)
            put("db.key", c.content);
        CQelSettingsCtrl reader("Settings.ini", &record_, options());
        EXPECT_EQ(reader.GetKeyFileState(), c.state) << c.name;
        EXPECT_FALSE(record_.HasDatabaseKey()) << c.name;
        // Non-null and negative starting values prove that a failed request sets the pointer to
        // null and the length to 0.
        unsigned char* key = reinterpret_cast<unsigned char*>(1);
        int length = -1;
        EXPECT_FALSE(record_.GetDatabaseKey(key, length)) << c.name;
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_TRUE(reader.DescribeKeyFile().contains("mode 1 is unavailable")) << c.name;
    }
}

} // namespace
