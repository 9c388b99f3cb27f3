#pragma once
// The subject of the card observers: the card command word (shared with the card thread, guarded by
// CardLock) and the observers, which it owns.
#include <set>

class CardOperationObserver;

class CardOperationControl {
public:
    CardOperationControl() = default;
    CardOperationControl(const CardOperationControl&) = delete;
    CardOperationControl& operator=(const CardOperationControl&) = delete;

    // Calls Update on every observer, in the set's order (by address). An observer that throws does not
    // keep the others from being told; the failure goes to ReportObserverFailure.
    virtual void Notify();
    // Deletes every observer.
    virtual ~CardOperationControl();
    // Takes ownership; an observer attached twice is kept once.
    virtual void Attach(CardOperationObserver* observer);
    // Removes the observer without deleting it (ownership goes back to the caller).
    virtual void Detach(CardOperationObserver* observer);
    // The command word (card/CardCodes.h), read under CardLock. Any thread.
    virtual int GetCommand() const;
    // Stores the command word under CardLock.
    virtual void SetCommand(int command);

    std::size_t ObserverCount() const { return m_observers.size(); }

protected:
    // An observer's Update threw: by default written to the log.
    virtual void ReportObserverFailure(const char* what);

private:
    int m_command = 0;
    std::set<CardOperationObserver*> m_observers;
};
