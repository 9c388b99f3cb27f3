// The settings window's controller: filling and storing the choices, the language load, the encryption
// probing of a chosen database file and the database switch, over a scripted window and data store.
#include "services/CQelBSettingsCtrl.h"

#include "port/IniFile.h"
#include "services/TextCtrl.h"
#include "tests/support/LanguageFiles.h"
#include "tests/support/RecordingMessageSink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// The key the record holds after set-up; a file stored under it opens with no prompt, and the
// probing cases expect encryption mode 1 for it.
const std::string kRecordKey = "0123456789abcdef";

// The files of the scripted data store: path -> the key that reads it ("" plain).
struct FakeStore {
    // A path opens only when it is listed here; its value is the exact key CheckReadable must find
    // set, so "" means readable only with no key set.
    std::map<std::string, std::string> files;
    // Files that fail to read for a reason no key mends, under the key given ("*": under any key).
    struct Unreadable {
        // Either one exact key or "*"; the failure applies only while that key is set, so a file
        // damaged under "pw" still fails plainly, without a reason, under the other keys.
        std::string key;
        QString reason;
    };
    // Keyed by path and consulted before the key comparison, so a listed failure wins over a
    // matching key.
    std::map<std::string, Unreadable> unreadable;
    // created counts every object built; alive counts those not yet destroyed, so alive after a
    // call shows how many database objects are still held (only an adopted one should be).
    int created = 0;
    int alive = 0;
};

class FakeDatabaseFile final : public SettingsDatabaseFile {
public:
    // The comma operator bumps both counters in one statement.
    explicit FakeDatabaseFile(FakeStore& store) : m_store(store) { ++m_store.created, ++m_store.alive; }
    ~FakeDatabaseFile() override { --m_store.alive; }
    bool Open(const std::string& path) override
    {
        // Closing first means a failed Open leaves no path from an earlier call open.
        Close();
        if (path.empty() || !m_store.files.count(path))
            return false;
        m_open = path;
        return true;
    }
    void Close() override { m_open.clear(); }
    void ClearKey() override { m_key.clear(); }
    void SetKey(const unsigned char* key, int length) override { m_key.assign(reinterpret_cast<const char*>(key), length); }
    // The reason is cleared on each check so a later plain failure never carries an older reason;
    // with nothing open the answer is false with no reason.
    bool CheckReadable() override
    {
        m_reason.clear();
        if (m_open.empty())
            return false;
        const auto bad = m_store.unreadable.find(m_open);
        if (bad != m_store.unreadable.end() && (bad->second.key == "*" || bad->second.key == m_key)) {
            m_reason = bad->second.reason;
            return false;
        }
        // Readable only when the stored key equals the set key byte for byte: a file under "pw"
        // fails under "" and under the record key, and passes only after SetKey with "pw".
        return m_store.files.at(m_open) == m_key;
    }
    QString UnreadableReason() override { return m_reason; }
    // AdoptDatabase reads this to report the adopted file as the host's open database path.
    const std::string& OpenPath() const { return m_open; }

private:
    FakeStore& m_store;
    std::string m_open;
    std::string m_key;
    QString m_reason;
};

// Hands out database objects over its own store, records adoptions and answers password prompts
// with the scripted value.
class FakeHost final : public SettingsDatabaseHost {
public:
    // Each call builds a new object, raising store.created and store.alive by one.
    std::unique_ptr<SettingsDatabaseFile> CreateDatabaseFile() override { return std::make_unique<FakeDatabaseFile>(store); }
    QString OpenDatabasePath() override { return openPath; }
    // With adoptSucceeds false the file is refused and stays with the caller, so store.alive then
    // shows whether the controller freed it.
    bool AdoptDatabase(std::unique_ptr<SettingsDatabaseFile> file) override
    {
        if (!adoptSucceeds)
            return false;
        adopted = std::move(file);
        // The adopted file's path becomes OpenDatabasePath's answer, which is how a switch shows
        // up as a new open path.
        openPath = QString::fromStdString(static_cast<FakeDatabaseFile&>(*adopted).OpenPath());
        ++switches;
        return true;
    }
    // Every call counts as a prompt; a nullopt answer plays a cancelled prompt.
    std::optional<QString> AskPassword() override
    {
        ++prompts;
        return typed;
    }
    // Back to a fresh data store (the adopted file first: it counts in the old one).
    void reset()
    {
        adopted.reset();
        store = FakeStore{};
        openPath.clear();
        typed.reset();
        adoptSucceeds = true;
        // The chained assignment zeroes both counters.
        switches = prompts = 0;
    }

    FakeStore store;
    QString openPath;
    // What the password prompt returns; nullopt stands for cancelling it.
    std::optional<QString> typed;
    bool adoptSucceeds = true;
    // Holds the last adopted file, keeping it alive and so counted in store.alive.
    std::unique_ptr<SettingsDatabaseFile> adopted;
    int switches = 0;
    int prompts = 0;
};

// The window: shows what it was given and answers with scripted choices.
class FakeView final : public SettingsView {
public:
    void SetLanguages(const QStringList& files, const QString& selected) override { languages = files, language = selected; }
    void SetChoices(const SettingsChoices& c) override { shown = c; }
    void SetDatabaseFiles(const QStringList& files, int selected) override { databases = files, databaseIndex = selected; }
    // onShow is a hook for changes at display time; here views are scripted through the fixture's
    // factory instead.
    int ShowModal() override
    {
        if (onShow)
            onShow(*this);
        return result;
    }
    SettingsChoices Choices() const override { return answer; }
    void Translate() override { ++translations; }

    QStringList languages;
    QString language;
    SettingsChoices shown;
    QStringList databases;
    // Starts at -2, a value neither SetDatabaseFiles call in these cases passes (0 or -1), so an
    // index that was never set stays visible.
    int databaseIndex = -2;
    // 2 closes the window: ShowSettings then answers false and stores nothing, while 1 saves and
    // answers true.
    int result = 2;
    SettingsChoices answer;
    std::function<void(FakeView&)> onShow;
    // Counts Translate calls: one after saving, none after closing.
    int translations = 0;
};

class SettingsWindowCtrlTest : public ::testing::Test {
protected:
    // The language folder holds a good, a broken and a German file, plus a directory and a text
    // file, so the listing has to skip both of the latter.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("Languages");
        put("Languages/English.xml", testsupport::englishLanguageFile());
        put("Languages/Broken.xml", "<Something>not a language file</Something>");
        put("Languages/Deutsch.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KelvoTranslation>\n"
                                     "  <Control Name=\"SettingsForm\">\n    <HeaderPanel>Einstellungen</HeaderPanel>\n"
                                     "  </Control>\n</KelvoTranslation>\n");
        // A directory whose name ends in .xml, which must stay out of the language list.
        QDir(dir_.path()).mkpath("Languages/Folder.xml");
        put("Languages/readme.txt", "x");
        ctrl_ = std::make_unique<CQelBSettingsCtrl>("Settings.ini", options(), &record_); // reads the defaults
        // A zero-filled array that receives the record key's bytes at its start, then becomes the
        // record's database key.
        std::array<unsigned char, CQelSettings::kKeyLength> key{};
        std::copy(kRecordKey.begin(), kRecordKey.end(), key.begin());
        record_.SetDatabaseKey(key);
        record_.SetLanguage("English.xml");
        record_.SetDatabaseConnection(true);
        ctrl_->SetLanguageFolder(dir_.filePath("Languages"));
        ctrl_->SetDatabaseHost(&host_);
        // Each ShowSettings gets a fresh view: the factory keeps a pointer to it in view_ and
        // applies script_ before handing it to the controller.
        ctrl_->SetViewFactory([this](CQelBSettingsCtrl&, BeepThread*) {
            auto view = std::make_unique<FakeView>();
            view_ = view.get();
            if (script_)
                script_(*view);
            return view;
        });
        // English texts are loaded so the settings header starts as "Settings" and a failed
        // language load can be seen to leave it in place.
        TextCtrl::GetInstance().LoadBytes(testsupport::englishLanguageFile());
    }
    // ASSERT_TRUE here only ends put itself, not the calling test, when the file cannot be
    // created.
    void put(const QString& name, const QByteArray& content) const
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Points the controller's settings file and messages at the temporary folder and the recording
    // sink, so nothing leaves the test.
    CQelSettingsCtrl::Options options()
    {
        CQelSettingsCtrl::Options o;
        o.folder = dir_.path();
        o.messages = &messages_;
        return o;
    }
    QString iniValue(const char* section, const char* key)
    {
        return port::IniFile(dir_.filePath("Settings.ini")).readString(section, key, "<none>");
    }
    // A data manager over "\\srv\qel\old.s3db", as after start-up.
    void startWithOpenFile()
    {
        // Stored with no key, so the old file opens plainly.
        host_.store.files["\\\\srv\\qel\\old.s3db"] = "";
        host_.openPath = "\\\\srv\\qel\\old.s3db";
        ctrl_->SetDataManager(reinterpret_cast<CQelBDataManager*>(&host_)); // only ever compared with null
        // The record names the open file, as after start-up.
        record_.SetDatabasePath(host_.openPath);
    }

    QTemporaryDir dir_;
    CQelSettings record_;
    testsupport::RecordingMessageSink messages_;
    FakeHost host_;
    std::unique_ptr<CQelBSettingsCtrl> ctrl_;
    // Raw pointer to the most recent view the factory built; it is null until ShowSettings first
    // runs.
    FakeView* view_ = nullptr;
    std::function<void(FakeView&)> script_;
};

TEST_F(SettingsWindowCtrlTest, CopyKeyTrimsBlanksAndControlCharacters)
{
    // Leading and trailing blanks and control bytes go, including NUL and \x01 to \x1f, while
    // inner blanks and a trailing \x7f stay, and an input of blanks alone gives "".
    const struct {
        std::string in, out;
    } cases[] = {
        {"secret", "secret"}, {"  secret\t\r\n", "secret"}, {"\x01\x1f" "a b\x7f", "a b\x7f"},
        {"   ", ""},          {"", ""},                     {std::string("\0k\0", 3), "k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CQelBSettingsCtrl::CopyKey(c.in), c.out);
    }
}

TEST_F(SettingsWindowCtrlTest, LanguageListHoldsOnlyXmlFilesSorted)
{
    // Seeded with a stale entry, so a result without it shows the list is replaced, not appended
    // to.
    QStringList list{"stale"};
    ctrl_->ListLanguageFiles(list);
    EXPECT_EQ(list, (QStringList{"Broken.xml", "Deutsch.xml", "English.xml"}));
}

// Each way a chosen file opens or fails: the mode found, the messages, the prompt, and that every probing
// database object is freed unless it became the data manager's.
TEST_F(SettingsWindowCtrlTest, ProbingFindsTheModeByTrying)
{
    const QString wrong = "Wrong password!";
    const QString cannot = "Cannot initialize the database from this location!";
    // Modes follow the key that first reads the file: none gives 0, the record key 1, a typed
    // password 2. "a password" fails plain and under the record key, then the prompt returns "pw"
    // and mode 2 is stored.
    const struct {
        const char* name;
        std::string fileKey;  // "-" no such file
        std::optional<QString> typed;
        bool opened;
        int mode;
        int prompts;
        QString message;
    } cases[] = {
        {"plain", "", std::nullopt, true, 0, 0, {}},
        {"the record's key, no prompt", kRecordKey, std::nullopt, true, 1, 0, {}},
        {"a password", "pw", QString("pw"), true, 2, 1, {}},
        {"a wrong password", "pw", QString("nope"), false, -1, 1, wrong},
        {"the prompt cancelled", "pw", std::nullopt, false, -1, 1, wrong},
        {"no such file", "-", std::nullopt, false, -1, 0, cannot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store with zeroed counters, so the counts below belong to
        // this case alone.
        host_.reset();
        messages_.messages.clear();
        record_.SetEncryption(0);
        record_.SetDatabasePath("before");
        host_.typed = c.typed;
        if (c.fileKey != "-")
            host_.store.files["\\\\srv\\qel\\new.s3db"] = c.fileKey;

        EXPECT_EQ(ctrl_->OpenDatabase("\\\\srv\\qel\\new.s3db", nullptr, 0), c.opened);
        EXPECT_EQ(host_.prompts, c.prompts);
        EXPECT_EQ(host_.switches, c.opened ? 1 : 0);
        // One object stays alive only when the host adopted it; every failed probe must leave
        // none.
        EXPECT_EQ(host_.store.alive, c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(record_.GetEncryption(), c.mode);
            EXPECT_EQ(record_.GetDatabasePath(), "\\\\srv\\qel\\new.s3db");
            EXPECT_TRUE(messages_.messages.empty());
        } else {
            // A failed open keeps mode 0 and the path "before".
            EXPECT_EQ(record_.GetEncryption(), 0);
            EXPECT_EQ(record_.GetDatabasePath(), "before");
            ASSERT_EQ(messages_.messages.size(), 1u);
            EXPECT_EQ(messages_.messages[0].text, c.message);
            // A wrong or cancelled password is shown with the error icon, a missing file with no
            // icon.
            EXPECT_EQ(messages_.messages[0].icon, c.message == wrong ? port::MessageIcon::Error : port::MessageIcon::None);
        }
    }
}

// A file that fails to read for a reason no key mends (damaged, locked by another program) is named with its
// reason; no further key is tried, no password asked for, nothing switched and the stored mode kept.
TEST_F(SettingsWindowCtrlTest, AnUnreadableFileIsNamedWithItsReasonAndAsksForNoKey)
{
    const std::string path = "\\\\srv\\qel\\new.s3db";
    // "a password file, damaged under its password" fails plainly and under the record key with no
    // reason, so only the prompt's "pw" reaches the damage; hence its single prompt.
    const struct {
        const char* name;
        std::string fileKey;
        FakeStore::Unreadable unreadable;
        int prompts;
    } cases[] = {
        {"a damaged plain file", "", {"*", "damaged"}, 0},
        {"a file of the record's key, locked", kRecordKey, {kRecordKey, "locked"}, 0},
        {"a password file, damaged under its password", "pw", {"pw", "damaged"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.reset();
        messages_.messages.clear();
        // A stored mode of 2 makes keeping it distinguishable from falling back to 0.
        record_.SetEncryption(2);
        record_.SetDatabasePath("before");
        // A prompt, if made, would give the right password, so a missing prompt shows the
        // controller stopped at the reason.
        host_.typed = QString("pw");
        host_.store.files[path] = c.fileKey;
        host_.store.unreadable[path] = c.unreadable;

        EXPECT_FALSE(ctrl_->OpenDatabase(path, nullptr, 0));
        EXPECT_EQ(host_.prompts, c.prompts);
        EXPECT_EQ(host_.switches, 0);
        EXPECT_EQ(host_.store.alive, 0);
        EXPECT_EQ(record_.GetEncryption(), 2);
        EXPECT_EQ(record_.GetDatabasePath(), "before");
        // Nothing is written to the settings file after a refused file.
        EXPECT_FALSE(QFile::exists(dir_.filePath("Settings.ini")));
        ASSERT_EQ(messages_.messages.size(), 1u);
        // The message is the path, a line break, then the reason the database object gave.
        EXPECT_EQ(messages_.messages[0].text, QString::fromStdString(path) + "\n" + c.unreadable.reason);
        EXPECT_EQ(messages_.messages[0].icon, port::MessageIcon::Error);
    }
}

TEST_F(SettingsWindowCtrlTest, ModeIsSavedOnlyWhenItChanges)
{
    // The file is under the record key, so it opens in mode 1. The first open matches the stored 1
    // and writes nothing; after the mode is set to 0 the second open differs and writes "1".
    host_.store.files["a.s3db"] = kRecordKey;
    record_.SetEncryption(1);
    ASSERT_TRUE(ctrl_->OpenDatabase("a.s3db", nullptr, 0));
    EXPECT_FALSE(QFile::exists(dir_.filePath("Settings.ini")));
    record_.SetEncryption(0);
    ASSERT_TRUE(ctrl_->OpenDatabase("a.s3db", nullptr, 0));
    EXPECT_EQ(iniValue("Database", "Encryption"), "1");
}

TEST_F(SettingsWindowCtrlTest, AnEmptyPathIsRefusedWithoutOpeningAnything)
{
    // Even a store entry for "" does not make the empty path open; it is refused before any
    // database object is built.
    host_.store.files[""] = "";
    EXPECT_FALSE(ctrl_->OpenDatabase("", nullptr, 0));
    EXPECT_EQ(host_.store.created, 0);
    // Without a data manager there is no previous file: a failed switch does not reopen "".
    EXPECT_FALSE(ctrl_->ChangeDatabase("\\\\srv\\qel\\missing.s3db"));
    // Exactly one object is built, for the missing path, and none for reopening an earlier file.
    EXPECT_EQ(host_.store.created, 1);
    EXPECT_EQ(host_.switches, 0);
}

TEST_F(SettingsWindowCtrlTest, DatabaseSwitchOutcomes)
{
    // ChangeDatabase answers false only in the switched case and true in the three others;
    // whenever no switch happens, the stored path returns to the old file although it was set to
    // the new one beforehand.
    const struct {
        const char* name;
        bool connection;
        bool newFileOpens;
        bool adoptSucceeds;
        bool answer;
        bool switched;
        const char* storedPath;
    } cases[] = {
        {"switched (answers false)", true, true, true, false, true, "\\\\srv\\qel\\new.s3db"},
        {"no database wanted: the previous file stays", false, true, true, true, false, "\\\\srv\\qel\\old.s3db"},
        {"the new file fails: the previous file stays", true, false, true, true, false, "\\\\srv\\qel\\old.s3db"},
        {"no data manager over the new file: the previous stays", true, true, false, true, false, "\\\\srv\\qel\\old.s3db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.reset();
        messages_.messages.clear();
        startWithOpenFile();
        record_.SetEncryption(0);
        record_.SetDatabaseConnection(c.connection);
        record_.SetDatabasePath("\\\\srv\\qel\\new.s3db"); // as the window stores the chosen entry
        host_.adoptSucceeds = c.adoptSucceeds;
        if (c.newFileOpens)
            host_.store.files["\\\\srv\\qel\\new.s3db"] = kRecordKey;

        EXPECT_EQ(ctrl_->ChangeDatabase("\\\\srv\\qel\\new.s3db"), c.answer);
        EXPECT_EQ(host_.switches, c.switched ? 1 : 0);
        EXPECT_EQ(host_.openPath, c.switched ? "\\\\srv\\qel\\new.s3db" : "\\\\srv\\qel\\old.s3db");
        EXPECT_EQ(record_.GetDatabasePath(), c.storedPath);
        // Mode 1 follows from the new file being stored under the record key; without a switch the
        // mode set before the call stays.
        EXPECT_EQ(record_.GetEncryption(), c.switched ? 1 : 0);
        // Covers the refused adoption too: the object the host declined must be freed.
        EXPECT_EQ(host_.store.alive, c.switched ? 1 : 0); // no probing object is left behind
    }
}

TEST_F(SettingsWindowCtrlTest, WindowIsFilledFromTheRecord)
{
    // The open file fills the database list as its only entry.
    startWithOpenFile();
    record_.SetSounds(true);
    record_.SetUnits(false);
    record_.SetCardReader(false);
    record_.SetLogo("Kelvo.png");
    EXPECT_FALSE(ctrl_->ShowSettings(nullptr));
    ASSERT_NE(view_, nullptr);
    EXPECT_EQ(view_->languages, (QStringList{"Broken.xml", "Deutsch.xml", "English.xml"}));
    EXPECT_EQ(view_->language, "English.xml");
    EXPECT_TRUE(view_->shown.sounds);
    EXPECT_FALSE(view_->shown.metric);
    EXPECT_FALSE(view_->shown.cardReader);
    EXPECT_TRUE(view_->shown.databaseConnection);
    EXPECT_EQ(view_->shown.logo, "Kelvo.png");
    EXPECT_EQ(view_->databases, QStringList{"\\\\srv\\qel\\old.s3db"});
    EXPECT_EQ(view_->databaseIndex, 0);

    // Without a data manager the list is empty and the index -1.
    ctrl_->SetDataManager(nullptr);
    ctrl_->ShowSettings(nullptr);
    EXPECT_TRUE(view_->databases.isEmpty());
    EXPECT_EQ(view_->databaseIndex, -1);
}

TEST_F(SettingsWindowCtrlTest, ClosingStoresNothing)
{
    // result 2 closes the window, so neither the sounds nor the language choice may reach the
    // record or the settings file.
    script_ = [](FakeView& v) {
        v.result = 2;
        v.answer.sounds = true;
        v.answer.language = "Deutsch.xml";
    };
    EXPECT_FALSE(ctrl_->ShowSettings(nullptr));
    EXPECT_FALSE(record_.GetSounds());
    EXPECT_EQ(record_.GetLanguage(), "English.xml");
    EXPECT_FALSE(QFile::exists(dir_.filePath("Settings.ini")));
    EXPECT_EQ(view_->translations, 0);
}

TEST_F(SettingsWindowCtrlTest, SavingStoresTheChoicesAndKeepsTheOpenFile)
{
    startWithOpenFile();
    script_ = [](FakeView& v) {
        // result 1 saves; ShowSettings then answers true and the view is translated once.
        v.result = 1;
        v.answer = {"English.xml", "Kelvo.png", true, false, false, true, "\\\\srv\\qel\\old.s3db", 0};
    };
    EXPECT_TRUE(ctrl_->ShowSettings(nullptr));
    EXPECT_EQ(host_.store.created, 0); // entry 0 is the open file: not reopened
    EXPECT_EQ(iniValue("Settings", "Sounds"), "1");
    EXPECT_EQ(iniValue("Settings", "Units"), "0");
    EXPECT_EQ(iniValue("Settings", "Card Reader"), "0");
    EXPECT_EQ(iniValue("Settings", "Logo"), "Kelvo.png");
    EXPECT_EQ(iniValue("Database", "Optional Path"), "\\\\srv\\qel\\old.s3db");
    EXPECT_EQ(iniValue("Database", "Database Connection"), "1");
    EXPECT_EQ(view_->translations, 1);
}

TEST_F(SettingsWindowCtrlTest, AChosenFoundFileIsStoredAsItsWindowsPath)
{
    startWithOpenFile();
    host_.store.files["\\\\nas\\Praxis\\db\\qel.s3db"] = "";
    script_ = [](FakeView& v) {
        v.result = 1;
        // Index 2 lies past the open file's entry 0, so it names a found file and causes one
        // switch.
        v.answer = {"English.xml", "", false, true, true, true, "\\\\nas\\Praxis\\db\\qel.s3db", 2};
    };
    EXPECT_TRUE(ctrl_->ShowSettings(nullptr));
    EXPECT_EQ(host_.switches, 1);
    EXPECT_EQ(iniValue("Database", "Optional Path"), "\\\\nas\\Praxis\\db\\qel.s3db");
    // Searching and saving without a choice stores the empty text.
    script_ = [](FakeView& v) {
        v.result = 1;
        // Index -1 with an empty path means nothing was chosen: no switch, and the stored path
        // becomes "".
        v.answer = {"English.xml", "", false, true, true, true, "", -1};
    };
    EXPECT_TRUE(ctrl_->ShowSettings(nullptr));
    EXPECT_EQ(host_.switches, 1);
    EXPECT_EQ(iniValue("Database", "Optional Path"), "");
}

// The database list holds the open file first when there is one; every later entry is a found file. Without
// an open file the found files begin at entry 0, and choosing it switches like any other.
TEST_F(SettingsWindowCtrlTest, TheFirstFoundFileIsSwitchedToWhenNoFileIsOpen)
{
    const struct {
        const char* name;
        bool open;
        int index;
        const char* chosen;
        bool switched;
    } cases[] = {
        {"open file, entry 0 is that file", true, 0, "\\\\srv\\qel\\old.s3db", false},
        {"open file, entry 1 is found", true, 1, "\\\\nas\\a.s3db", true},
        {"no open file, entry 0 is found", false, 0, "\\\\nas\\a.s3db", true},
        {"no open file, entry 1 is found", false, 1, "\\\\nas\\b.s3db", true},
        {"no open file, nothing chosen", false, -1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.reset();
        ctrl_->SetDataManager(nullptr);
        record_.SetDatabasePath("");
        if (c.open)
            startWithOpenFile();
        host_.store.files["\\\\nas\\a.s3db"] = "";
        host_.store.files["\\\\nas\\b.s3db"] = "";
        // Captures the current case by reference; the view is built and used within the same
        // iteration.
        script_ = [&](FakeView& v) {
            v.result = 1;
            v.answer = {"English.xml", "", false, true, true, true, c.chosen, c.index};
        };
        EXPECT_TRUE(ctrl_->ShowSettings(nullptr));
        EXPECT_EQ(host_.switches, c.switched ? 1 : 0);
        // An object is built only for a switch; choosing the open file's entry 0 builds none.
        EXPECT_EQ(host_.store.created, c.switched ? 1 : 0);
        if (c.switched) {
            EXPECT_EQ(host_.openPath, c.chosen);
        }
        EXPECT_EQ(iniValue("Database", "Optional Path"), c.chosen);
    }
}

TEST_F(SettingsWindowCtrlTest, ChosenLanguageIsLoadedBeforeItIsStored)
{
    // Extra language files are written first, so the listing and the load can find them by their
    // odd names.
    put(QString::fromUtf8("Languages/Sloven\xc5\xa1\xc4\x8dina.xml"), testsupport::englishLanguageFile());
    put("Languages/ Leer.xml", testsupport::englishLanguageFile());
    const struct {
        const char* name;
        const char* chosen;
        const char* stored;
        bool loaded;
    } cases[] = {
        {"a proper file is loaded and stored", "Deutsch.xml", "Deutsch.xml", true},
        {"a broken file keeps the old language", "Broken.xml", "English.xml", false},
        {"a vanished file keeps the old language", "Gone.xml", "English.xml", false},
        {"nothing selected keeps it", "", "English.xml", true},
        // The settings file holds 8-bit names: one with a letter outside them would be stored garbled, and
        // every later start would end at once on a language file that cannot be found.
        {"a name the settings file cannot hold keeps the old language", "Sloven\xc5\xa1\xc4\x8dina.xml", "English.xml", false},
        // The settings file reads values back without their outer blanks: a name that begins with one would
        // be found under another name at the next start.
        {"a name the settings file reads back without its leading blank keeps the old language", " Leer.xml",
         "English.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.messages.clear();
        record_.SetLanguage("English.xml");
        // English is reloaded for each case so a German load in an earlier case does not carry
        // over.
        TextCtrl::GetInstance().LoadBytes(testsupport::englishLanguageFile());
        script_ = [&](FakeView& v) {
            v.result = 1;
            v.answer.language = c.chosen;
        };
        EXPECT_TRUE(ctrl_->ShowSettings(nullptr));
        EXPECT_EQ(record_.GetLanguage(), c.stored);
        EXPECT_EQ(iniValue("Settings", "Language"), c.stored);
        // The header text shows which language file is in use after the window closes.
        const QString header = TextCtrl::GetInstance().GetText("SettingsForm", "HeaderPanel");
        if (QString(c.chosen) == "Deutsch.xml") {
            EXPECT_EQ(header, "Einstellungen");
        } else {
            EXPECT_EQ(header, "Settings"); // the old texts stay in use
        }
        ASSERT_EQ(messages_.messages.size(), c.loaded ? 0u : 1u);
        if (!c.loaded) {
            // A failed load names the chosen file and calls it not a proper language file.
            EXPECT_TRUE(messages_.messages[0].text.contains(c.chosen));
            EXPECT_TRUE(messages_.messages[0].text.contains("Not a proper QEL xml file!"));
        }
    }
}

// The main menu loads the logo by the name the settings file reads back: a chosen logo whose name the file
// cannot hold as it is keeps the old logo and says why, as the language choice does.
TEST_F(SettingsWindowCtrlTest, ChosenLogoIsStoredOnlyWhenTheSettingsFileReadsItsNameBack)
{
    const struct {
        const char* name;
        const char* chosen;
        bool stored;
    } cases[] = {
        {"a plain name", "clinic.png", true},
        {"Western European letters", "J\xc3\xa4rvi Caf\xc3\xa9.png", true},
        {"blanks and quotes inside", "my 'logo'.png", true},
        {"a leading blank", " lead.png", false},
        {"a trailing blank", "trail.png ", false},
        {"a line break", "new\nline.png", false},
        {"outer quotes", "'quoted.png'", false},
        {"Cyrillic letters", "\xd0\xbb\xd0\xbe\xd0\xb3\xd0\xbe.png", false},
        {"an emoji", "\xf0\x9f\x98\x80.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.messages.clear();
        record_.SetLogo("old.png");
        // Converted from UTF-8 so the byte strings become the names the view hands back.
        const QString chosen = QString::fromUtf8(c.chosen);
        script_ = [&](FakeView& v) {
            v.result = 1;
            v.answer.logo = chosen;
        };
        EXPECT_TRUE(ctrl_->ShowSettings(nullptr));
        // A rejected logo keeps "old.png" in both the record and the settings file.
        const QString expected = c.stored ? chosen : QStringLiteral("old.png");
        EXPECT_EQ(record_.GetLogo(), expected);
        EXPECT_EQ(iniValue("Settings", "Logo"), expected);
        ASSERT_EQ(messages_.messages.size(), c.stored ? 0u : 1u);
        if (!c.stored) {
            // The message begins with the reason, and the chosen name is checked to appear in it
            // as well.
            EXPECT_TRUE(messages_.messages[0].text.startsWith("The settings file cannot hold this logo's file name"))
                << messages_.messages[0].text.toStdString();
            EXPECT_TRUE(messages_.messages[0].text.contains(chosen));
        }
    }
}

} // namespace
