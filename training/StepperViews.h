#pragma once
// What the Stepper controller asks of its game window, and how it gets it. The window is a thin view
// (training/forms/TStepperTrainerForm); tests give the controller a recording view. Each call changes
// one control, so the window repaints only what moved.
#include "training/TrainerView.h"

#include <QPoint>
#include <QString>

#include <memory>

class CQelBStepperTrainerCtrl;

class StepperGameView {
public:
    virtual ~StepperGameView() = default;
    // The common game window (TBaseTrainerForm) of this window.
    virtual TrainerView& Trainer() = 0;
    // The header caption (game title).
    virtual void SetTitle(const QString& title) = 0;
    // PointsPanel: the point count.
    virtual void ShowPoints(const QString& text) = 0;
    // timePanel: the game clock ("nn:ss").
    virtual void ShowClock(const QString& text) = 0;
    // StarImage shown (when hidden) with its top-left at `topLeft`.
    virtual void ShowStar(const QPoint& topLeft) = 0;
    virtual void HideStar() = 0;
    // CopImage shown (when hidden) with its top-left at `topLeft`.
    virtual void ShowMarker(const QPoint& topLeft) = 0;
    // StartImage and SettingsImage enabled (the settings picture stays hidden).
    virtual void EnableStartAndSettings() = 0;
    // PrepareTimer off (no countdown tick follows).
    virtual void StopCountdown() = 0;
};

// Builds the game window of a Stepper controller. The program's factory makes the Qt window.
class StepperWindowFactory {
public:
    virtual ~StepperWindowFactory() = default;
    // The game window of `controller`, built hidden.
    virtual std::unique_ptr<StepperGameView> CreateGameWindow(CQelBStepperTrainerCtrl& controller,
                                                              int measurementSeconds) = 0;
};

// The Qt window (training/forms/TStepperTrainerForm.cpp).
StepperWindowFactory& qtStepperWindows();
