/*
 * Process-wide card control. GetInstance creates it on first use, filling each option left empty
 * with the program's own card, image, reader service, clock, invoker and Ctrl probe, then starts
 * the connection thread and requests a reinitialisation. Reports from the thread arrive in
 * SetState, which stores the (state, error) pair, notifies observers and picks the next command.
 * SetCommand stores a command and wakes the thread, and Shutdown stops the thread before releasing
 * the instance.
 */
#include "card/CardControl.h"

#include "card/Card.h"
#include "card/ConnectionControlThread.h"
#include "port/Clock.h"
#include "port/CtrlKeyProbe.h"
#include "port/MainThreadInvoker.h"
#include "port/MessageBox.h"
#include "port/Pcsc.h"

#include <iostream>

namespace {

std::unique_ptr<CardControl>& instanceSlot()
{
    static std::unique_ptr<CardControl> instance;
    return instance;
}

} // namespace

CardControl& CardControl::GetInstance()
{
    auto& slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<CardControl>();
    return *slot;
}

// Unlike GetInstance, this never creates the control; it answers null before the first GetInstance
// and after Shutdown.
CardControl* CardControl::Existing()
{
    return instanceSlot().get();
}

void CardControl::Shutdown()
{
    auto& slot = instanceSlot();
    if (!slot)
        return;
    // The thread's last reports reach the observers while it is joined: the instance stays in place
    // until it has ended, so that nothing they call builds a second control.
    slot->StopThread();
    slot.reset();
}

CardControl::CardControl(CardControlOptions options) : m_options(std::move(options))
{
    if (!m_options.card)
        m_options.card = &CardData;
    if (!m_options.image)
        m_options.image = &CardImageData;
    if (!m_options.pcsc) {
        m_options.pcsc = &port::pcscLite();
        // Only the default service is described on the error stream.
        std::cerr << port::describeCardService(*m_options.pcsc) << std::endl;
    }
    if (!m_options.clock)
        m_options.clock = &port::systemClock();
    if (!m_options.invoker)
        m_options.invoker = &port::MainThreadInvoker::instance();
    if (!m_options.ctrlKey)
        m_options.ctrlKey = &port::qtCtrlKeyProbe();

    const ConnectionControlThread::Setup setup{m_options.card, m_options.image, m_options.pcsc, m_options.clock,
                                               m_options.invoker};
    m_thread = std::make_unique<ConnectionControlThread>(true, this, setup);
    // The command is set after the thread exists, so the thread is told about it.
    SetCommand(CARD_CMD_REINIT);
}

CardControl::~CardControl()
{
    StopThread();
}

void CardControl::StopThread()
{
    // The thread's destructor terminates, resumes and joins it while serving its reports. The pointer is
    // cleared first, so that what those reports do to the control no longer reaches the ending thread.
    m_thread.reset();
}

void CardControl::SetCommand(int command)
{
    CardOperationControl::SetCommand(command);
    if (m_thread) {
        m_thread->CommandChanged();
        if (m_thread->SuspendRequested())
            m_thread->Resume();
    }
}

void CardControl::SetState(int state, int error)
{
    // A repeated pair is dropped, so observers see each change only once.
    if (state == m_state && error == m_error)
        return;
    // A card arriving where there was none, with Ctrl not held, stores the pair and goes straight
    // to reading the header without notifying observers. Holding Ctrl lets the arrival be reported
    // like any other change.
    if (state == CS_CARD_IN_READER && m_state == CS_NO_CARD && !m_options.ctrlKey->IsCtrlDown()) {
        m_state = state;
        m_error = error;
        SetCommand(CARD_CMD_READ_HEADER);
        return;
    }
    m_state = state;
    m_error = error;
    Notify();

    // Then the next command, from the stored pair.
    switch (m_error) {
    case CE_NONE:
        switch (m_state) {
        case CS_WRITE_OK:
        case CS_WRITE_FAILED:
        case CS_READ_FAILED:
        case CS_CLEANING_FAILED:
        case CS_PUBLIC_CLEANED:
        case CS_PRIVATE_CLEANED:
        case CS_INITIALIZING:
            SetCommand(CARD_CMD_POLL);
            break;
        default:
            break;
        }
        break;
    case CE_NO_DEVICE:
    case CE_NO_DRIVER:
        SetCommand(CARD_CMD_REINIT);
        break;
    default:
        SetCommand(CARD_CMD_POLL);
        break;
    }
}

void CardControl::Suspend()
{
    if (m_thread)
        m_thread->Suspend();
}

void CardControl::Resume()
{
    if (m_thread)
        m_thread->Resume();
}

const CardImage& CardControl::Image() const
{
    return *m_options.image;
}

void CardControl::ReportError(const QString& text)
{
    qWarning("card control: %s", qPrintable(text));
    // A set reportError callback replaces the message box; the warning is logged either way.
    if (m_options.reportError)
        m_options.reportError(text);
    else
        port::showErrorBox(text);
}

void CardControl::ReportObserverFailure(const char* what)
{
    ReportError(QString::fromLocal8Bit(what));
}
