#pragma once
// What the Maze controller asks of its two windows, and how it gets them. The game window and the
// settings window are thin views (training/forms/); tests give the controller recording views.
#include "training/TrainerView.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class BeepThread;
class CQelBMazeTrainerCtrl;

// The game window (TMazeTrainerForm): its Maze controls besides the common game window.
class MazeGameView {
public:
    virtual ~MazeGameView() = default;
    virtual TrainerView& Trainer() = 0;
    // The header caption (game title).
    virtual void SetTitle(const QString& title) = 0;
    // The control shows this picture (owned by the controller, alive while the window lives) and repaints
    // it whole. UpdateMazeArea repaints only an area of it after the controller drew there.
    virtual void ShowMazePicture(const QImage* picture) = 0;
    virtual void UpdateMazeArea(const QRect& area) = 0;
    // timePanel: the game clock, and what it reads now.
    virtual void ShowClock(const QString& text) = 0;
    virtual QString ClockText() const = 0;
    virtual void SetStartEnabled(bool enabled) = 0;
    // SettingsImage enabled or not (disabled while a game runs).
    virtual void SetSettingsEnabled(bool enabled) = 0;
    // PrepareTimer off (no countdown tick follows).
    virtual void StopCountdown() = 0;
    // SettingsImage and SettingsLabel hidden (a game from the card keeps the card's maze size).
    virtual void HideSettingsPicture() = 0;
};

// The settings window (TMazeSettingsForm). The controller reads its choices when it needs them.
class MazeSettingsView {
public:
    virtual ~MazeSettingsView() = default;
    virtual bool IsSmallMaze() const = 0; // "10x10" selected
    virtual bool IsBigMaze() const = 0;   // "15x15" selected
    // Selects one size choice (the other is deselected); the maze changes only with Generate.
    virtual void SelectSize(bool big) = 0;
    virtual bool CheckpointsShown() const = 0;
    // The corner list's selection: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    virtual int Corner() const = 0;
    // Sets the selection from code: the change handler does not run.
    virtual void SetCorner(int corner) = 0;
    // Sizes, Generate, Checkpoints, corner list, Flip and Mirror together; OK stays enabled.
    virtual void SetControlsEnabled(bool enabled) = 0;
    // Shows the window modally; returns when it closes.
    virtual void ShowModal() = 0;
};

// What the settings window calls (the Maze controller).
class MazeSettingsTarget {
public:
    virtual ~MazeSettingsTarget() = default;
    virtual void Regenerate() = 0;
    virtual void Redraw() = 0;
    virtual void FlipMirror(bool flip) = 0;
    // The sound thread for the click (may be null).
    virtual BeepThread* SoundThread() const = 0;
    // The translated text of `key` in the block of `window`.
    virtual QString Translate(const QString& window, const QString& key) = 0;
};

// Builds the two windows of a Maze controller. The program's factory makes the Qt windows.
class MazeWindowFactory {
public:
    virtual ~MazeWindowFactory() = default;
    // The game window of `controller`, built hidden.
    virtual std::unique_ptr<MazeGameView> CreateGameWindow(CQelBMazeTrainerCtrl& controller,
                                                           int measurementSeconds) = 0;
    // The settings window, hidden: 10x10, checkpoints ticked, corner top left.
    virtual std::unique_ptr<MazeSettingsView> CreateSettingsWindow(MazeSettingsTarget& target) = 0;
};

// The Qt windows (training/forms/TMazeTrainerForm.cpp).
MazeWindowFactory& qtMazeWindows();
