#pragma once
// The card-access window "SCAccessForm": borderless, 355 by 89, on top, centred on the screen; a bevelled
// panel holds OperationLabel (the operation) and ProgressBar (0 to 100). Timer1 (500 ms) closes the window,
// Timer2 (100 ms) moves the bar on by 2 up to its end; both start off, and closing or hiding the window
// turns both off (also when it was hidden already: closing a hidden widget delivers no close event).
// Shown without taking the focus from the window below it.
#include "card/CardAccessWindow.h"
#include "port/Timer.h"

#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QProgressBar;

class TSCAccessForm final : public QWidget, public CardAccessWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 355;
    static constexpr int kClientHeight = 89;

    explicit TSCAccessForm(port::TimerFactory& timers = port::qtTimerFactory());
    ~TSCAccessForm() override;

    void SetOperationText(const QString& text) override;
    void SetProgress(int position) override;
    int Progress() const override;
    void Repaint() override;
    void ShowWindow() override;
    void CloseWindow() override;
    bool IsShown() const override { return isVisible(); }
    void SetCloseTimer(bool on) override;
    void SetProgressTimer(bool on) override;
    bool CloseTimerOn() const override { return m_timer1->isActive(); }
    bool ProgressTimerOn() const override { return m_timer2->isActive(); }

    // The timers' handlers.
    void Timer1Timer();
    void Timer2Timer();

    QLabel* OperationLabel() const { return m_operationLabel; }
    QProgressBar* ProgressBar() const { return m_progressBar; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void centre();
    void StopTimers();

    QFrame* m_panel = nullptr;
    QLabel* m_operationLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    std::unique_ptr<port::Timer> m_timer1;
    std::unique_ptr<port::Timer> m_timer2;
};
