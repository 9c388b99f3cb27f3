#pragma once
// The base of every game controller: platform bring-up and the timed measurement that keeps the balance
// cross moving, the 30 ms scan loop that turns the newest sample set into a centre of pressure and feeds
// it to the game at a limited rate, the end of a game (result record, card update, result window) and the
// statistics and top-10 rows of the game window.
//
// A game derives from it, implements the seven virtual operations, owns its window (a TrainerView) and
// calls EndGame when its own clock says the game is over. Everything runs on the main thread.
#include "training/GameStatistics.h"
#include "training/ResultText.h"
#include "training/TopListSource.h"
#include "training/TrainerDialogs.h"
#include "training/TrainerPlatform.h"
#include "training/TrainerView.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace port {
class Clock;
class MessageSink;
class Timer;
class TimerFactory;
} // namespace port

class BeepThread;
class CQelBDataManager;
class CQelBSettingsCtrl;
class CQelPerson;
class CQelSettings;
class CQelTraining;
struct Training;

// What a controller is wired to besides the shell's arguments. Null members take the program's
// defaults (Qt timers, system clock, process-wide message sink, the program's command line).
struct TrainerEnvironment {
    TrainerPlatform* platform = nullptr;  // required
    TrainerDialogs* dialogs = nullptr;    // required
    CardStatusSource* card = nullptr;     // null: no card reader (a card game cannot mark its exercise)
    TopListSource* topList = nullptr;     // null: the data manager's query (none without a data manager)
    port::TimerFactory* timers = nullptr;
    port::Clock* clock = nullptr;
    port::MessageSink* messages = nullptr;
    std::optional<QStringList> arguments; // program name first, then the switches
};

// The failure a stage of the scan loop reports (its text follows the stage's message).
class ScanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Truncates toward zero; throws ScanError for a value that is not finite or does not fit 32 bits.
int TruncateToInt(double value);

// The rate gate of the scan loop: two stamps of measurement time (start of the second of the last
// counter reset and of the last game step). The program shares one pair among all controllers.
struct FrameGate {
    std::uint32_t rateSecond = 0;
    std::uint32_t stepSecond = 0;

    // Stage 3: true when a new second began (the caller shows and resets its counter).
    bool NewSecond(std::uint32_t elapsedMs);
    // Stage 4: true when a game step may be made now, given the steps made in this second.
    bool StepDue(std::uint32_t elapsedMs, int limit, int framesThisSecond);

    static FrameGate& Shared();
};

class CQelBBaseTrainerCtrl {
public:
    static constexpr int kScanIntervalMs = 30;
    static constexpr int kDefaultDurationS = 120;
    static constexpr int kDefaultMaxFps = 25;
    static constexpr int kUnlimitedFps = 999;
    static constexpr int kResultPauseMs = 500;
    static constexpr float kMinTotalForce = 10.0f;
    static constexpr const char* kErrorWindow = "ErrorFrm";
    static constexpr const char* kBaseSection = "BaseTrainerForm";

    // fromCard == 1: a game started from the card's exercise list.
    CQelBBaseTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                         CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t fromCard,
                         const TrainerEnvironment& environment);
    // Stops the measurement and writes the five statistics sections of the settings file (once more: each
    // game that ended with a result has written them already).
    virtual ~CQelBBaseTrainerCtrl();
    CQelBBaseTrainerCtrl(const CQelBBaseTrainerCtrl&) = delete;
    CQelBBaseTrainerCtrl& operator=(const CQelBBaseTrainerCtrl&) = delete;

    // Makes the platform ready and runs the game window modally; false when the platform failed.
    bool Prepare(CQelTraining* training);
    bool Run();
    bool IsCompleted() const { return m_completed; }

    // Platform.
    bool ConnectPlatform(bool configure, bool zero, bool unused, bool start);
    bool ConfigurePlatform();
    bool StartMeasurement();
    void StopMeasurement();
    void Stop() { StopMeasurement(); }
    void StartOrReconnect();
    void OnMeasurementFinished();

    // End of a game, in the order every game runs it: stop, continuous off, end sound, the game counted
    // in the overall statistics of the settings record (FinishedGameStatistics) and the five statistics
    // sections saved to the settings file, Finish, statistics shown with the game's arguments, the
    // window's ResetGame, measurement restarted. A failed save shows its message; the rest still runs.
    void EndGame(const QString& type, const QString& speed, const QString& duration, const QString& size,
                 const QString& format);
    bool Finish();

    void SetRunning(bool running) { m_running = running; }
    void SetContinuous(bool continuous) { m_continuous = continuous; }
    void SetDuration(int seconds) { m_duration = seconds; }
    void SetMaxFps(int stepsPerSecond) { m_maxFps = stepsPerSecond; }
    BeepThread* GetBeepThread() const { return m_beepThread; }

    // Scan loop.
    void OnScanTimer();
    // Centre of pressure (mm) and total force (N) of one sample set; x = y = 0 unless the total exceeds
    // 10 N. Sensors beyond the count (or beyond four) are ignored.
    static void CalculateCoordinates(const RawSampleSet& raw, std::int8_t sensorCount, const SensorLayout& sensors,
                                     float& x, float& y, float& total);
    void CalculateCoordinates(const RawSampleSet& raw, std::int8_t sensorCount, float& x, float& y, float& total) const;

    // Statistics and top-10 list.
    bool ShowStatistics(QString type, QString speed, QString duration, QString size, QString format);
    void ClearTopList();
    CQelTraining* GetFirstTraining();
    CQelTraining* GetNextTraining();

    // The header caption: the translated game name, then " - " and the person's first and last name
    // when there is a person.
    QString GameTitle(const QString& gameName) const;
    // A copy of the card's current exercise, taken under the card lock; none when the current index lies
    // outside the exercise list. A game applies it after the lock is released.
    static std::optional<Training> CurrentCardExercise();

    // State, for the game and its window.
    const CQelPerson* GetPerson() const { return m_person.get(); }
    std::shared_ptr<const CQelPerson> GetPersonShared() const { return m_person; }
    CQelTraining* GetTraining() const { return m_training; }
    // The finished training's result as the result windows show it (ResultText.h); a game whose own
    // panel words the result otherwise shows it in the same words.
    virtual QString ResultText(ResultRounding rounding) const;
    CQelBDataManager* GetDataManager() const { return m_dataManager; }
    CQelBSettingsCtrl* GetSettingsCtrl() const { return m_settingsCtrl; }
    TrainerPlatform& GetPlatform() const { return *m_platform; }
    TrainerDialogs& GetDialogs() const { return *m_dialogs; }
    port::TimerFactory& GetTimers() const { return *m_timers; }
    port::Clock& GetClock() const { return *m_clock; }
    port::MessageSink* GetMessages() const { return m_messages; } // null: the process-wide sink
    bool IsRunning() const { return m_running; }
    bool IsContinuous() const { return m_continuous; }
    bool IsFreeGame() const { return m_freeGame; }
    bool GetShowFps() const { return m_showFps; }
    int GetMaxFps() const { return m_maxFps; }
    int GetDuration() const { return m_duration; }
    bool IsScanning() const;

    // The game's operations (slots 1 to 7).
    virtual void OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running) = 0;
    virtual void Restart() = 0;
    virtual void ShowBalance(std::int32_t x, std::int32_t y) = 0;
    virtual QString GetTrainingType() = 0;
    virtual void ShowSettings() = 0;
    virtual void FillResult(CQelTraining* training) = 0;
    virtual TrainerView* GetForm() = 0;
    // What the game that has just ended adds to the overall statistics (GameStatistics.h); asked by
    // EndGame before anything is reset.
    virtual FinishedGame FinishedGameStatistics() = 0;

protected:
    void InstallCallbacks();
    void ReportStage(const QString& message, const std::exception& error);
    QString LinkFailureText() const;
    CQelSettings& Settings() const;
    // The five statistics sections to the settings file in one save (none without a settings controller).
    void SaveStatistics();

private:
    std::shared_ptr<const CQelPerson> m_person;
    CQelBDataManager* m_dataManager;
    std::unique_ptr<port::Timer> m_scanTimer;
    CQelTraining* m_training = nullptr;
    CQelBSettingsCtrl* m_settingsCtrl;
    BeepThread* m_beepThread;
    int m_duration = kDefaultDurationS;
    bool m_running = false;
    bool m_completed = false;
    bool m_continuous = false;
    bool m_showFps = false;
    int m_balanceTick = 0;
    int m_framesThisSecond = 0;
    int m_maxFps = kDefaultMaxFps;
    bool m_freeGame;
    std::list<CQelTraining> m_topList;
    std::list<CQelTraining>::iterator m_topPosition = m_topList.end();
    // The order of the game's top-10 list at the end of the last game ("min:s": the results are times,
    // lower ones rank first); the card result window ranks by the same order, and both result windows
    // show a time as the game's clock does.
    bool m_lowerIsBetter = false;

    TrainerPlatform* m_platform;
    TrainerDialogs* m_dialogs;
    CardStatusSource* m_card;
    std::unique_ptr<TopListSource> m_ownTopList;
    TopListSource* m_topListSource;
    port::TimerFactory* m_timers;
    port::Clock* m_clock;
    port::MessageSink* m_messages;
};
