#pragma once
// The Stepper game: a star marks one of the platform's four corners and the person steps the centre of
// pressure far into it; each corner reached scores a point and moves the star to another corner. The
// game ends on its own clock after 60 seconds with the points as result and runs the common end sequence
// of the base once. The game has no settings and takes nothing from the card but the exercise to mark.
//
// The rules live in StepperGame; the controller moves its results into the window, which it builds
// through a StepperWindowFactory (the Qt window unless a test gives its own).
#include "training/CQelBBaseTrainerCtrl.h"
#include "training/StepperGame.h"
#include "training/StepperViews.h"

#include <cstdint>
#include <memory>

class CQelBStepperTrainerCtrl : public CQelBBaseTrainerCtrl {
public:
    static constexpr const char* kWindowName = "StepperTrainerForm";
    static constexpr const char* kTrainingType = "Stepper";

    // fromCard == 1: started from the card's exercise list. `windows` null: the program's Qt window.
    CQelBStepperTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                            CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t fromCard,
                            const TrainerEnvironment& environment, StepperWindowFactory* windows = nullptr);
    ~CQelBStepperTrainerCtrl() override;

    // The game's operations.
    void OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running) override;
    void Restart() override;
    void ShowBalance(std::int32_t x, std::int32_t y) override;
    QString GetTrainingType() override;
    void ShowSettings() override;
    void FillResult(CQelTraining* training) override;
    TrainerView* GetForm() override;
    FinishedGame FinishedGameStatistics() override;

    // Chooses the next corner (different from `previous`, any for -1) and shows the star there.
    void NextTarget(int previous);

    // State, for the window and tests.
    const StepperGame& Game() const { return m_game; }
    StepperGameView* GameWindow() const { return m_gameView.get(); }

private:
    bool ShowGameStatistics();
    void ShowStep(const StepperGame::Step& step);

    // The game window (owned).
    std::unique_ptr<StepperGameView> m_gameView;
    // The rules and the game state (target, points, first target pending, finished, last sample).
    StepperGame m_game;
    // Set while the end sequence runs, so a step from a window's message loop does not start it again.
    bool m_ending = false;
};
