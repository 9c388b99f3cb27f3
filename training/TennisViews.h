#pragma once
// What the Tennis controller asks of its windows, and how it gets them. The game window shows the
// playing area's picture (owned by the controller's TennisCourt) and repaints the rectangles it is
// given; the settings window is not modal and stays above the game window. Tests give the controller
// recording views.
#include "training/TrainerView.h"

#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class BeepThread;
class CQelBTennisTrainerCtrl;
class TennisCourt;

// The game window (TTennisTrainerForm): its Tennis controls besides the common game window.
class TennisGameView {
public:
    virtual ~TennisGameView() = default;
    virtual TrainerView& Trainer() = 0;
    // The header caption (game title).
    virtual void SetTitle(const QString& title) = 0;
    // ScorePanel.
    virtual void ShowScore(const QString& text) = 0;
    // TimeLabel and timePanel while a game runs: the lives caption and the balls left.
    virtual void ShowLives(const QString& caption, const QString& lives) = 0;
    // Repaints these rectangles of the playing area (picture coordinates) from the court's picture.
    virtual void RepaintArea(const std::vector<QRect>& rects) = 0;
    // PrepareTimer off (no countdown tick follows).
    virtual void StopCountdown() = 0;
    // SettingsImage and SettingsLabel hidden (a game from the card keeps the card's choices).
    virtual void HideSettingsPicture() = 0;
};

// The settings window (TTennisSettingsForm): bat size, speed and the points per block.
class TennisSettingsView {
public:
    enum Group { Size = 0, Speed = 1 };

    virtual ~TennisSettingsView() = default;
    virtual int ItemIndex(Group group) const = 0;
    // Sets a group's choice; it takes effect (points and settings applied) only while the window is shown.
    virtual void SetItemIndex(Group group, int index) = 0;
    // Both groups enabled or disabled (disabled while a game runs).
    virtual void SetGroupsEnabled(bool enabled) = 0;
    virtual bool IsShown() const = 0;
    // Shown without being modal, above the game window; hidden keeps its choices.
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // FactorLabel's caption: the points a brick scores.
    virtual QString PointsCaption() const = 0;
};

// What the settings window calls (the Tennis controller).
class TennisSettingsTarget {
public:
    virtual ~TennisSettingsTarget() = default;
    virtual void ApplySettings(int sizeChoice, int speedChoice) = 0;
    // Shows the settings window when hidden, hides it when shown.
    virtual void ShowSettings() = 0;
    // The sound thread for the click (may be null).
    virtual BeepThread* SoundThread() const = 0;
    // The translated text of `key` in the block of `window`.
    virtual QString Translate(const QString& window, const QString& key) = 0;
};

// Builds the two windows of a Tennis controller. The program's factory makes the Qt windows.
class TennisWindowFactory {
public:
    virtual ~TennisWindowFactory() = default;
    // The game window of `controller`, showing the court's picture; built hidden.
    virtual std::unique_ptr<TennisGameView> CreateGameWindow(CQelBTennisTrainerCtrl& controller, const TennisCourt& court,
                                                             int measurementSeconds) = 0;
    // The settings window, owned by the game window, with the given choices; the target is stored only
    // after the choices are set.
    virtual std::unique_ptr<TennisSettingsView> CreateSettingsWindow(TennisGameView& owner, TennisSettingsTarget& target,
                                                                     int size, int speed) = 0;
};

// The Qt windows (training/forms/TTennisTrainerForm.cpp).
TennisWindowFactory& qtTennisWindows();
