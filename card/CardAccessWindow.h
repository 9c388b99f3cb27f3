#pragma once
// The card-access window as CardAnimation drives it (TSCAccessForm implements it): a caption, a progress
// bar from 0 to 100 and two timers of the window: the close timer (500 ms, closes the window) and the
// progress timer (100 ms, moves the bar on by 2 up to its end). Closing turns both timers off.
#include <QString>

class CardAccessWindow {
public:
    static constexpr const char* kWindowName = "SCAccessForm";
    static constexpr int kCloseTimerMs = 500;
    static constexpr int kProgressTimerMs = 100;
    static constexpr int kProgressStep = 2;
    static constexpr int kProgressMax = 100;

    virtual ~CardAccessWindow() = default;

    virtual void SetOperationText(const QString& text) = 0;
    virtual void SetProgress(int position) = 0;
    virtual int Progress() const = 0;
    // Paints the window at once.
    virtual void Repaint() = 0;
    virtual void ShowWindow() = 0;
    virtual void CloseWindow() = 0;
    virtual bool IsShown() const = 0;
    virtual void SetCloseTimer(bool on) = 0;      // Timer1
    virtual void SetProgressTimer(bool on) = 0;   // Timer2
    virtual bool CloseTimerOn() const = 0;
    virtual bool ProgressTimerOn() const = 0;
};
