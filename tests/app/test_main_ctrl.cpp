// The application controller with fakes: the order of the start-up work, the platform check with its
// port-cycle retry, the card-thread pauses around the launchers, the quit gesture's wait for the sound
// thread, the splash's card-reader line, and what the teardown frees.
#include "app/CMainCtrl.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "card/CardOperationControl.h"
#include "card/CQelExerciseListCtrl.h"
#include "services/TextCtrl.h"
#include "data/CQelBDataManager.h"
#include "data/CQelPerson.h"
#include "services/BeepThread.h"
#include "services/CQelBSettingsCtrl.h"
#include "services/CQelSettings.h"
#include "services/TextCtrl.h"
#include "port/IniFile.h"
#include "port/Cp1252.h"
#include "tests/support/CountingFileWriter.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/LanguageFiles.h"
#include "tests/support/ManualClock.h"
#include "data/CQelDatabase_SQLite.h"
#include "tests/support/RecordingMessageSink.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using Log = std::vector<std::string>;

// Records each splash step in the shared log and turns ready on its third step. In the fixture,
// Initialize gives two steps (database, then platform), and the first card report that names the
// reader's condition gives the third. The card-status tests can therefore read IsReady to see
// whether that report counted.
class FakeSplash final : public SplashView {
public:
    explicit FakeSplash(Log& log) : m_log(log) {}
    // Once m_steps reaches 3, m_ready stays true on later calls. Example: "progress ok", "progress
    // failed", "progress ok" makes the splash ready after the third call.
    void ShowProgress(bool ok) override
    {
        m_log.push_back(ok ? "progress ok" : "progress failed");
        if (++m_steps >= 3)
            m_ready = true;
    }
    bool IsReady() const override { return m_ready; }
    void Translate() override {}

private:
    Log& m_log;
    int m_steps = 0;
    bool m_ready = false;
};

// Prefixes the card label with "card label " in the log, so a test can find the label text among
// the other entries with std::find.
class FakeMenu final : public MenuView {
public:
    explicit FakeMenu(Log& log) : m_log(log) {}
    void SetCardLogText(const QString& text) override { m_log.push_back("card label " + text.toStdString()); }

private:
    Log& m_log;
};

// The window every fixture borrows. It builds fake splash and menu views that share its log. It
// logs the observer attach, the password prompt and quit. It also collects error-window texts, so
// a test can count them and compare them with the string table.
class FakeWindow final : public ShellWindow {
public:
    explicit FakeWindow(Log& log) : log(log) {}
    std::unique_ptr<SplashView> CreateSplash(SplashHost&) override { return std::make_unique<FakeSplash>(log); }
    std::unique_ptr<MenuView> CreateMenu(MenuHost&) override { return std::make_unique<FakeMenu>(log); }
    void AttachCardObservers() override { log.push_back("attach observers"); }
    // Logs "password" on every call, so tests count prompts with std::count. std::nullopt stands
    // for a prompt the user did not confirm, which the start-up table uses for its cancelled
    // cases.
    std::optional<QString> AskPassword() override
    {
        log.push_back("password");
        return password;
    }
    void ShowErrorWindow(const QString& text) override { errors.push_back(text); }
    // onQuit runs at the moment the controller ends the loop. This lets the quit test sample the
    // sound thread's state exactly then.
    void QuitApplication() override
    {
        log.push_back("quit");
        if (onQuit)
            onQuit();
    }
    // Without makeSettings the answer is null. ShowSettings then has no window to show, and the
    // language-file test relies on that to call it without any view.
    std::unique_ptr<SettingsView> CreateSettings(CQelBSettingsCtrl&, BeepThread*) override
    {
        return makeSettings ? makeSettings() : nullptr;
    }

    Log& log;
    std::function<std::unique_ptr<SettingsView>()> makeSettings;
    std::optional<QString> password;
    std::vector<QString> errors;
    std::function<void()> onQuit;
};

// BringUp stands for the whole platform sequence. It logs one entry and answers `connected`, so
// the controller's answer can be compared with it directly.
class FakePlatform final : public ShellPlatform {
public:
    explicit FakePlatform(Log& log) : log(log) {}
    bool BringUp() override
    {
        log.push_back("platform bring-up");
        return connected;
    }

    Log& log;
    bool connected = true;
};

class FakeCard final : public ShellCard {
public:
    // Scripted answers are taken from the front one per call, and `error` is returned once they
    // run out. Example: errors {0, CE_NO_DEVICE} gives 0, then CE_NO_DEVICE, then CE_NONE on every
    // further call.
    int GetError() override
    {
        const int e = errors.empty() ? error : errors.front();
        if (!errors.empty())
            errors.erase(errors.begin());
        return e;
    }
    // Suspend and Resume only count calls. Many tests require the two counts to end equal, so
    // every pause the controller takes must be undone.
    void Suspend() override { ++suspends; }
    void Resume() override { ++resumes; }

    int error = CE_NONE;
    std::vector<int> errors; // answers of GetError in turn, then `error`
    int suspends = 0;
    int resumes = 0;
};

// A data manager that says when it goes.
class TrackedManager final : public CQelBDataManager {
public:
    // Sets the borrowed flag in its destructor. Tests see the controller free the data manager at
    // teardown or on a database switch without holding a pointer to it.
    TrackedManager(std::unique_ptr<CaQelDatabase> db, bool& destroyed) : CQelBDataManager(std::move(db)), m_destroyed(destroyed) {}
    ~TrackedManager() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

// Fails the `failAt`-th Open of this object (counting from 1; 0 none): the file cannot be opened just then.
class OpenFailsOnce final : public CQelDatabase_SQLite {
public:
    // The name string is passed to the SQLite base as given. The fixture builds one object per
    // Create, so the open counter restarts for every database the controller creates.
    explicit OpenFailsOnce(int failAt) : CQelDatabase_SQLite("Qel Database v.3.0"), m_failAt(failAt) {}
    bool Open(const char* path) override
    {
        // m_opens starts at 0 and is incremented before the compare, so failAt 0 never matches.
        // Example: failAt 2 lets the first Open through, fails the second, and lets the third
        // through again.
        if (++m_opens != m_failAt)
            return CQelDatabase_SQLite::Open(path);
        // The failing Open calls Close and answers false without touching the path.
        Close();
        return false;
    }

private:
    int m_failAt;
    int m_opens = 0;
};

class FakeDatabase final : public ShellDatabase {
public:
    explicit FakeDatabase(Log& log) : log(log) {}
    // Logs "database" and hands out an OpenFailsOnce with the scripted failing open, busy limit
    // and optional manual clock. The start-up table can then fail a chosen reopen and make a
    // lock's retries pass on the fake clock instead of real time.
    std::unique_ptr<CaQelDatabase> Create(const char*) override
    {
        log.push_back("database");
        auto database = std::make_unique<OpenFailsOnce>(failOpen);
        database->SetBusyLimit(busyLimit);
        if (clock)
            database->SetClock(*clock);
        return database;
    }
    // Stores the path the controller asked about, so the default-path test can check which folder
    // was looked for.
    bool FolderExists(const QString& path) override
    {
        askedFolder = path;
        return folderExists;
    }
    // Logs "data manager". When managerThrows is set it throws before any manager exists, so the
    // controller must cope with a manager step that ends in an exception and must not keep a
    // pointer.
    std::unique_ptr<CQelBDataManager> CreateManager(std::unique_ptr<CaQelDatabase> database) override
    {
        log.push_back("data manager");
        if (managerThrows)
            throw std::runtime_error("broken");
        return std::make_unique<TrackedManager>(std::move(database), managerDestroyed);
    }

    Log& log;
    int busyLimit = CQelDatabase_SQLite::kDefaultBusyLimit;
    port::Clock* clock = nullptr; // the busy rule's pauses; null: the system clock
    bool folderExists = true;
    int failOpen = 0; // the open of each database object that fails (counting from 1); 0 none
    bool managerThrows = false;
    bool managerDestroyed = false;
    QString askedFolder;
};

// Only Tennis is reported as missing, so the launcher tests reach the controller's "not in this
// build" path through StartTennis.
class FakeGames final : public ShellGames {
public:
    bool Available(ShellGame game) override { return game != ShellGame::Tennis; }
    // `during` runs before the throw, so a test can send card reports while a game is running and
    // still have that game fail afterwards.
    void Run(ShellGame game, const GameArguments& arguments) override
    {
        ++runs;
        last = arguments;
        if (during)
            during();
        if (throws)
            throw std::runtime_error("game broke");
    }
    int runs = 0;
    bool throws = false;
    GameArguments last;
    std::function<void()> during; // what happens while the game runs
};

// Wires every fake into one ShellEnvironment the controller borrows. Settings.ini lands in the
// temporary folder through settingsOptions.folder.
struct Fixture {
    Fixture()
    {
        environment.platform = &platform;
        environment.card = &cardThread;
        environment.database = &database;
        environment.games = &games;
        environment.clock = &clock;
        environment.messages = &messages;
        environment.settings = &settings;
        environment.cardRecord = &card;
        environment.settingsOptions.folder = dir.path();
        environment.settingsOptions.messages = &messages;
        // The lambda reads dir and player through `this` when the controller calls it, not when
        // the fixture is built. A test can therefore replace f.player after construction, as the
        // quit test does, and the sound thread still gets the new player.
        environment.makeSoundThread = [this](CQelSettings& s) {
            log.push_back("sound thread");
            return std::make_unique<BeepThread>(s, dir.path(), player);
        };
    }
    // The controller reads Settings.ini (new: the defaults) into the record; `configure` then sets it up.
    std::unique_ptr<CMainCtrl> make(const std::function<void(CQelSettings&)>& configure = {})
    {
        // Configure runs after construction because the constructor fills the settings record from
        // Settings.ini and would overwrite anything set before it. ShowPanel(0) is the panel the
        // tests treat as the splash; tests that need the menu call ShowPanel(1) afterwards.
        auto ctrl = std::make_unique<CMainCtrl>(window, environment);
        if (configure)
            configure(settings);
        ctrl->ShowPanel(0);
        return ctrl;
    }

    QTemporaryDir dir;
    Log log;
    CQelSettings settings;
    FakeWindow window{log};
    FakePlatform platform{log};
    FakeCard cardThread;
    Card card;
    FakeDatabase database{log};
    FakeGames games;
    testsupport::ManualClock clock;
    testsupport::RecordingMessageSink messages;
    // Returns at once, so any sound ends immediately and no test waits on the sound thread unless
    // it installs a blocking player.
    BeepThread::Player player = [](const std::string&, const std::atomic<bool>&) {};
    ShellEnvironment environment;
};

TEST(MainCtrlInitialize, RunsSoundDatabasePlatformAndCardStepsInOrder)
{
    Fixture f;
    auto ctrl = f.make([&](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(f.dir.filePath("qel.s3db"));
    });
    EXPECT_TRUE(ctrl->Initialize());
    // The sound thread comes first. The database and its manager each log before the splash's
    // first step. The platform bring-up precedes the second step, and the observers are attached
    // last, after both steps.
    EXPECT_EQ(f.log, (Log{"sound thread", "database", "data manager", "progress ok", "platform bring-up",
                          "progress ok", "attach observers"}));
    EXPECT_NE(ctrl->GetDataManager(), nullptr);
    // The settings controller must share the same data manager, not a second one.
    EXPECT_EQ(ctrl->GetSettingsCtrl()->GetDataManager(), ctrl->GetDataManager());
    EXPECT_TRUE(ctrl->IsPlatformOk());
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(MainCtrlInitialize, AFailedDatabaseStepStillChecksThePlatformAndAttachesTheObservers)
{
    struct Case {
        const char* name;
        bool connection;
        bool folderExists;
        bool managerThrows;
        std::size_t messages;
    };
    // Initialize answers false in all three cases, including "no database wanted", so its result
    // reports the database step and not the platform. Each case still ends with the platform step
    // and the observer attach, checked on the last four log entries.
    for (const Case c : {Case{"no database wanted", false, true, false, 0}, Case{"folder missing", true, false, false, 1},
                         Case{"data manager throws", true, true, true, 0}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.database.folderExists = c.folderExists;
        f.database.managerThrows = c.managerThrows;
        auto ctrl = f.make([&](CQelSettings& s) {
            s.SetDatabaseConnection(c.connection);
            s.SetDatabasePath(f.dir.filePath("qel.s3db"));
        });
        EXPECT_FALSE(ctrl->Initialize());
        EXPECT_EQ(ctrl->GetDataManager(), nullptr);
        ASSERT_GE(f.log.size(), 4u);
        EXPECT_EQ(Log(f.log.end() - 4, f.log.end()),
                  (Log{"progress failed", "platform bring-up", "progress ok", "attach observers"}));
        EXPECT_EQ(f.messages.messages.size(), c.messages); // only a missing folder is named
    }
}

TEST(MainCtrlInitialize, AnEmptyPathTakesTheDefaultPathAndStoresIt)
{
    Fixture f;
    // With folderExists false no database file is opened, so this test needs no file at the
    // default path. It checks only which folder was asked about and what path was stored back into
    // the record.
    f.database.folderExists = false;
    auto ctrl = f.make([](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(QString());
    });
    ctrl->Initialize();
    EXPECT_EQ(f.database.askedFolder, QString::fromLatin1(CMainCtrl::kDefaultDatabasePath));
    EXPECT_EQ(f.settings.GetDatabasePath(), QString::fromLatin1(CMainCtrl::kDefaultDatabasePath));
}

TEST(MainCtrlCheckPlatform, AnswersWhatThePlatformObjectsBringUpAnswers)
{
    // The steps (connect, port cycle and second connect, parameter read that does not count) are the
    // platform object's: tests/platform, BringUpSequence.ShellStartUpAnswersOnTheConnectionAlone.
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        Fixture f;
        f.platform.connected = connected;
        auto ctrl = f.make();
        EXPECT_EQ(ctrl->CheckPlatform(), connected);
        // The log holds the bring-up alone: CheckPlatform adds no splash step and touches no other
        // fake.
        EXPECT_EQ(f.log, (Log{"platform bring-up"}));
    }
}

TEST(MainCtrlLaunchers, PauseAndResumeOfTheCardThreadStayBalanced)
{
    struct Case {
        const char* name;
        bool fromCard;
        std::vector<int> errors; // GetError before and after the game
        bool gameThrows;
        int pauses;
    };
    // The first GetError answer decides whether the card thread is paused, and Resume mirrors
    // Suspend whatever the later answer is. Example: {CE_NO_DEVICE, 0} gives no suspend, and no
    // resume even though the error cleared during the game. A launch from the card never pauses. A
    // throwing game is still resumed, and its failure becomes one message.
    const Case cases[] = {
        {"menu, no error", false, {0, 0}, false, 1},
        {"menu, card error throughout", false, {CE_NO_DEVICE, CE_NO_DEVICE}, false, 0},
        {"menu, error appears during the game", false, {0, CE_NO_DEVICE}, false, 1},
        {"menu, error clears during the game", false, {CE_NO_DEVICE, 0}, false, 0},
        {"from the card", true, {0, 0}, false, 0},
        {"menu, the game throws", false, {0, 0}, true, 1},
    };
    for (const Case& c : cases) {
        // Each case runs across the five launchers through member-function pointers. Tennis is
        // left out because FakeGames reports it missing, which would skip the run that every case
        // expects.
        for (auto start : {&CMainCtrl::StartChase, &CMainCtrl::StartMaze, &CMainCtrl::StartStatic,
                           &CMainCtrl::StartStepper, &CMainCtrl::StartWeight}) {
            SCOPED_TRACE(c.name);
            Fixture f;
            f.cardThread.errors = c.errors;
            f.games.throws = c.gameThrows;
            auto ctrl = f.make();
            ((*ctrl).*start)(c.fromCard);
            EXPECT_EQ(f.games.runs, 1);
            EXPECT_EQ(f.cardThread.suspends, c.pauses);
            EXPECT_EQ(f.cardThread.resumes, c.pauses);
            EXPECT_EQ(f.games.last.fromCard, c.fromCard);
            // Only a throwing game leaves a message in the sink. The ordinary cases, including
            // those with card errors, show nothing.
            EXPECT_EQ(f.messages.messages.size(), c.gameThrows ? 1u : 0u);
        }
    }
}

TEST(MainCtrlLaunchers, AGameThisBuildLacksShowsTheErrorWindowAndLeavesTheCardThreadAlone)
{
    Fixture f;
    auto ctrl = f.make();
    // Tennis is reported missing, so the controller must show an error window. It must run nothing
    // and neither pause nor resume the card thread.
    ctrl->StartTennis(false);
    EXPECT_EQ(f.games.runs, 0);
    EXPECT_EQ(f.cardThread.suspends, 0);
    EXPECT_EQ(f.cardThread.resumes, 0);
    ASSERT_EQ(f.window.errors.size(), 1u);
    EXPECT_FALSE(f.window.errors[0].isEmpty());
}

// A language file without the controller's "MainForm" block: its messages are empty texts, and no
// exception leaves a handler of the event loop (the launchers run from the menu's buttons).
TEST(MainCtrlLaunchers, ALanguageFileWithoutTheMainFormBlockThrowsNothing)
{
    Fixture f;
    QTemporaryDir languages;
    QFile file(languages.filePath(QStringLiteral("English.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The English file minus its "MainForm" block, so every text the controller looks up there
    // comes back empty.
    file.write(testsupport::withoutBlock(testsupport::englishLanguageFile(), "MainForm"));
    file.close();
    f.environment.languageFolder = languages.path();
    std::unique_ptr<CMainCtrl> ctrl;
    ASSERT_NO_THROW(ctrl = f.make());
    ASSERT_NO_THROW(ctrl->Initialize());
    EXPECT_NO_THROW(ctrl->StartTennis(false));  // not in this build: "_GameNotAvailable"
    EXPECT_NO_THROW(ctrl->ShowSettings());      // no settings window in this fake: nothing shown
    f.games.throws = true;
    EXPECT_NO_THROW(ctrl->StartChase(false));   // "_GameFailed" and the error
    // The single error window is Tennis's, and its text is empty. The failing Chase goes to the
    // message sink instead, as the empty failure text, a space and the exception's text " game
    // broke".
    EXPECT_EQ(f.window.errors, std::vector<QString>(1, QString()));
    ASSERT_EQ(f.messages.texts().size(), 1u);
    EXPECT_EQ(f.messages.texts()[0], QStringLiteral(" game broke"));
    EXPECT_EQ(f.cardThread.suspends, f.cardThread.resumes);
}

// Chase receives the controller's own settings controller, beep thread and a training record.
// Weight receives no training record, which the second launch checks on the same fake.
TEST(MainCtrlLaunchers, GamesGetTheControllersPartsAndWeightGetsNoTrainingRecord)
{
    Fixture f;
    auto ctrl = f.make();
    ctrl->Initialize();
    ctrl->StartChase(false);
    EXPECT_EQ(f.games.last.settingsCtrl, ctrl->GetSettingsCtrl());
    EXPECT_EQ(f.games.last.beepThread, ctrl->GetBeepThread());
    EXPECT_NE(f.games.last.training, nullptr);
    ctrl->StartWeight(false);
    EXPECT_EQ(f.games.last.training, nullptr);
}

TEST(MainCtrlQuit, WaitsForTheSoundInProgressBeforeEndingTheLoop)
{
    Fixture f;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> finished{false};
    std::atomic<bool> started{false};
    // The player blocks until released, so the beep thread stays busy. IsIdle is false when Quit
    // starts, and Quit has to wait for the sound to finish.
    f.player = [&](const std::string&, const std::atomic<bool>&) {
        started = true;
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
        finished = true;
    };
    bool finishedAtQuit = false;
    f.window.onQuit = [&] { finishedAtQuit = finished.load(); };
    auto ctrl = f.make([](CQelSettings& s) { s.SetSounds(true); });
    ctrl->Initialize();
    ctrl->GetBeepThread()->Play(5);
    ASSERT_FALSE(ctrl->GetBeepThread()->IsIdle());
    // The releaser may run before or during Quit. In either order the sound must have finished
    // when QuitApplication is called, which onQuit samples into finishedAtQuit.
    std::thread releaser([&] {
        std::lock_guard<std::mutex> lock(m);
        release = true;
        cv.notify_all();
    });
    const std::int64_t before = f.clock.nowMs();
    ctrl->Quit();
    releaser.join();
    EXPECT_TRUE(finishedAtQuit);
    // The pause before ending the loop is taken on the manual clock. The clock moves by exactly
    // kQuitPauseMs, with no real waiting involved.
    EXPECT_EQ(f.clock.nowMs() - before, CMainCtrl::kQuitPauseMs);
    EXPECT_EQ(f.log.back(), "quit");
}

TEST(MainCtrlCardStatus, TheFirstReportNamingTheReadersConditionCompletesTheSplashsThirdStep)
{
    struct Case {
        const char* name;
        int error;
        int state;
        const char* progress; // nullptr: no step
    };
    // Cases with nullptr are passing states (initialising, reader not yet watched, header read)
    // that leave the third step open. A settled answer completes it: ok for a card or no card;
    // failed for a missing device or driver, a mute card, or a bad response. Example: CE_NONE with
    // CS_CARD_NOT_RESPONDING gives "progress failed".
    const Case cases[] = {
        {"card in reader", CE_NONE, CS_CARD_IN_READER, "progress ok"},
        {"no card", CE_NONE, CS_NO_CARD, "progress ok"},
        {"no reader", CE_NO_DEVICE, CS_NOT_KNOWN, "progress failed"},
        {"no PC/SC service", CE_NO_DRIVER, CS_INITIALIZING, "progress failed"},
        {"the reader's status wait failed", CE_NO_DRIVER, CS_NOT_KNOWN, "progress failed"},
        {"mute card", CE_NONE, CS_CARD_NOT_RESPONDING, "progress failed"},
        {"the card's file not selected", CE_BAD_RESPONSE, CS_CARD_IN_READER, "progress failed"},
        {"initialising", CE_NONE, CS_INITIALIZING, nullptr},
        {"reader found, not yet watched", CE_NONE, CS_NOT_KNOWN, nullptr},
        {"header read", CE_NONE, CS_HEADER_READ, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto ctrl = f.make();
        ctrl->Initialize();
        // The log is cleared after Initialize, so only what the single card report adds is
        // compared.
        f.log.clear();
        ctrl->OnCardStatus(c.error, c.state);
        EXPECT_EQ(f.log, c.progress ? Log{c.progress} : Log{});
        EXPECT_EQ(ctrl->GetSplash()->IsReady(), c.progress != nullptr);
        // A ready splash never changes again.
        f.log.clear();
        // After the splash is ready, even a failing report must add no further step.
        if (ctrl->GetSplash()->IsReady()) {
            ctrl->OnCardStatus(CE_NO_DEVICE, CS_NOT_KNOWN);
            EXPECT_TRUE(f.log.empty());
        }
    }
}

TEST(MainCtrlCardStatus, TextsComeFromTheStringTable)
{
    // The error is checked before the state: CE_NO_DEVICE with CS_CARD_IN_READER yields the device
    // text, not a card text. An unknown state (99) or an unknown error (42) yields an empty
    // string.
    EXPECT_EQ(CMainCtrl::CardStatusText(CE_NO_DEVICE, CS_CARD_IN_READER), QStringLiteral("No Device Present"));
    EXPECT_EQ(CMainCtrl::CardStatusText(CE_NO_DRIVER, CS_NO_CARD), QStringLiteral("No PS/SC driver installed"));
    EXPECT_EQ(CMainCtrl::CardStatusText(CE_NONE, CS_NO_CARD), QStringLiteral("No Card in Reader"));
    EXPECT_EQ(CMainCtrl::CardStatusText(CE_NONE, CS_INITIALIZING), QStringLiteral("Initializing Connection..."));
    EXPECT_EQ(CMainCtrl::CardStatusText(CE_NONE, 99), QString());
    EXPECT_EQ(CMainCtrl::CardStatusText(42, 0), QString());
}

// Settings.ini is written once at the end (nine keys in one replacement), and a failing write is reported once; a language
// file that fails at start-up ends the program without touching the settings file; a file that holds the settings
// already is not written, so a full disk shows nothing.
TEST(MainCtrlTeardown, SavesTheSettingsOnceAndNotAfterAFailedStart)
{
    // Settings.ini as it reads with the default settings. Writing it beforehand lets the
    // "unchanged" case check that the teardown finds nothing to save, calls the writer zero times,
    // and leaves these bytes as they are.
    const QByteArray defaults = "[Settings]\r\nSounds=0\r\nUnits=1\r\nGraphics=0\r\nLanguage=English.xml\r\nLogo=\r\n"
                                "Card Reader=1\r\n[Database]\r\nOptional Path=c:\\Program Files\\Common Files\\QelDB30\\qel.s3db\r\n"
                                "Database Connection=0\r\nEncryption=0\r\n";
    struct Case {
        const char* name;
        bool refuse;
        bool languageMissing;
        bool unchanged; // the file holds the settings the program ends with
        int writes;
        int messages;
    };
    // Example "teardown on a full disk": the writer refuses, so it is called once, one "Failed to
    // write to ini-file." message appears, and no Settings.ini exists afterwards. With a missing
    // language file the constructor throws before any controller exists, so nothing is written.
    const Case cases[] = {
        {"teardown", false, false, false, 1, 0},
        {"teardown on a full disk", true, false, false, 1, 1},
        {"language file missing", false, true, false, 0, 0},
        {"teardown with the settings unchanged, on a full disk", true, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.unchanged) {
            QFile file(f.dir.filePath("Settings.ini"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(defaults);
        }
        testsupport::CountingFileWriter writer;
        writer.refuse = c.refuse;
        f.environment.settingsOptions.writer = &writer;
        QTemporaryDir noLanguages;
        if (c.languageMissing) {
            f.environment.languageFolder = noLanguages.path();
            // With no controller returned there is no teardown, so the throw alone must leave the
            // writer untouched.
            EXPECT_THROW(f.make(), TextCtrlError);
        } else {
            auto ctrl = f.make();
            // The menu is shown before reset, so the save runs through a teardown that has built
            // its menu.
            ctrl->ShowPanel(1);
            ctrl.reset();
        }
        EXPECT_EQ(writer.writes, c.writes);
        EXPECT_EQ(f.messages.texts(), std::vector<QString>(std::size_t(c.messages), "Failed to write to ini-file."));
        if (c.unchanged) {
            QFile file(f.dir.filePath("Settings.ini"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), defaults);
        } else {
            // The file exists only when a write was made and the writer did not refuse it.
            EXPECT_EQ(QFile::exists(f.dir.filePath("Settings.ini")), c.writes > 0 && !c.refuse);
        }
    }
}

TEST(MainCtrlTeardown, FreesWhatItBuiltAndNothingItBorrowed)
{
    Fixture f;
    auto ctrl = f.make([&](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(f.dir.filePath("qel.s3db"));
    });
    ASSERT_TRUE(ctrl->Initialize());
    ctrl->ShowPanel(1);
    ASSERT_NE(ctrl->GetMenu(), nullptr);
    ctrl.reset();
    // The manager the fake built is freed with the controller. The platform, card thread and
    // settings folder are borrowed, so they must keep working after the reset.
    EXPECT_TRUE(f.database.managerDestroyed);
    // The borrowed services are still usable, and the settings were saved beside the given folder.
    EXPECT_TRUE(f.platform.BringUp());
    EXPECT_TRUE(QFile::exists(f.dir.filePath("Settings.ini")));
    // Every pause taken during start-up and at the menu was undone before teardown.
    EXPECT_EQ(f.cardThread.suspends, f.cardThread.resumes);
}

} // namespace

namespace {

// Both arrays are zeroed first, and at most size minus one bytes are copied. The last byte always
// stays zero and the strings stay terminated; longer text is cut.
void setCard(Card& card, std::uint8_t type, const char* code, const char* name, std::uint8_t height)
{
    card.CardType = type;
    card.Code = {};
    card.Name = {};
    std::memcpy(card.Code.data(), code, std::min(std::strlen(code), card.Code.size() - 1));
    std::memcpy(card.Name.data(), name, std::min(std::strlen(name), card.Name.size() - 1));
    card.Height = height;
}

TEST(MainCtrlCardStatus, TheCardsPersonIsBuiltFromTheCardOrCleared)
{
    Fixture f;
    auto ctrl = f.make();
    // With no database, the person comes from the card's header. The name goes into the first name
    // and the height is copied. The weight of 70000 is not on the card, so it comes from the
    // controller.
    ctrl->Initialize(); // no database: every accepted card gets a person built from its header

    setCard(f.card, 1, "00042", "Ana Horvat", 168);
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    auto person = ctrl->GetCardPerson();
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->GetFirstName(), QStringLiteral("Ana Horvat"));
    EXPECT_EQ(person->GetHeight(), 168);
    EXPECT_EQ(person->GetWeight(), 70000);

    // A game from the menu is played for that person.
    ctrl->StartChase(false);
    // StartChase from the menu passes the same person object, not a copy built anew.
    EXPECT_EQ(f.games.last.person, person);

    struct Case {
        const char* name;
        std::uint8_t type;
        int error;
        int state;
        bool kept;
    };
    // Only CS_WRITE_OK keeps the person. A card of type 3, a removed card, or a report with a
    // device error all clear it. "write ok" uses type 0, which is accepted and therefore builds a
    // person first.
    for (const Case c : {Case{"write ok keeps a person", 0, CE_NONE, CS_WRITE_OK, true},
                         Case{"card of type 3", 3, CE_NONE, CS_CARD_IN_READER, false},
                         Case{"card removed", 1, CE_NONE, CS_NO_CARD, false},
                         Case{"reader gone", 1, CE_NO_DEVICE, CS_CARD_IN_READER, false}}) {
        SCOPED_TRACE(c.name);
        setCard(f.card, c.type, "00042", "Ana Horvat", 168);
        // Each case first re-accepts the card, so a person exists before the case's own report
        // decides whether it is kept.
        ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
        f.card.CardType = c.type;
        ctrl->OnCardStatus(c.error, c.state);
        EXPECT_EQ(ctrl->GetCardPerson() != nullptr, c.kept);
    }
}

// With a database, the code "12345" finds no row, so the person comes from the card. "12A45" is no
// number, and the report leaves the same person object in place instead of building one for "Eva".
TEST(MainCtrlCardStatus, ACardCodeThatIsNoNumberKeepsThePersonAsItWas)
{
    Fixture f;
    auto ctrl = f.make([&](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(f.dir.filePath("qel.s3db"));
    });
    ASSERT_TRUE(ctrl->Initialize());
    setCard(f.card, 0, "12345", "Ivo", 180);
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER); // not in the database: built from the card
    const auto person = ctrl->GetCardPerson();
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->GetFirstName(), QStringLiteral("Ivo"));
    setCard(f.card, 0, "12A45", "Eva", 150);
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    EXPECT_EQ(ctrl->GetCardPerson(), person);
}

TEST(ProgramGames, TheMenuAndTheCardCanStartChaseAndTennis)
{
    // The real games of the program, not FakeGames. Chase and Tennis must both be available from
    // the menu and from the card.
    const auto games = MakeProgramGames();
    struct Case {
        ShellGame game;
        bool available;
    };
    // Other games join as they are built; these two must stay.
    for (const Case& c : {Case{ShellGame::Chase, true}, Case{ShellGame::Tennis, true}}) {
        SCOPED_TRACE(int(c.game));
        EXPECT_EQ(games->Available(c.game), c.available);
    }
}

} // namespace

namespace {

// The exercise list with a scripted window: `inside` runs while it is shown.
class ScriptedListView final : public ExerciseListView {
public:
    // `inside` is held by reference to the fixture's member, so a test can set or clear it after
    // the fixture is built and still have it run when the list opens.
    ScriptedListView(Log& log, std::function<void(CQelExerciseListCtrl&)>& inside, CQelExerciseListCtrl& list)
        : m_log(log), m_inside(inside), m_list(list)
    {
    }
    void SetRowCount(int) override {}
    void SetCell(int, int, const QString&) override {}
    int SelectedRow() const override { return 0; }
    void ShowWritePicture() override {}
    void ShowError(const QString&) override {}
    // Each opening logs "list shown", which shown() counts. It runs the scripted action against
    // the real list controller and always closes with kCloseResult.
    int ShowModal() override
    {
        m_log.push_back("list shown");
        if (m_inside)
            m_inside(m_list);
        return CQelExerciseListCtrl::kCloseResult;
    }

private:
    Log& m_log;
    std::function<void(CQelExerciseListCtrl&)>& m_inside;
    CQelExerciseListCtrl& m_list;
};

// Keeps the commands the controller sends to the card thread, so the list test can check that a
// result write was requested.
class CommandLog final : public CardOperationControl {
public:
    void SetCommand(int command) override { commands.push_back(command); }
    std::vector<int> commands;
};

struct ListFixture : Fixture {
    ListFixture()
    {
        // Loads the real English language file into the TextCtrl instance, so the error and label
        // texts the tests compare come from that file.
        TextCtrl::GetInstance().Load(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
        environment.exerciseList.card = &card;
        environment.exerciseList.control = &control;
        environment.exerciseList.cardState = [] { return int(CS_CARD_IN_READER); };
        environment.exerciseList.cardError = [] { return int(CE_NONE); };
        environment.exerciseList.makeView = [this](CQelExerciseListCtrl& list) {
            return std::make_unique<ScriptedListView>(log, inside, list);
        };
        setCard(card, 1, "00042", "Ana Horvat", 168);
        Training chase;
        chase.Kind = EXERCISE_CHASE;
        // One chase exercise, so a read card has something to list. The no-exercises test clears
        // it to reach the error path.
        card.Exercises = {chase};
    }
    std::unique_ptr<CMainCtrl> makeAtMenu()
    {
        auto ctrl = make();
        ctrl->Initialize();
        ctrl->ShowPanel(1);
        // The log is cleared once the menu is up, so shown() and the label search see only what
        // the card reports cause.
        log.clear();
        return ctrl;
    }
    // The reports of a card put in: header, exercises, then the card in the reader.
    static void insertCard(CMainCtrl& ctrl)
    {
        ctrl.OnCardStatus(CE_NONE, CS_READING_HEADER);
        ctrl.OnCardStatus(CE_NONE, CS_EXERCISES_READ);
        ctrl.OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    }
    // The number of times the list window was opened.
    long shown() const { return std::count(log.begin(), log.end(), std::string("list shown")); }

    CommandLog control;
    std::function<void(CQelExerciseListCtrl&)> inside;
};

TEST(MainCtrlExerciseList, OpensAtTheMenuOnlyForExercisesReadFromTheCardInTheReader)
{
    struct Case {
        const char* name;
        bool menu;
        std::uint8_t type;
        std::vector<std::pair<int, int>> reports; // (error, state)
        long lists;
    };
    const std::pair<int, int> header{CE_NONE, CS_READING_HEADER}, exercises{CE_NONE, CS_EXERCISES_READ},
        inReader{CE_NONE, CS_CARD_IN_READER}, noCard{CE_NONE, CS_NO_CARD}, readFailed{CE_NONE, CS_READ_FAILED};
    // A list opens only at the menu, for a card with a person (type 3 has none), on a
    // card-in-reader report. Exercises must have been read after the latest header. A failed read
    // after the header with no success is refused, but a failure after a success keeps the list. A
    // new header or a pulled card forgets the old list. Each card-in-reader report opens the list
    // again: two reports in a row open it twice.
    const Case cases[] = {
        {"card read at the menu", true, 1, {header, exercises, inReader}, 1},
        {"card of type 0", true, 0, {header, exercises, inReader}, 1},
        {"card of type 3 has no person", true, 3, {header, exercises, inReader}, 0},
        {"splash still shown", false, 1, {header, exercises, inReader}, 0},
        {"header read, exercises not", true, 1, {header, inReader}, 0},
        {"exercise read failed after the header", true, 1, {header, readFailed, inReader}, 0},
        {"an old list, then this card's read failed", true, 1, {exercises, header, readFailed, inReader}, 0},
        // The card thread's read once more after a success fails at once and leaves the list as read.
        {"read, then the repeated read failed", true, 1, {header, exercises, readFailed, inReader}, 1},
        {"the card thread's whole sequence", true, 1,
         {header, {CE_NONE, CS_HEADER_READ}, {CE_NONE, CS_READING_EXERCISES}, exercises,
          {CE_NONE, CS_READING_EXERCISES}, readFailed, inReader}, 1},
        {"old card's list after a pull", true, 1, {header, exercises, inReader, noCard, inReader}, 1},
        {"new header forgets the old list", true, 1, {header, exercises, inReader, header, inReader}, 1},
        {"two reports of the same card", true, 1, {header, exercises, inReader, inReader}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f;
        f.card.CardType = c.type;
        auto ctrl = f.make();
        ctrl->Initialize();
        if (c.menu)
            ctrl->ShowPanel(1);
        for (const auto& [error, state] : c.reports)
            ctrl->OnCardStatus(error, state);
        EXPECT_EQ(f.shown(), c.lists);
        // Each opened list pauses the card thread once and resumes it once, so the counts equal
        // the number of lists.
        EXPECT_EQ(f.cardThread.suspends, c.lists);
        EXPECT_EQ(f.cardThread.resumes, c.lists);
    }
}

TEST(MainCtrlExerciseList, ACardWithoutExercisesGetsTheErrorWindowAndTheCardLabel)
{
    ListFixture f;
    f.card.Exercises.clear();
    auto ctrl = f.makeAtMenu();
    ListFixture::insertCard(*ctrl);
    const TextCtrl& text = TextCtrl::GetInstance();
    ASSERT_EQ(f.window.errors.size(), 1u);
    EXPECT_EQ(f.window.errors[0], text.GetText(QStringLiteral("MainMenuForm"), QStringLiteral("_NoExercisesError")));
    EXPECT_EQ(f.shown(), 0);
    EXPECT_NE(std::find(f.log.begin(), f.log.end(),
                        "card label " + text.GetText(QStringLiteral("MainMenuForm"), QStringLiteral("_NoExercisesInfo")).toStdString()),
              f.log.end());
    // The controller pauses and resumes the card thread once even though no list opens, while it
    // shows the error window and sets the label.
    EXPECT_EQ(f.cardThread.suspends, 1);
    EXPECT_EQ(f.cardThread.resumes, 1);
}

TEST(MainCtrlExerciseList, ACardPutInDuringAMenuGameOpensNoListOnTopOfIt)
{
    ListFixture f;
    auto ctrl = f.makeAtMenu();
    // The card reports arrive while the menu game runs. They must not open a list on top of the
    // game, but the exercises are still remembered as read.
    f.games.during = [&] { ListFixture::insertCard(*ctrl); };
    ctrl->StartChase(false);
    EXPECT_EQ(f.shown(), 0);
    // Back at the menu, the next report of the card opens it.
    f.games.during = nullptr;
    // Back at the menu a single card-in-reader report opens the list, with no new header or
    // exercise read.
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    EXPECT_EQ(f.shown(), 1);
}

TEST(MainCtrlExerciseList, GamesOfTheListRunFromTheCardAndAFailedWriteIsReported)
{
    struct Case {
        const char* name;
        bool result;
        int writeState;
        bool writeCommand;
        bool errorWindow;
    };
    // A write command is sent only when the game marked the exercise done with a result. An error
    // window appears only when the write the controller started ends in CS_WRITE_FAILED. Example:
    // without a result no command goes out, so a later CS_WRITE_FAILED shows nothing.
    for (const Case c : {Case{"result written", true, CS_WRITE_OK, true, false},
                         Case{"result write failed", true, CS_WRITE_FAILED, true, true},
                         Case{"no result, failure of another write", false, CS_WRITE_FAILED, false, false}}) {
        SCOPED_TRACE(c.name);
        ListFixture f;
        auto ctrl = f.makeAtMenu();
        f.games.during = [&] {
            EXPECT_TRUE(f.games.last.fromCard);
            if (c.result) {
                f.card.Exercises[0].Done = 1;
                f.card.Exercises[0].HasResult = 1;
            }
            // A report from inside the list's game opens no second list.
            ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
        };
        // The list starts its selected row, row 0, the chase exercise, as soon as it is shown.
        f.inside = [](CQelExerciseListCtrl& list) { list.StartSelected(); };
        ListFixture::insertCard(*ctrl);
        EXPECT_EQ(f.shown(), 1);
        EXPECT_EQ(f.games.runs, 1);
        // The game started from the list is a launch from the card, so the only pause is the one
        // the list took.
        EXPECT_EQ(f.cardThread.suspends, 1) << "the game from the list pauses nothing itself";
        EXPECT_EQ(f.control.commands, c.writeCommand ? std::vector<int>{CARD_CMD_WRITE_RESULTS} : std::vector<int>{});
        EXPECT_TRUE(f.window.errors.empty());
        f.inside = nullptr;
        ctrl->OnCardStatus(CE_NONE, CS_WRITING);
        ctrl->OnCardStatus(CE_NONE, c.writeState);
        ctrl->OnCardStatus(CE_NONE, CS_WRITE_FAILED); // a later failure is not the list's
        // The reader was there: the message says the card did not take the result, not "no card reader".
        const TextCtrl& texts = TextCtrl::GetInstance();
        // The expected text is the "result not written" one, which must differ from the generic
        // write-failure text, since the reader was present throughout.
        const QString failed = texts.GetText(QStringLiteral("ErrorFrm"), QStringLiteral("_Card_Result_Not_Written"));
        EXPECT_NE(failed, texts.GetText(QStringLiteral("ErrorFrm"), QStringLiteral("_Card_Write_Failed")));
        EXPECT_EQ(f.window.errors, c.errorWindow ? std::vector<QString>{failed} : std::vector<QString>{});
    }
}

} // namespace

namespace {

// The settings window, closed with scripted choices.
class ScriptedSettingsView final : public SettingsView {
public:
    void SetLanguages(const QStringList&, const QString&) override {}
    void SetChoices(const SettingsChoices&) override {}
    void SetDatabaseFiles(const QStringList& files, int) override { shownFiles = files; }
    // Returns the scripted result (1 unless a test changes it) and hands back `answer` as the
    // user's choices. shownFiles keeps the database file list the controller offered.
    int ShowModal() override { return result; }
    SettingsChoices Choices() const override { return answer; }
    void Translate() override {}

    int result = 1;
    SettingsChoices answer;
    QStringList shownFiles;
};

// A database file with the tables of the data manager, one group, one person and card 42 for that person.
void makeDatabaseFile(const QString& path, int personId, const std::string& key = {})
{
    auto db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
    // Any key is given before the file is opened, so the file is written under that key. The
    // person-card tests then read it only through the same key.
    if (!key.empty())
        db->SetKey(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
    ASSERT_TRUE(db->Open(path.toUtf8().constData()));
    // Building the data manager on the opened file gives it the manager's tables. Card 42 is then
    // tied to personId, so GetCardPerson()->GetID() tells which file a card was looked up in.
    CQelBDataManager manager(std::move(db));
    const std::string sql = "INSERT INTO Groups (ID, Name) VALUES (1, 'G');"
                            "INSERT INTO Persons (ID, LastName, FirstName, GroupID, Height) VALUES ("
        + std::to_string(personId) + ", 'P', 'Card Holder', 1, 170);"
                                     "INSERT INTO Cards (ID, PersonID, WelcomeName) VALUES (42, "
        + std::to_string(personId) + ", 'Card Holder');";
    ASSERT_EQ(sqlite3_exec(manager.GetDatabase()->GetHandle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(MainCtrlSettings, AfterADatabaseSwitchTheCardFindsItsPersonInTheNewFileOnly)
{
    Fixture f;
    const QString oldFile = f.dir.filePath("old.s3db");
    const QString newFile = f.dir.filePath("new.s3db");
    makeDatabaseFile(oldFile, 10);
    makeDatabaseFile(newFile, 20);
    auto ctrl = f.make([&](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(oldFile);
    });
    ASSERT_TRUE(ctrl->Initialize());
    setCard(f.card, 1, "00042", "Card Holder", 170);
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    ASSERT_NE(ctrl->GetCardPerson(), nullptr);
    // Card 42 in old.s3db belongs to person 10, and in new.s3db to person 20, so the ID shows
    // which file answered.
    EXPECT_EQ(ctrl->GetCardPerson()->GetID(), 10);

    ScriptedSettingsView* view = nullptr;
    f.window.makeSettings = [&] {
        auto v = std::make_unique<ScriptedSettingsView>();
        v->answer = {"", "", false, true, true, true, newFile, 1};
        view = v.get();
        return v;
    };
    ctrl->ShowSettings();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownFiles, QStringList{oldFile}); // the open file first
    // Switching frees the old data manager, so no lookup can come from its cache. The card's
    // person is then looked up again in the new file as 20.
    EXPECT_TRUE(f.database.managerDestroyed);          // the old data manager went with its cache
    ASSERT_NE(ctrl->GetCardPerson(), nullptr);
    EXPECT_EQ(ctrl->GetCardPerson()->GetID(), 20);
    EXPECT_EQ(ctrl->GetSettingsCtrl()->GetDataManager(), ctrl->GetDataManager());
    EXPECT_EQ(f.settings.GetDatabasePath(), newFile);
    EXPECT_EQ(f.cardThread.suspends, f.cardThread.resumes);
    EXPECT_TRUE(f.messages.messages.empty());

    // The next opening shows the new file as the open one.
    ctrl->ShowSettings();
    // The same view object is reused by the second ShowSettings call; its list now holds the new
    // file.
    EXPECT_EQ(view->shownFiles, QStringList{newFile});
}

TEST(MainCtrlSettings, AFileEncipheredWithTheRecordsKeyIsChosenWithoutAPrompt)
{
    Fixture f;
    // The key is written hex-encoded into db.key in the settings folder, where the controller
    // reads the record's key.
    const std::string key = "0123456789ABCDEF";
    QFile keyFile(f.dir.filePath("db.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(QByteArray(key.data(), qsizetype(key.size())).toHex());
    keyFile.close();
    const QString oldFile = f.dir.filePath("old.s3db");
    const QString keyed = f.dir.filePath("keyed.s3db");
    makeDatabaseFile(oldFile, 10);
    makeDatabaseFile(keyed, 20, key);
    auto ctrl = f.make([&](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(oldFile);
    });
    ASSERT_TRUE(ctrl->Initialize());
    ASSERT_EQ(f.settings.GetEncryption(), 0);
    f.window.makeSettings = [&] {
        auto v = std::make_unique<ScriptedSettingsView>();
        v->answer = {"", "", false, true, true, true, keyed, 1};
        return v;
    };
    ctrl->ShowSettings();
    // The file opens under the record's key, so no password is asked for. Mode 1 is stored and
    // written to Settings.ini at once, not only at teardown.
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "password"), 0);
    EXPECT_EQ(f.settings.GetEncryption(), 1);
    EXPECT_EQ(f.settings.GetDatabasePath(), keyed);
    EXPECT_EQ(port::IniFile(f.dir.filePath("Settings.ini")).readString("Database", "Encryption", ""), "1");
    setCard(f.card, 1, "00042", "Card Holder", 170);
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    ASSERT_NE(ctrl->GetCardPerson(), nullptr);
    EXPECT_EQ(ctrl->GetCardPerson()->GetID(), 20); // read through the key
}

// A file chosen in the settings window that is no database: one that begins with the plain file header is a
// damaged plain file, named as such without a key tried or a password asked for; any other may be enciphered,
// so the keys are tried. Either way the open file stays in use, with its stored mode and path.
TEST(MainCtrlSettings, AChosenFileThatIsNoDatabaseTable)
{
    const QString damaged = QStringLiteral("The database file is damaged and cannot be read.");
    const QString wrong = QStringLiteral("Wrong password!");
    // The 16-byte header string of an SQLite file, including its terminating zero byte, followed
    // by 3000 bytes of a repeating pattern that form no valid database.
    QByteArray garbage("SQLite format 3", 16);
    for (int i = 0; i < 3000; ++i)
        garbage += char(i * 7 + 3);
    const struct {
        const char* name;
        QByteArray bytes; // empty: a plain database with page-size field 3
        int prompts;
        QString reason; // after the path and a line feed; "Wrong password!" alone
    } cases[] = {
        {"a plain file with page-size field 3", {}, 0, damaged},
        {"the plain header followed by garbage", garbage, 0, damaged},
        {"a text file", QByteArray("Persons and groups\r\n").repeated(40), 1, wrong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.window.password = QStringLiteral("s\u00e9same");
        QFile keyFile(f.dir.filePath("db.key"));
        ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(QByteArray("0123456789ABCDEF").toHex());
        keyFile.close();
        const QString oldFile = f.dir.filePath("old.s3db");
        const QString chosen = f.dir.filePath("chosen.s3db");
        makeDatabaseFile(oldFile, 10);
        if (c.bytes.isEmpty()) {
            makeDatabaseFile(chosen, 20);
            // Bytes 16 and 17 of an SQLite header hold the page size. The value 3 is not a valid
            // page size, so the file keeps the plain header but cannot be read.
            dbtest::writeAt(chosen.toStdString(), 16, {0x00, 0x03});
        } else {
            QFile file(chosen);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        }
        const std::vector<unsigned char> before = dbtest::readFile(chosen.toStdString());
        auto ctrl = f.make([&](CQelSettings& s) {
            s.SetDatabaseConnection(true);
            s.SetDatabasePath(oldFile);
            s.SetEncryption(0);
        });
        ASSERT_TRUE(ctrl->Initialize());
        f.window.makeSettings = [&] {
            auto v = std::make_unique<ScriptedSettingsView>();
            v->answer = {"", "", false, true, true, true, chosen, 1};
            return v;
        };
        ctrl->ShowSettings();
        EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "password"), c.prompts);
        // The reason follows the chosen path and a line feed; "Wrong password!" stands alone. The
        // text file is the only case that reaches a prompt, because its bytes lack the plain
        // header.
        EXPECT_EQ(f.messages.texts(), std::vector<QString>{c.reason == wrong ? wrong : chosen + QLatin1Char('\n') + c.reason});
        EXPECT_EQ(f.settings.GetEncryption(), 0);
        EXPECT_EQ(f.settings.GetDatabasePath(), oldFile);
        EXPECT_FALSE(f.database.managerDestroyed);
        // Probing must not write to the chosen file, whatever its kind.
        EXPECT_EQ(dbtest::readFile(chosen.toStdString()), before) << "the chosen file is left as it was";
        setCard(f.card, 1, "00042", "Card Holder", 170);
        ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
        ASSERT_NE(ctrl->GetCardPerson(), nullptr);
        // The card is still found in old.s3db as person 10, so the open file stayed in use.
        EXPECT_EQ(ctrl->GetCardPerson()->GetID(), 10);
    }
}

// The settings keep 8-bit Windows strings, so a file name with a letter such as "ü" must reach the data
// store as that letter: at start-up and in the settings window's switch the named file is opened, and no
// other file (an empty database under a garbled name) is created beside it.
TEST(MainCtrlSettings, FileNamesWithLettersBeyondAsciiOpenTheNamedFile)
{
    Fixture f;
    const QString first = f.dir.filePath(QStringLiteral("Praxis M\u00fcller.s3db"));
    const QString second = f.dir.filePath(QStringLiteral("\u00dcbungen \u00e4\u00e9.s3db"));
    makeDatabaseFile(first, 10);
    makeDatabaseFile(second, 20);
    auto ctrl = f.make([&](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(first);
    });
    ASSERT_TRUE(ctrl->Initialize());
    setCard(f.card, 1, "00042", "Card Holder", 170);
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    ASSERT_NE(ctrl->GetCardPerson(), nullptr);
    EXPECT_EQ(ctrl->GetCardPerson()->GetID(), 10);
    EXPECT_EQ(ctrl->GetSettingsCtrl()->CurrentDatabaseFiles(), QStringList{first});

    f.window.makeSettings = [&] {
        auto v = std::make_unique<ScriptedSettingsView>();
        v->answer = {"", "", false, true, true, true, second, 1};
        return v;
    };
    ctrl->ShowSettings();
    ASSERT_NE(ctrl->GetCardPerson(), nullptr);
    EXPECT_EQ(ctrl->GetCardPerson()->GetID(), 20);
    EXPECT_EQ(f.settings.GetDatabasePath(), second);
    EXPECT_EQ(ctrl->GetSettingsCtrl()->CurrentDatabaseFiles(), QStringList{second});
    // The folder holds exactly the two named files, sorted by name. A third file under a changed
    // name would show up here.
    EXPECT_EQ(QDir(f.dir.path()).entryList({"*.s3db"}, QDir::Files, QDir::Name).join(" | ").toStdString(),
              (QFileInfo(first).fileName() + " | " + QFileInfo(second).fileName()).toStdString());
    EXPECT_TRUE(f.messages.messages.empty());
}

// A found file whose name has a letter outside the settings file's 8-bit names ("Č") cannot be stored: the
// switch is refused with the location message, instead of creating and using an empty database under the
// garbled name ("?arobno.s3db").
TEST(MainCtrlSettings, AFoundFileWhoseNameTheSettingsCannotHoldIsNotSwitchedTo)
{
    Fixture f;
    const QString oldFile = f.dir.filePath("old.s3db");
    const QString found = f.dir.filePath(QStringLiteral("\u010carobno.s3db"));
    makeDatabaseFile(oldFile, 10);
    makeDatabaseFile(found, 20);
    auto ctrl = f.make([&](CQelSettings& s) {
        s.SetDatabaseConnection(true);
        s.SetDatabasePath(oldFile);
    });
    ASSERT_TRUE(ctrl->Initialize());
    f.window.makeSettings = [&] {
        auto v = std::make_unique<ScriptedSettingsView>();
        v->answer = {"", "", false, true, true, true, found, 1};
        return v;
    };
    ctrl->ShowSettings();
    // The found file is left alone and no other .s3db is created. The old database stays open, and
    // Settings.ini still names old.s3db.
    EXPECT_EQ(QDir(f.dir.path()).entryList({"*.s3db"}, QDir::Files, QDir::Name).join(" | ").toStdString(),
              ("old.s3db | " + QFileInfo(found).fileName()).toStdString());
    EXPECT_FALSE(f.database.managerDestroyed);
    EXPECT_EQ(f.settings.GetDatabasePath(), oldFile);
    EXPECT_EQ(port::IniFile(f.dir.filePath("Settings.ini")).readString("Database", "Optional Path", ""), oldFile);
    EXPECT_EQ(f.messages.texts(), std::vector<QString>{"Cannot initialize the database from this location!"});
    setCard(f.card, 1, "00042", "Card Holder", 170);
    ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
    ASSERT_NE(ctrl->GetCardPerson(), nullptr);
    EXPECT_EQ(ctrl->GetCardPerson()->GetID(), 10);
}

} // namespace

namespace {

// Start-up probing over real files: which prompts appear, what is shown, the mode stored and whether
// Settings.ini is written. Only pages that do not read under a key lead to the next key; a damaged, locked or
// unreachable file is named with its reason, asks for nothing and leaves the stored mode alone. A file that
// begins with the plain file header is plain, so one that is no database is damaged; any other file that is no
// database may be enciphered, and the keys are tried. A prompt not confirmed and a file that could not be
// opened leave the stored mode alone too.
TEST(MainCtrlStartUpProbe, FilesOfEveryKindTable)
{
    const std::string recordKey = "0123456789ABCDEF";
    enum class File { Plain, RecordKey, Password, DamagedPlain, DamagedRecordKey, DamagedPassword, New, NoFolder, AFolder, Locked,
                      PageSize3, HeaderThenGarbage, Text };
    const QString wrong = QStringLiteral("Wrong password!");
    const QString damaged = QStringLiteral("The database file is damaged and cannot be read.");
    const QString locked = QStringLiteral("The database file is locked by another program. Try again later.");
    const QString noFolder = QStringLiteral("The folder of the database file cannot be found.");
    const QString notValid = QStringLiteral("is not valid path for Vodovud Adidoviv!");
    struct Case {
        const char* name;
        File file;
        int storedBefore;
        std::optional<QString> typed; // the prompt's answer; empty: not confirmed
        int prompts;
        QString reason;               // the message after the path and a line feed; "Wrong password!" alone
        int storedAfter;
        bool opened;
        int failOpen = 0; // the open of the probe that fails (counting from 1); 0 none
    };
    // Example "a password": the plain open and the record's key both fail, one prompt is answered
    // "sésame", the file opens, and mode 2 replaces 0. The change is then written to Settings.ini.
    // With the prompt cancelled, the stored mode stays. Example: mode 0 stays 0, and the message
    // is "Wrong password!" alone.
    const Case cases[] = {
        {"plain, mode as stored", File::Plain, 0, {}, 0, {}, 0, true},
        {"plain, mode 2 stored", File::Plain, 2, {}, 0, {}, 0, true},
        {"the record's key", File::RecordKey, 0, {}, 0, {}, 1, true},
        {"the record's key, mode 1 stored", File::RecordKey, 1, {}, 0, {}, 1, true},
        {"a password", File::Password, 0, QStringLiteral("s\u00e9same"), 1, {}, 2, true},
        {"a wrong password", File::Password, 0, QStringLiteral("nope"), 1, wrong, 2, false},
        {"the prompt cancelled", File::Password, 2, std::nullopt, 1, wrong, 2, false},
        {"the prompt cancelled, mode 0 stored", File::Password, 0, std::nullopt, 1, wrong, 0, false},
        {"the prompt cancelled, mode 1 stored", File::Password, 1, std::nullopt, 1, wrong, 1, false},
        {"the reopen with the record's key fails", File::Password, 0, {}, 0, wrong, 0, false, 2},
        {"the reopen with the password fails", File::Password, 1, QStringLiteral("s\u00e9same"), 1, wrong, 1, false, 3},
        {"a plain file with page-size field 3", File::PageSize3, 2, QStringLiteral("s\u00e9same"), 0, damaged, 2, false},
        {"a plain file with page-size field 3, mode 0 stored", File::PageSize3, 0, {}, 0, damaged, 0, false},
        {"the plain header followed by garbage", File::HeaderThenGarbage, 1, QStringLiteral("s\u00e9same"), 0, damaged, 1, false},
        {"a text file: the keys are tried", File::Text, 0, QStringLiteral("s\u00e9same"), 1, wrong, 2, false},
        {"a text file, the prompt cancelled", File::Text, 1, std::nullopt, 1, wrong, 1, false},
        {"a plain file cut short", File::DamagedPlain, 2, {}, 0, damaged, 2, false},
        {"a plain file cut short, mode 0 stored", File::DamagedPlain, 0, {}, 0, damaged, 0, false},
        {"a file of the record's key cut short", File::DamagedRecordKey, 0, {}, 0, damaged, 0, false},
        {"a password file cut short", File::DamagedPassword, 1, QStringLiteral("s\u00e9same"), 1, damaged, 1, false},
        {"no file yet: a new plain one", File::New, 0, {}, 0, {}, 0, true},
        {"no folder", File::NoFolder, 1, {}, 0, noFolder, 1, false},
        {"a folder in place of the file", File::AFolder, 2, {}, 0, notValid, 2, false},
        {"locked by another program", File::Locked, 2, {}, 0, locked, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A busy limit of 5 with the manual clock lets the locked case give up after its retries
        // without waiting in real time.
        f.database.busyLimit = 5;
        f.database.clock = &f.clock;
        f.window.password = c.typed;
        QFile keyFile(f.dir.filePath("db.key"));
        ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(QByteArray(recordKey.data(), qsizetype(recordKey.size())).toHex());
        keyFile.close();

        const QString path = c.file == File::NoFolder ? f.dir.filePath("gone/qel.s3db") : f.dir.filePath("qel.s3db");
        // The password file is keyed with the 8-bit Windows form of "sésame". The typed QString
        // only opens it if the controller converts the answer the same way.
        const std::string password = port::toCp1252(QStringLiteral("s\u00e9same"));
        const auto writeBytes = [&](const QByteArray& bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
        };
        switch (c.file) {
        case File::Plain:
        case File::DamagedPlain:
        case File::Locked: makeDatabaseFile(path, 10); break;
        case File::RecordKey:
        case File::DamagedRecordKey: makeDatabaseFile(path, 10, recordKey); break;
        case File::Password:
        case File::DamagedPassword: makeDatabaseFile(path, 10, password); break;
        case File::PageSize3:
            makeDatabaseFile(path, 10);
            dbtest::writeAt(path.toStdString(), 16, {0x00, 0x03});
            break;
        case File::HeaderThenGarbage: {
            QByteArray bytes("SQLite format 3", 16);
            for (int i = 0; i < 3000; ++i)
                bytes += char(i * 7 + 3);
            writeBytes(bytes);
            break;
        }
        case File::Text:
            writeBytes(QByteArray("Persons and groups\r\n").repeated(40));
            break;
        case File::AFolder: ASSERT_TRUE(QDir(f.dir.path()).mkdir("qel.s3db")); break;
        case File::New:
        case File::NoFolder: break;
        }
        const bool cut = c.file == File::DamagedPlain || c.file == File::DamagedRecordKey || c.file == File::DamagedPassword;
        if (cut) {
            // Cutting the file to 1500 bytes leaves a header but drops the later pages, so the
            // file is damaged under any key.
            ASSERT_TRUE(QFile::resize(path, 1500));
        }
        const bool aFile = QFileInfo(path).isFile();
        const std::vector<unsigned char> before = aFile ? dbtest::readFile(path.toStdString()) : std::vector<unsigned char>{};
        std::unique_ptr<dbtest::RawConnection> holder;
        if (c.file == File::Locked) {
            // A second connection holds an exclusive transaction, so the controller's open meets a
            // busy file. It must report it as locked instead of damaged.
            holder = std::make_unique<dbtest::RawConnection>(path.toStdString(), nullptr, 0);
            ASSERT_EQ(holder->exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
        }
        // The fake's folder answer follows the real filesystem, so only the NoFolder case reports
        // a missing folder.
        f.database.folderExists = QFileInfo(path).absoluteDir().exists();
        f.database.failOpen = c.failOpen;

        auto ctrl = f.make([&](CQelSettings& s) {
            s.SetDatabaseConnection(true);
            s.SetDatabasePath(path);
            s.SetEncryption(c.storedBefore);
        });
        EXPECT_EQ(ctrl->Initialize(), c.opened);
        EXPECT_EQ(ctrl->GetDataManager() != nullptr, c.opened);
        EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "password"), c.prompts);
        // The first "progress" entry is the database step, since it comes before the platform
        // step.
        const auto progress = std::find_if(f.log.begin(), f.log.end(), [](const std::string& l) { return l.rfind("progress", 0) == 0; });
        ASSERT_NE(progress, f.log.end());
        EXPECT_EQ(*progress, c.opened ? "progress ok" : "progress failed"); // the splash's database line
        std::vector<QString> shown;
        if (!c.reason.isEmpty())
            shown.push_back(c.reason == wrong ? wrong : path + QLatin1Char('\n') + c.reason);
        EXPECT_EQ(f.messages.texts(), shown);
        for (const auto& m : f.messages.messages)
            EXPECT_EQ(m.icon, port::MessageIcon::Error);
        EXPECT_EQ(f.settings.GetEncryption(), c.storedAfter);
        EXPECT_EQ(f.settings.GetDatabasePath(), path);
        // Settings.ini is written at start-up only for a changed mode (the teardown saves the settings as well).
        const bool written = c.storedAfter != c.storedBefore;
        EXPECT_EQ(QFile::exists(f.dir.filePath("Settings.ini")), written);
        if (written) {
            EXPECT_EQ(port::IniFile(f.dir.filePath("Settings.ini")).readString("Database", "Encryption", ""),
                      QString::number(c.storedAfter));
        }
        if (cut) {
            EXPECT_EQ(QFileInfo(path).size(), 1500) << "a damaged file is left as it was";
        }
        // A file that was not taken must keep every byte, including a damaged or locked one.
        if (aFile && !c.opened) {
            EXPECT_EQ(dbtest::readFile(path.toStdString()), before) << "a file not taken is left as it was";
        }
        if (c.opened) {
            setCard(f.card, 1, "00042", "Card Holder", 170);
            ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
            ASSERT_NE(ctrl->GetCardPerson(), nullptr);
            // The file's rows are read; a new file has none, and the person is built from the card (no row).
            EXPECT_EQ(ctrl->GetCardPerson()->GetID(), c.file == File::New ? -1 : 10);
        }
    }
}

// Without a database at start-up the search's list holds only found files: choosing its first entry switches
// to it like any other (with a database open, entry 0 is that file and is not reopened).
TEST(MainCtrlSettings, WithoutADatabaseTheFirstFoundFileIsSwitchedTo)
{
    for (int chosen : {0, 1}) {
        SCOPED_TRACE(chosen);
        Fixture f;
        const QString files[] = {f.dir.filePath("first.s3db"), f.dir.filePath("second.s3db")};
        makeDatabaseFile(files[0], 10);
        makeDatabaseFile(files[1], 20);
        // No database at start-up, so Initialize answers false and the settings controller has no
        // open file at entry 0.
        auto ctrl = f.make([](CQelSettings& s) { s.SetDatabaseConnection(false); });
        EXPECT_FALSE(ctrl->Initialize());
        f.window.makeSettings = [&] {
            auto v = std::make_unique<ScriptedSettingsView>();
            // The last value is the chosen entry's index. Index 0 is a found file here, so it must
            // be switched to and opened like entry 1.
            v->answer = {"", "", false, true, true, true, files[chosen], chosen}; // ticked, after a search
            return v;
        };
        ctrl->ShowSettings();
        ASSERT_NE(ctrl->GetDataManager(), nullptr);
        EXPECT_EQ(ctrl->GetSettingsCtrl()->GetDataManager(), ctrl->GetDataManager());
        EXPECT_EQ(ctrl->GetSettingsCtrl()->CurrentDatabaseFiles(), QStringList{files[chosen]});
        EXPECT_EQ(f.settings.GetDatabasePath(), files[chosen]);
        EXPECT_TRUE(f.settings.GetDatabaseConnection());
        setCard(f.card, 1, "00042", "Card Holder", 170);
        ctrl->OnCardStatus(CE_NONE, CS_CARD_IN_READER);
        ASSERT_NE(ctrl->GetCardPerson(), nullptr);
        // First.s3db holds person 10 and second.s3db person 20, so the ID shows that the chosen
        // file was the one opened.
        EXPECT_EQ(ctrl->GetCardPerson()->GetID(), chosen == 0 ? 10 : 20);
        EXPECT_TRUE(f.messages.messages.empty());
    }
}

} // namespace
