#pragma once
// The Static Pattern game: the person moves a figure over a track picture by the lean and visits the
// targets of a pattern in order for a chosen time; the result is hits times accuracy. The rules live in
// StaticPattern; the controller keeps the pictures (track, restore, shown), moves each step's changes into
// the game window and reads the pattern and duration from the settings window.
//
// The platform measurement lasts 300 seconds or, for longer games, a second more than the duration, so
// every duration the settings allow (0 to 600) ends the game on its own clock.
#include "training/CQelBBaseTrainerCtrl.h"
#include "training/StaticPattern.h"
#include "training/StaticViews.h"

#include <cstdint>
#include <memory>

class CQelBStaticTrainerCtrl : public CQelBBaseTrainerCtrl {
public:
    static constexpr const char* kWindowName = "StaticTrainerForm";

    // fromCard == 1: started from the card's exercise list. `windows` null: the program's Qt windows.
    CQelBStaticTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                           CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t fromCard,
                           const TrainerEnvironment& environment, StaticWindowFactory* windows = nullptr);
    ~CQelBStaticTrainerCtrl() override;

    void OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running) override;
    void Restart() override;
    void ShowBalance(std::int32_t x, std::int32_t y) override;
    QString GetTrainingType() override;
    void ShowSettings() override;
    void FillResult(CQelTraining* training) override;
    TrainerView* GetForm() override;
    FinishedGame FinishedGameStatistics() override;

    // The settings window's handlers call these.
    void DrawTrack();
    void BuildPattern();
    void DrawFrame();
    // The top-10 list for the chosen pattern and duration; the measurement length follows the duration.
    bool ShowPatternStatistics();

    // The measurement length for a game of `durationSeconds`.
    static int MeasurementSeconds(int durationSeconds);

    const StaticPattern& Game() const { return m_game; }
    const QImage& ShownPicture() const { return m_shown; }
    const QImage& RestorePicture() const { return m_restore; }
    StaticGameView* GameWindow() const { return m_gameView.get(); }
    StaticSettingsView* SettingsWindow() const { return m_settingsView.get(); }

private:
    // The current target and the figure (picture `figurePicture`) on the shown picture.
    void DrawSprites(int figurePicture);
    // The restore picture with the current target and the figure's start picture, shown whole.
    void ShowStart();
    void ApplyCardPresets();
    void Restore(const QImage& from, const QRect& box);
    void Show(const QRect& changed);

    std::unique_ptr<StaticGameView> m_gameView;
    std::unique_ptr<StaticSettingsView> m_settingsView;
    StaticPattern m_game;
    QImage m_base;    // the background as laid out
    QImage m_track;   // the base with the pattern's lane
    QImage m_restore; // the track, from which covered parts are restored
    QImage m_shown;   // what the window shows: restore plus target, figure and, at the end, the path
    bool m_ending = false;
};
