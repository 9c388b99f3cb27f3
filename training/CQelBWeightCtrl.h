#pragma once
// The weight measurement: weighs the person standing on the platform, shows the weight live and as a
// point on a body-mass-index chart over the height, waits for a steady reading, then shows weight and
// BMI with its class and, for a measurement started from the card, stores the weight on the card and
// marks the card's weight exercise done.
//
// It has no base class: it brings the platform up the way the game controllers do (PlatformBringUp),
// computes the force with their centre-of-pressure rule, and runs its own 10 ms scan timer. Its rules
// live in WeightRules, its chart in BmiChart, its window behind WeightView. Main thread only.
#include "training/BmiChart.h"
#include "training/WeightRules.h"
#include "training/WeightViews.h"

#include <cstdint>
#include <memory>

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

class CQelBWeightCtrl {
public:
    static constexpr int kScanIntervalMs = 10;
    static constexpr int kMeasurementSeconds = 180;
    static constexpr int kProgressMax = 250;
    static constexpr int kResultPauseMs = 500;
    static constexpr int kPointStepMs = 100; // the point moves from 100 ms into each second on
    static constexpr const char* kWindowName = "WeightForm";
    static constexpr const char* kResultWindowName = "WeightResultForm";
    static constexpr const char* kErrorWindow = "ErrorFrm";

    // The game controllers' arguments; the second from-card flag counts (1: started from the card).
    CQelBWeightCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                    CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t fromCard,
                    std::uint8_t fromCardList, const WeightEnvironment& environment);
    // Stops the measurement, clears the timer and the platform callbacks, deletes the window.
    ~CQelBWeightCtrl();
    CQelBWeightCtrl(const CQelBWeightCtrl&) = delete;
    CQelBWeightCtrl& operator=(const CQelBWeightCtrl&) = delete;

    // Platform check, chart, modal window; false when the platform cannot be brought up.
    bool Prepare();
    bool Run();

    // The window's start and stop picture.
    bool StartMeasurement();
    void StopMeasurement();
    // The window's height buttons (no sound).
    void HeightUp();
    void HeightDown();
    void InchUp();
    void InchDown();

    // Internal steps, public for the window and tests.
    void OnScanTimer();
    void ShowMeasurement(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, std::int32_t force);
    void ShowResult();
    void WriteWeightToCard();
    bool ConfigurePlatform();
    bool ConnectPlatform(bool configure, bool zero, bool unused, bool start);

    // State, for the window and tests.
    bool UsesSiUnits() const { return m_si; }
    const CQelPerson* GetPerson() const { return m_person.get(); }
    bool IsFree() const { return m_free; }
    bool IsDone() const { return m_done; }
    bool IsScanning() const;
    const HeightEntry& Height() const { return m_height; }
    double Weight() const { return m_weight; }
    std::optional<double> Bmi() const { return m_bmi; }
    int Progress() const { return m_progress; }
    const SteadyReading& Reading() const { return m_reading; }
    BmiChart& Chart() { return m_chart; }
    WeightView* View() const { return m_view.get(); }
    BeepThread* GetBeepThread() const { return m_beepThread; }
    port::TimerFactory& GetTimers() const { return *m_timers; }
    // The translated text of `key` in the block of `window`.
    QString Translate(const QString& window, const QString& key) const;

private:
    void InstallCallbacks();
    void SetProgress(int position);
    void ShowHeightPanels();
    void Report(const QString& text);

    // Given by the shell.
    std::shared_ptr<const CQelPerson> m_person;
    CQelBDataManager* m_dataManager; // kept, not used by the measurement
    CQelBSettingsCtrl* m_settingsCtrl;
    BeepThread* m_beepThread;
    bool m_free;

    // Wiring.
    TrainerPlatform* m_platform;
    TrainerDialogs* m_dialogs;
    CardStatusSource* m_cardStatus;
    CardCommandTarget* m_cardCommands;
    Card* m_card;
    port::TimerFactory* m_timers;
    port::Clock* m_clock;
    port::MessageSink* m_messages;

    // Measurement state.
    std::unique_ptr<port::Timer> m_scanTimer;
    bool m_si = true;
    HeightEntry m_height = HeightEntry::Default(true);
    bool m_done = false;
    double m_weight = 0.0; // kilograms, or pounds until the result converts it
    std::optional<double> m_bmi;
    std::uint32_t m_secondMark = 0;
    SteadyReading m_reading;
    int m_progress = 0;

    // Views (the window goes first in the destructor: it holds this controller and shows the chart).
    BmiChart m_chart;
    std::unique_ptr<WeightView> m_view;
};
