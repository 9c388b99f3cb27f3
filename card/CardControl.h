#pragma once
// The card control: owns the card thread, holds the last reported card state and error, keeps the card
// command word and passes every new report to its observers (main thread).
//
// The shell creates it at the end of start-up (GetInstance), attaches MainFormNotify, CardAnimation and
// CardLog (card/forms/CardWindows.h does all three) and shuts it down (Shutdown) before QApplication ends.
// Callers set commands with SetCommand: the exercise list 2 when results were recorded, the weight
// measurement 1.
#include "card/CardCodes.h"
#include "card/CardOperationControl.h"

#include <QString>

#include <functional>
#include <memory>

class Card;
class CardImage;
class ConnectionControlThread;
namespace port {
class Clock;
class CtrlKeyProbe;
class MainThreadInvoker;
class Pcsc;
} // namespace port

struct CardControlOptions {
    Card* card = nullptr;                       // null: CardData
    CardImage* image = nullptr;                 // null: CardImageData
    port::Pcsc* pcsc = nullptr;                 // null: pcsc-lite
    port::Clock* clock = nullptr;               // null: the system clock
    port::MainThreadInvoker* invoker = nullptr; // null: the process-wide invoker
    port::CtrlKeyProbe* ctrlKey = nullptr;      // null: the keyboard
    // A report or an observer failed with an exception; null: the program's error box.
    std::function<void(const QString&)> reportError;
};

class CardControl : public CardOperationControl {
public:
    // The process-wide control, created on first use (its thread starts at once with re-initialisation).
    static CardControl& GetInstance();
    // The process-wide control if it exists, else null.
    static CardControl* Existing();
    // Main thread: destroys the process-wide control: terminates and joins the card thread first (its last
    // reports still reach the observers, and GetInstance answers this control meanwhile), then deletes the
    // control and its observers. Call before QApplication ends, never from inside a card report.
    static void Shutdown();

    // State 3, error 0; starts the thread (created paused) with command 5.
    explicit CardControl(CardControlOptions options = {});
    // Main thread: terminates the thread, resumes it when paused, waits for it (serving its reports),
    // deletes it; then the observers are deleted.
    ~CardControl() override;

    // Stores the command and resumes the thread when it is paused.
    void SetCommand(int command) override;

    // Main thread only; called by the thread's reports.
    //  1. same state and error as stored: nothing;
    //  2. state 0 while the stored state is 1 and Ctrl is up: store, command 3 (read the header), no
    //     notification;
    //  3. store, notify the observers;
    //  4. next command: error 0 with state 7, 8, 10, 13, 14, 15 or 16: 0; error 0 otherwise: unchanged;
    //     error 6 or 7: 5; any other error: 0.
    void SetState(int state, int error);
    int GetState() const { return m_state; }
    int GetError() const { return m_error; }

    // Pause and resume the card thread; the pause takes effect at the next command boundary. Without a
    // thread (after StopThread) they do nothing.
    void Suspend();
    void Resume();
    // Main thread: terminates the thread, resumes it when paused, waits for it (serving its reports) and
    // deletes it. The control stays usable: commands are stored, nothing runs them; from the start of the
    // wait the control has no thread.
    void StopThread();

    // The card image the thread fills (its card type byte is valid after a header-read report).
    const CardImage& Image() const;
    ConnectionControlThread& Thread() { return *m_thread; }

    // An exception in a report or an observer (main thread).
    void ReportError(const QString& text);

protected:
    void ReportObserverFailure(const char* what) override;

private:
    CardControlOptions m_options;
    std::unique_ptr<ConnectionControlThread> m_thread;
    int m_state = CS_NOT_KNOWN;
    int m_error = CE_NONE;
};
