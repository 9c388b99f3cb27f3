#pragma once
// What a game controller asks of its game window. TBaseTrainerForm implements it; the controller
// itself never touches widgets, so tests drive a controller with a recording view.
#include <QString>

class TrainerView {
public:
    virtual ~TrainerView() = default;

    // Shows the window modally; answers its modal result (1 done, 2 cancelled).
    virtual int RunModal() = 0;
    // Ends the modal window.
    virtual void CloseWindow() = 0;
    // Draws the balance cross for a centre-of-pressure offset in millimetres.
    virtual void ShowBalance(int x, int y) = 0;
    // Shows the frames-per-second label (when hidden) with this caption.
    virtual void ShowFrameRate(const QString& caption) = 0;
    // End-of-game window of a free game (the training result).
    virtual void SimpleFinishedTitle() = 0;
    // After a stop tap and at a game's end: the start picture back in its start role with its start
    // caption, help and settings enabled, the countdown back to its start value, the controller's
    // Restart, time panel "00:05".
    virtual void ResetGame() = 0;
    // Row 1..10 of the statistics and top-10 panel.
    virtual void SetTopRow(int row, const QString& text, const QString& score) = 0;
};
