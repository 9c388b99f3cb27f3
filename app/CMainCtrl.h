#pragma once
// The application controller: owns the shell's long-lived parts (settings controller, data manager,
// sound thread, splash and menu panels, the card's person), runs the start-up work, launches the games
// and the weight measurement, and tears everything down in order. Main thread only.
#include "app/ShellServices.h"
#include "app/ShellViews.h"
#include "card/CQelExerciseListCtrl.h"
#include "card/ExerciseLauncher.h"
#include "services/CQelSettingsCtrl.h"

#include <QString>

#include <functional>
#include <memory>

class Card;
class CQelSettings;
namespace port {
class Clock;
class MessageSink;
} // namespace port

// What the controller is wired to. Null services take the program's implementations.
struct ShellEnvironment {
    ShellPlatform* platform = nullptr;
    ShellCard* card = nullptr;
    ShellDatabase* database = nullptr;
    ShellGames* games = nullptr;
    // The sound thread of the start-up work; empty: the program's thread over "Sounds".
    std::function<std::unique_ptr<BeepThread>(CQelSettings&)> makeSoundThread;
    port::Clock* clock = nullptr;            // null: the system clock
    port::MessageSink* messages = nullptr;   // null: the process-wide sink
    CQelSettingsCtrl::Options settingsOptions;
    CQelSettings* settings = nullptr;        // null: the process-wide record
    const Card* cardRecord = nullptr;        // null: the card record the card thread fills (CardData)
    QString languageFolder = QStringLiteral("Languages");
    // The exercise list's card record, card control and window; null entries take the program's own.
    ExerciseListEnvironment exerciseList;
};

class CMainCtrl final : public SplashHost, public MenuHost, public ExerciseLauncher, public SettingsDatabaseHost {
public:
    static constexpr const char* kSettingsFile = "Settings.ini";
    static constexpr const char* kConnectionName = "Qel Database v.3.0";
    static constexpr const char* kDefaultDatabasePath = "C:\\Program Files\\Common Files\\QelDB30\\qel.s3db";
    static constexpr const char* kMenuWindow = "MainMenuForm";
    static constexpr int kQuitPauseMs = 100;

    // Reads the settings file and loads the language file (a TextCtrlError leaves the constructor).
    CMainCtrl(ShellWindow& owner, ShellEnvironment environment = {});
    ~CMainCtrl() override;
    CMainCtrl(const CMainCtrl&) = delete;
    CMainCtrl& operator=(const CMainCtrl&) = delete;

    // SplashHost
    bool Initialize() override;
    void ShowPanel(int panel) override;
    // The settings window, modal, with the card thread paused; the splash is translated again after a save.
    void ShowSettings() override;
    void PlayClick() override;

    // SettingsDatabaseHost: the settings window's database switch.
    std::unique_ptr<SettingsDatabaseFile> CreateDatabaseFile() override;
    QString OpenDatabasePath() override;
    bool AdoptDatabase(std::unique_ptr<SettingsDatabaseFile> file) override;
    std::optional<QString> AskPassword() override;

    // MenuHost
    void StartMaze(bool fromCard) override { StartGame(ShellGame::Maze, fromCard); }
    void StartChase(bool fromCard) override { StartGame(ShellGame::Chase, fromCard); }
    void StartStatic(bool fromCard) override { StartGame(ShellGame::Static, fromCard); }
    void StartTennis(bool fromCard) override { StartGame(ShellGame::Tennis, fromCard); }
    void StartStepper(bool fromCard) override { StartGame(ShellGame::Stepper, fromCard); }
    void StartWeight(bool fromCard) override { StartGame(ShellGame::Weight, fromCard); }
    // Waits until no sound plays, pauses 100 ms and ends the message loop.
    void Quit() override;

    bool CheckPlatform();
    bool OpenDatabaseAtStart();
    bool CheckDatabaseFolder(const QString& path);

    // A card report (the main window's WM_CARD_STATUS): the splash's card-reader line, the card's person
    // and the card sound.
    void OnCardStatus(int error, int state);
    // The card's exercise list, modal, with the card thread paused; a card without exercises gets the
    // error window and the menu's card label instead.
    void ShowExerciseList();
    // The string-table text of a card report: the error's when there is one, else the state's.
    static QString CardStatusText(int error, int state);

    // State, for the windows and tests.
    bool IsPlatformOk() const { return m_platformOk; }
    CQelBDataManager* GetDataManager() const { return m_dataManager.get(); }
    CQelBSettingsCtrl* GetSettingsCtrl() const { return m_settingsCtrl.get(); }
    BeepThread* GetBeepThread() const { return m_beepThread.get(); }
    SplashView* GetSplash() const { return m_splash.get(); }
    MenuView* GetMenu() const { return m_menu.get(); }
    std::shared_ptr<const CQelPerson> GetCardPerson() const { return m_cardPerson; }
    CQelSettings& Settings() const { return *m_settings; }

private:
    void StartGame(ShellGame game, bool fromCard);
    void UpdateCardPerson(const QString& text);
    void ReportError(const QString& text);
    void TrackCardSession(const QString& text);

    ShellWindow& m_mainForm;
    std::unique_ptr<SplashView> m_splash;
    std::unique_ptr<MenuView> m_menu;
    void* m_currentPanel = nullptr; // the panel shown last; borrowed
    std::unique_ptr<CQelBDataManager> m_dataManager;
    QString m_databasePath; // the settings' path string of the data manager's file
    QString m_lastCardText; // the last card report, to find the card's person again in a new database
    std::unique_ptr<CQelBSettingsCtrl> m_settingsCtrl;
    std::shared_ptr<const CQelPerson> m_cardPerson;
    bool m_platformOk = false;
    // The card session as the exercise list needs it.
    bool m_launcherRunning = false;   // a game or the weight measurement runs: no list on top of it
    bool m_exercisesRead = false;     // the card now in the reader had its exercises read
    bool m_resultsWritePending = false; // the list closed with results; the card thread is writing them
    std::unique_ptr<BeepThread> m_beepThread;

    CQelSettings* m_settings;
    const Card* m_cardRecord;
    port::Clock* m_clock;
    port::MessageSink* m_messages;
    std::function<std::unique_ptr<BeepThread>(CQelSettings&)> m_makeSoundThread;
    ExerciseListEnvironment m_exerciseListEnvironment;
    std::unique_ptr<ShellPlatform> m_ownPlatform;
    std::unique_ptr<ShellCard> m_ownCard;
    std::unique_ptr<ShellDatabase> m_ownDatabase;
    std::unique_ptr<ShellGames> m_ownGames;
    ShellPlatform* m_platform;
    ShellCard* m_card;
    ShellDatabase* m_database;
    ShellGames* m_games;
};
