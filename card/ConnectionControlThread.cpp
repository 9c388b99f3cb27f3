#include "card/ConnectionControlThread.h"

#include "card/Card.h"
#include "card/CardControl.h"
#include "port/MainThreadInvoker.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <exception>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The client's clock, with sleeps that end early when the thread is told to terminate (the real clock) or
// that pass at once (a test's clock, which moves on by the time slept).
class ConnectionControlThread::ThreadClock final : public port::Clock {
public:
    ThreadClock(port::Clock& base, ConnectionControlThread& thread) : m_base(base), m_thread(thread) {}

    std::int64_t nowMs() const override { return m_base.nowMs(); }
    QDateTime wallNow() const override { return m_base.wallNow(); }
    void sleepMs(int ms) override
    {
        if (ms <= 0)
            return;
        if (&m_base != &port::systemClock()) {
            m_base.sleepMs(ms);
            return;
        }
        std::unique_lock lock(m_thread.m_mutex);
        m_thread.m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_thread.m_terminated.load(); });
    }

private:
    port::Clock& m_base;
    ConnectionControlThread& m_thread;
};

ConnectionControlThread::ConnectionControlThread(bool createSuspended, CardControl* owner, const Setup& setup)
    : m_owner(owner),
      m_card(setup.card),
      m_image(setup.image),
      m_invoker(*setup.invoker),
      m_clock(std::make_unique<ThreadClock>(*setup.clock, *this)),
      m_watch(*setup.pcsc),
      m_client(std::make_unique<PraxiConn>(setup.card, setup.image, &m_watch, m_clock.get())),
      m_suspend(createSuspended)
{
    m_worker = std::make_unique<port::Worker>([this] { Execute(); }, m_invoker);
}

ConnectionControlThread::~ConnectionControlThread()
{
    Terminate();
    Resume();
    m_worker->join();
    m_worker.reset();
}

void ConnectionControlThread::Suspend()
{
    std::lock_guard lock(m_mutex);
    m_suspend = true;
}

void ConnectionControlThread::Resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_suspend = false;
    }
    m_wake.notify_all();
}

void ConnectionControlThread::Terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
    }
    m_wake.notify_all();
}

void ConnectionControlThread::CommandChanged()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_commandGeneration;
    }
    m_wake.notify_all();
}

bool ConnectionControlThread::SuspendRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_suspend;
}

bool ConnectionControlThread::IsPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

bool ConnectionControlThread::IsIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_idle;
}

bool ConnectionControlThread::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void ConnectionControlThread::Execute()
{
    // The lowest priority for this thread only (on Linux a thread id names one thread).
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);

    while (PassBoundary()) {
        try {
            RunCommand();
        } catch (const std::exception& e) {
            ReportFailure(e.what());
            m_clock->sleepMs(kRetryPauseMs);
        } catch (...) {
            ReportFailure("unknown exception");
            m_clock->sleepMs(kRetryPauseMs);
        }
    }
    m_client.reset();   // disconnects the card and releases the PC/SC context
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
}

bool ConnectionControlThread::PassBoundary()
{
    std::unique_lock lock(m_mutex);
    if (m_suspend && !m_terminated) {
        m_paused = true;
        lock.unlock();
        m_invoker.wake();   // a main thread waiting for the pause re-checks now
        lock.lock();
        m_wake.wait(lock, [this] { return !m_suspend || m_terminated.load(); });
        m_paused = false;
    }
    return !m_terminated;
}

void ConnectionControlThread::RunCommand()
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = m_commandGeneration;
    }
    const int command = m_owner->GetCommand();
    ++m_commandsRun;
    switch (command) {
    case CARD_CMD_POLL:
        RunPoll();
        break;
    case CARD_CMD_WRITE_WEIGHT:
    case CARD_CMD_WRITE_RESULTS:
    case CARD_CMD_WRITE_ENTRY:
        RunWrite(command);
        break;
    case CARD_CMD_READ_HEADER:
        RunReadHeader();
        break;
    case CARD_CMD_READ_EXERCISES:
        RunReadExercises();
        break;
    case CARD_CMD_REINIT:
        RunReinit();
        break;
    case CARD_CMD_CLEANUP:
        RunCleanup();
        break;
    default:   // CARD_CMD_IDLE and unknown commands
        SleepUntilCommandChanges(generation);
        break;
    }
}

void ConnectionControlThread::RunPoll()
{
    const bool wasFailing = m_client->GetError() == CE_NO_DEVICE || m_client->GetError() == CE_NO_DRIVER;
    m_client->Poll();
    const ReaderWatch::Events events = m_watch.TakeEvents();
    const int state = m_client->GetState();
    if (events.removed || events.swapped || state == CS_NO_CARD)
        ForgetRecord();
    // Taken out and put in between two looks: the control sees the removal first, so that it reads the
    // header of the card now in the reader.
    if (events.swapped && state == CS_CARD_IN_READER)
        Report(CS_NO_CARD, CE_NONE, true);
    Report(state, m_client->GetError(), true);
    // A poll that cannot reach the service answers at once; do not spin on it.
    if (wasFailing)
        m_clock->sleepMs(kRetryPauseMs);
}

void ConnectionControlThread::RunWrite(int command)
{
    Report(CS_WRITING, m_client->GetError(), false);
    // Only the card whose header was read is written: when the reader may have held another card since,
    // or the client lost the card's image on the way (a reconnect that failed while the card stayed), the
    // card in the reader now is read again and must be that card.
    const bool holds = m_recordValid && m_client->HoldsListOfConnectedCard() && m_watch.StillHolds(m_recordWord);
    if (!holds && !(m_recordValid && m_client->ReadSameCardAgain(m_recordHeader))) {
        ForgetRecord();
        Report(CS_WRITE_FAILED, m_client->GetError(), true);
        return;
    }
    m_client->StoreWeight();
    if (command != CARD_CMD_WRITE_WEIGHT)
        m_client->MarkResults();
    if (command == CARD_CMD_WRITE_ENTRY) {
        m_client->WriteExerciseEntry();
    } else if (m_client->WriteCard()) {
        // The card now holds the header as written (its weight may have changed).
        std::copy_n(m_image->Bytes.begin(), m_recordHeader.size(), m_recordHeader.begin());
    }
    Report(m_client->GetState(), m_client->GetError(), true);
}

void ConnectionControlThread::RunReadHeader()
{
    Report(CS_READING_HEADER, m_client->GetError(), false);
    const DWORD seen = m_watch.Known();
    m_client->ReadHeader();
    m_client->CopyHeader();
    if (m_client->GetState() == CS_HEADER_READ) {
        m_recordValid = true;
        m_recordWord = seen;
        std::copy_n(m_image->Bytes.begin(), m_recordHeader.size(), m_recordHeader.begin());
    } else {
        ForgetRecord();
    }
    Report(m_client->GetState(), m_client->GetError(), true);
}

void ConnectionControlThread::RunReadExercises()
{
    Report(CS_READING_EXERCISES, m_client->GetError(), false);
    m_client->ReadExercises();
    Report(m_client->GetState(), m_client->GetError(), true);
}

void ConnectionControlThread::RunReinit()
{
    Report(CS_INITIALIZING, m_client->GetError(), false);
    ForgetRecord();
    const bool ok = m_client->Reinit();
    Report(m_client->GetState(), m_client->GetError(), true);
    // Without a PC/SC service the attempt fails at once: report it at once (the splash waits for the
    // reader's first report), then retry at the pace of the missing reader (whose attempt sleeps inside
    // Reinit).
    if (!ok && m_client->GetError() == CE_NO_DRIVER)
        m_clock->sleepMs(kRetryPauseMs);
}

void ConnectionControlThread::RunCleanup()
{
    Report(CS_CLEANING, m_client->GetError(), false);
    Report(m_client->GetState(), m_client->GetError(), true);
}

void ConnectionControlThread::SleepUntilCommandChanges(std::uint64_t seenGeneration)
{
    std::unique_lock lock(m_mutex);
    const auto woken = [&] { return m_commandGeneration != seenGeneration || m_suspend || m_terminated.load(); };
    if (woken())
        return;
    m_idle = true;
    lock.unlock();
    m_invoker.wake();   // a main thread waiting for the thread to go idle re-checks now
    lock.lock();
    m_wake.wait(lock, woken);
    m_idle = false;
}

void ConnectionControlThread::Report(int state, int error, bool second)
{
    if (second && m_terminated)
        return;
    const bool ran = m_invoker.invoke([this, state, error] { UpdateState(state, error); });
    if (!ran)   // nobody serves reports any more (shutting down): wait instead of spinning
        m_clock->sleepMs(kRetryPauseMs);
}

void ConnectionControlThread::UpdateState(int state, int error)
{
    try {
        m_owner->SetState(state, error);
    } catch (const std::exception& e) {
        m_owner->ReportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_owner->ReportError(QStringLiteral("unknown exception in a card report"));
    }
}

void ConnectionControlThread::ReportFailure(const char* what)
{
    qWarning("card thread: %s", what);
    const QString text = QString::fromLocal8Bit(what);
    try {
        m_invoker.invoke([this, text] { m_owner->ReportError(text); });
    } catch (...) {
    }
}

void ConnectionControlThread::ForgetRecord()
{
    m_recordValid = false;
    m_recordWord = 0;
    std::lock_guard lock(CardLock);
    m_card->Reset();
    m_card->Exercises.clear();
    m_image->ClearReadFlags();
}
