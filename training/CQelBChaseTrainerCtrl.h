#pragma once
// The Chase game: a round target runs along one of five courses on a chart of the platform and the
// person keeps the centre of pressure inside it. Every game step within half the target size of the
// target's centre is a hit; the result is the percentage of hit steps. The game ends on its own clock
// (60, 120 or 180 s) and runs the common end sequence of the base once.
//
// The controller owns the course model, the chart (ChaseChart) and its two windows, which it builds
// through a ChaseWindowFactory (the Qt windows unless a test gives its own).
#include "training/CQelBBaseTrainerCtrl.h"
#include "training/ChaseChart.h"
#include "training/ChaseCourse.h"
#include "training/ChaseViews.h"

#include <cstdint>
#include <memory>

class CQelBChaseTrainerCtrl : public CQelBBaseTrainerCtrl, public ChaseSettingsTarget {
public:
    static constexpr int kMeasurementSeconds = 300;
    static constexpr int kDefaultRange = 150;
    static constexpr const char* kWindowName = "ChaseTrainerForm";
    static constexpr const char* kZoomErrorTitle = "Graph Zoom Error";

    // fromCard == 1: started from the card's exercise list; cardPresets == 1: the current card
    // exercise sets the choices (the shell passes its from-card flag for both). `windows` null: the
    // program's Qt windows.
    CQelBChaseTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                          CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t fromCard,
                          std::uint8_t cardPresets, const TrainerEnvironment& environment,
                          ChaseWindowFactory* windows = nullptr);
    ~CQelBChaseTrainerCtrl() override;

    // The game's operations.
    void OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running) override;
    void Restart() override;
    void ShowBalance(std::int32_t x, std::int32_t y) override;
    QString GetTrainingType() override;
    void ShowSettings() override;
    void FillResult(CQelTraining* training) override;
    TrainerView* GetForm() override;
    // The result windows read the result as PercentPanel does ("27.6%"); the card keeps its whole number.
    QString ResultText(ResultRounding rounding) const override;
    FinishedGame FinishedGameStatistics() override;

    // Settings window (ChaseSettingsTarget).
    void ApplySettings(int durationChoice, int speedChoice, int courseChoice, int sizeChoice) override;
    void DrawCourse(int course) override;
    BeepThread* SoundThread() const override { return GetBeepThread(); }
    QString Translate(const QString& window, const QString& key) override;

    // The target's centre (mm) for the game time timeMs with the current choices.
    TrackPoint UpdateTarget(std::uint32_t timeMs) const;
    // Counts one step at (x, y) against the placed target and shows the percentage.
    void UpdateScore(std::int32_t x, std::int32_t y);
    // Chart ranges for `range` mm (bottom +-(range + 30), left +-range; whole inches without SI units).
    // A failure is reported in a "Graph Zoom Error" box and leaves the ranges as they were.
    void SetAxisRange(int range);
    // Platform outline and sensor circles from the parameter block, then the default range (the game
    // window runs it when it shows).
    void DrawSensors();

    // State, for the windows and tests.
    ChaseChart& Chart() { return m_chart; }
    const ChaseCourse& Course() const { return m_course; }
    ChaseSettingsView* SettingsWindow() const { return m_settingsView.get(); }
    ChaseGameView* GameWindow() const { return m_gameView.get(); }
    int CourseChoice() const { return m_courseChoice; }
    int DurationChoice() const { return m_durationChoice; }
    int SpeedChoice() const { return m_speedChoice; }
    float TargetSize() const { return m_targetSize; }
    const ChaseScore& Score() const { return m_score; }
    TrackPoint TargetCentre() const { return m_targetCentre; }
    bool IsFinished() const { return m_finished; }
    bool UsesSiUnits() const;

private:
    void PlaceTarget(TrackPoint centre);
    ChaseCourse::StatisticsArgs StatisticsArgs() const;
    bool ShowGameStatistics();
    void ApplyCardPresets();

    ChaseCourse m_course;
    ChaseChart m_chart;
    std::unique_ptr<ChaseGameView> m_gameView;
    std::unique_ptr<ChaseSettingsView> m_settingsView;
    int m_speedChoice = ChaseCourse::kDefaultSpeed;
    int m_durationChoice = ChaseCourse::kDefaultDuration;
    int m_courseChoice = ChaseCourse::kDefaultCourse;
    float m_targetSize = ChaseCourse::kDefaultTargetSize;
    bool m_finished = false;
    bool m_ending = false;
    ChaseScore m_score;
    TrackPoint m_targetCentre;
};
