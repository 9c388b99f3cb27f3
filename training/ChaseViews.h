#pragma once
// What the Chase controller asks of its two windows, and how it gets them. The game window and the
// settings window are thin views (training/forms/); tests give the controller recording views.
#include "training/TrainerView.h"

#include <QColor>
#include <QString>

#include <memory>

class BeepThread;
class ChaseChart;
class CQelBChaseTrainerCtrl;

// The game window (TChaseTrainerForm): its Chase controls besides the common game window.
class ChaseGameView {
public:
    virtual ~ChaseGameView() = default;
    // The common game window (TBaseTrainerForm) of this window.
    virtual TrainerView& Trainer() = 0;
    // The header caption (game title).
    virtual void SetTitle(const QString& title) = 0;
    // PercentPanel: the hit percentage as text ("100.0%").
    virtual void ShowPercent(const QString& text) = 0;
    // timePanel: the game clock ("mm:ss") in its font colour.
    virtual void ShowClock(const QString& text, const QColor& colour) = 0;
    // StartImage enabled or not.
    virtual void SetStartEnabled(bool enabled) = 0;
    // PrepareTimer off (no countdown tick follows).
    virtual void StopCountdown() = 0;
    // SettingsImage and SettingsLabel hidden (a game from the card keeps the card's choices).
    virtual void HideSettingsPicture() = 0;
};

// The settings window (TChaseSettingsForm): four choice groups.
class ChaseSettingsView {
public:
    enum Group { Course = 0, Duration = 1, Speed = 2, Size = 3 };

    virtual ~ChaseSettingsView() = default;
    virtual int ItemIndex(Group group) const = 0;
    // Sets a group's choice; a change (and only a change) takes effect as a user's choice would.
    virtual void SetItemIndex(Group group, int index) = 0;
    // The four groups enabled or disabled together (disabled while a game runs).
    virtual void SetGroupsEnabled(bool enabled) = 0;
    // Shows the window modally; returns when it closes.
    virtual void ShowModal() = 0;
};

// What the settings window calls when a choice is made (the Chase controller).
class ChaseSettingsTarget {
public:
    virtual ~ChaseSettingsTarget() = default;
    virtual void ApplySettings(int durationChoice, int speedChoice, int courseChoice, int sizeChoice) = 0;
    virtual void DrawCourse(int course) = 0;
    // The sound thread for the click (may be null).
    virtual BeepThread* SoundThread() const = 0;
    // The translated text of `key` in the block of `window`.
    virtual QString Translate(const QString& window, const QString& key) = 0;
};

// Builds the two windows of a Chase controller. The program's factory makes the Qt windows.
class ChaseWindowFactory {
public:
    virtual ~ChaseWindowFactory() = default;
    // The game window of `controller`, showing `chart`; the window is built hidden.
    virtual std::unique_ptr<ChaseGameView> CreateGameWindow(CQelBChaseTrainerCtrl& controller, ChaseChart& chart,
                                                            int measurementSeconds) = 0;
    // The settings window with the given choices; the target is stored only after the choices are set,
    // so building the window applies nothing.
    virtual std::unique_ptr<ChaseSettingsView> CreateSettingsWindow(ChaseSettingsTarget& target, int course,
                                                                    int duration, int speed, int size) = 0;
};

// The Qt windows (training/forms/TChaseTrainerForm.cpp).
ChaseWindowFactory& qtChaseWindows();
