#pragma once
// The Tennis game: the sideways centre of pressure moves a bat along the bottom of the playing area,
// leaning forward serves the ball, and the ball smashes the bricks of a wall. The game has no clock: it
// ends when the third ball is lost, with the score as the result, and runs the common end sequence of
// the base once. Up to 30 frames a second.
//
// The controller owns the playing area (TennisCourt: picture and rules) and its two windows, which it
// builds through a TennisWindowFactory (the Qt windows unless a test gives its own); each frame it
// hands the window only the rectangles of the picture that changed.
#include "training/CQelBBaseTrainerCtrl.h"
#include "training/TennisCourt.h"
#include "training/TennisViews.h"

#include <cstdint>
#include <memory>

class CQelBTennisTrainerCtrl : public CQelBBaseTrainerCtrl, public TennisSettingsTarget {
public:
    static constexpr int kMeasurementSeconds = 300;
    static constexpr int kMaxFramesPerSecond = 30;
    static constexpr const char* kWindowName = "TennisTrainerForm";

    // fromCard == 1: started from the card's exercise list; cardPresets == 1: the current card
    // exercise sets the bat size and speed (the shell passes its from-card flag for both). `windows`
    // null: the program's Qt windows.
    CQelBTennisTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                           CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t fromCard,
                           std::uint8_t cardPresets, const TrainerEnvironment& environment,
                           TennisWindowFactory* windows = nullptr);
    ~CQelBTennisTrainerCtrl() override;

    // The game's operations.
    void OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running) override;
    void Restart() override;
    void ShowBalance(std::int32_t x, std::int32_t y) override;
    QString GetTrainingType() override;
    void ShowSettings() override;
    void FillResult(CQelTraining* training) override;
    TrainerView* GetForm() override;
    FinishedGame FinishedGameStatistics() override;

    // Settings window (TennisSettingsTarget).
    void ApplySettings(int sizeChoice, int speedChoice) override;
    BeepThread* SoundThread() const override { return GetBeepThread(); }
    QString Translate(const QString& window, const QString& key) override;

    void DrawBricks(int pattern);

    // State, for the windows and tests.
    TennisCourt& Court() { return m_court; }
    const TennisCourt& Court() const { return m_court; }
    TennisGameView* GameWindow() const { return m_gameView.get(); }
    TennisSettingsView* SettingsWindow() const { return m_settingsView.get(); }
    // The points a smashed brick scores now (the settings window's caption).
    int PointsPerBrick() const;

private:
    void ApplyCardPresets();
    void ShowGameStatistics();
    void Repaint();

    TennisCourt m_court;
    std::unique_ptr<TennisGameView> m_gameView;
    std::unique_ptr<TennisSettingsView> m_settingsView;
    bool m_ending = false;
};
