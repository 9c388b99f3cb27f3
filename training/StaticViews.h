#pragma once
// What the Static Pattern controller asks of its two windows, and how it gets them. The windows are thin
// views; tests give the controller recording views. The shown picture is kept by the controller; the game
// window repaints only the box it is told changed.
#include "training/TrainerView.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class CQelBStaticTrainerCtrl;

class StaticGameView {
public:
    virtual ~StaticGameView() = default;
    virtual TrainerView& Trainer() = 0;
    virtual void SetTitle(const QString& title) = 0;
    // ScorePanel.
    virtual void ShowScore(const QString& text) = 0;
    // The clock panel ("nn:ss").
    virtual void ShowClock(const QString& text) = 0;
    // BackImage shows `picture` (829 x 672, stretched); `changed` is the part that differs from what it
    // showed (a null rectangle: all of it). `picture` is the controller's and lives as long as it.
    virtual void ShowPicture(const QImage& picture, const QRect& changed) = 0;
    // true: StartImage and SettingsImage enabled. false (a game runs): SettingsImage disabled; StartImage
    // is left as it is, being the stop button then.
    virtual void EnableStartAndSettings(bool enabled) = 0;
    // The settings picture and its label hidden (a game from the card).
    virtual void HideSettings() = 0;
    virtual void StopCountdown() = 0;
};

class StaticSettingsView {
public:
    virtual ~StaticSettingsView() = default;
    virtual int Pattern() const = 0;
    virtual int Duration() const = 0;
    // The text of pattern item `item` (as translated).
    virtual QString PatternText(int item) const = 0;
    // Set the control; a change of value runs the window's handler.
    virtual void SetPattern(int item) = 0;
    virtual void SetDuration(int seconds) = 0;
    // DurationCSpinEdit and PatternRadioGroup enabled or disabled.
    virtual void EnableControls(bool enabled) = 0;
    virtual void ShowModal() = 0;
};

class StaticWindowFactory {
public:
    virtual ~StaticWindowFactory() = default;
    virtual std::unique_ptr<StaticGameView> CreateGameWindow(CQelBStaticTrainerCtrl& controller,
                                                             int measurementSeconds) = 0;
    // The settings window, holding `controller` before it takes `pattern` and `duration`.
    virtual std::unique_ptr<StaticSettingsView> CreateSettingsWindow(CQelBStaticTrainerCtrl& controller, int pattern,
                                                                     int duration) = 0;
};

// The Qt windows (training/forms/TStaticTrainerForm.cpp).
StaticWindowFactory& qtStaticWindows();
