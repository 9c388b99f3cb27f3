/*
 * Implements the subject side of the card observers, which it owns and deletes: Notify walks a
 * snapshot of the observer set and sends each failure to ReportObserverFailure, and the command
 * word is read and written under CardLock so the card thread sees a consistent value.
 */
#include "card/CardOperationControl.h"

#include "card/Card.h"
#include "card/CardOperationObserver.h"

#include <QtGlobal>

#include <exception>
#include <mutex>
#include <vector>

void CardOperationControl::Notify()
{
    // An observer may attach or detach others while it runs: walk a copy, skipping the ones removed.
    const std::vector<CardOperationObserver*> observers(m_observers.begin(), m_observers.end());
    for (CardOperationObserver* observer : observers) {
        // An observer detached by an earlier one in this pass is skipped; one attached during the
        // pass is not in the copy and is first told at the next Notify.
        if (!m_observers.count(observer))
            continue;
        try {
            observer->Update(*this);
        } catch (const std::exception& e) {
            ReportObserverFailure(e.what());
        } catch (...) {
            ReportObserverFailure("unknown exception");
        }
    }
}

CardOperationControl::~CardOperationControl()
{
    std::set<CardOperationObserver*> observers;
    // Emptying the member first means a Detach called while the observers are deleted finds an
    // empty set and leaves the walked set untouched.
    observers.swap(m_observers);
    for (CardOperationObserver* observer : observers)
        delete observer;
}

void CardOperationControl::Attach(CardOperationObserver* observer)
{
    if (observer)
        m_observers.insert(observer);
}

void CardOperationControl::Detach(CardOperationObserver* observer)
{
    m_observers.erase(observer);
}

int CardOperationControl::GetCommand() const
{
    std::lock_guard lock(CardLock);
    return m_command;
}

void CardOperationControl::SetCommand(int command)
{
    std::lock_guard lock(CardLock);
    m_command = command;
}

void CardOperationControl::ReportObserverFailure(const char* what)
{
    qWarning("card observer failed: %s", what);
}
