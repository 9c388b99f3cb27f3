#pragma once
// The card thread: runs, over and over, the card command that the card control's command word names
// (card/CardCodes.h), one at a time, with the card client PraxiConn. Before and after a command it reports
// (state, error) to the main thread, where CardControl::SetState stores the pair, tells the observers and
// picks the next command. The thread never changes the command word itself.
//
//   command             first report  operations                                      second report
//   0 poll              -             Poll                                            client state
//   1 write weight      4             StoreWeight, WriteCard                          7 or 8
//   2 write results     4             StoreWeight, MarkResults, WriteCard             7 or 8
//   3 read header       5             ReadHeader, CopyHeader                          11 or 10
//   4 read exercises    6             ReadExercises                                   9 or 10
//   5 re-initialise     16            Reinit                                          client state
//   6 clean-up          12            -                                               client state
//   8 write entry       4             StoreWeight, MarkResults, WriteExerciseEntry    client state
//   7, 9 and above: nothing; the thread sleeps until the command word changes.
//
// Reports are blocking calls onto the main thread (port::MainThreadInvoker): the thread waits while the
// main thread runs them. A pause takes effect only at a command boundary (never between the two reports
// of a command); a new command or Resume ends it. Terminate lets the command in progress finish its
// operations and skips its second report. The destructor (main thread) terminates and joins, serving the
// thread's pending reports meanwhile, so it never deadlocks on a report.
//
// The card in the reader is never written with another card's data: the thread keeps track of whether the
// record was read from the card now in the reader (see ReaderWatch). After a removal, or when the reader's
// event count shows that the card was taken out and put in between two looks, the record of the old card
// is cleared (and such a swap is reported as "no card" before "card in reader", so that the new card's
// header is read). A write is only done on the card whose header was read: when the reader no longer
// holds it undisturbed (taken out and put back, say while its exercise list was open), the card in the
// reader is read again first, and it is written with this session's results and weight only when it is
// the same card (same header bytes: code, name and the rest); another card gets nothing.
#include "card/PraxiConn.h"
#include "card/ReaderWatch.h"
#include "port/Clock.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CardControl;
class Card;
class CardImage;
namespace port {
class MainThreadInvoker;
class Pcsc;
class Worker;
} // namespace port

class ConnectionControlThread {
public:
    // Pause between retries after a failure that the service answers at once (no PC/SC service): the
    // same pace as with no reader, whose re-initialisation waits this long.
    static constexpr int kRetryPauseMs = PraxiConn::kNoReaderSleepMs;

    struct Setup {
        Card* card;
        CardImage* image;
        port::Pcsc* pcsc;
        port::Clock* clock;
        port::MainThreadInvoker* invoker;
    };

    // Starts the thread, paused when createSuspended (it then waits until Resume or a new command).
    ConnectionControlThread(bool createSuspended, CardControl* owner, const Setup& setup);
    // Main thread: Terminate, Resume, wait for the loop to end (serving its reports), free the client.
    ~ConnectionControlThread();
    ConnectionControlThread(const ConnectionControlThread&) = delete;
    ConnectionControlThread& operator=(const ConnectionControlThread&) = delete;

    // Any thread.
    void Suspend();
    void Resume();
    void Terminate();
    // The command word changed: wakes a thread that sleeps on an idle command.
    void CommandChanged();

    bool SuspendRequested() const;
    // The thread has stopped at a command boundary and waits to be resumed.
    bool IsPaused() const;
    bool Terminated() const { return m_terminated.load(); }
    // The thread's loop has ended.
    bool Finished() const;
    // The thread sleeps on an idle command until the command word changes.
    bool IsIdle() const;
    // Times the command word was read and acted on.
    std::uint64_t CommandsRun() const { return m_commandsRun.load(); }

    // The card image the client fills.
    const CardImage& Image() const { return *m_image; }

private:
    class ThreadClock;

    void Execute();
    // Waits at the command boundary while a pause is requested; false when told to terminate.
    bool PassBoundary();
    void RunCommand();
    void RunPoll();
    void RunWrite(int command);
    void RunReadHeader();
    void RunReadExercises();
    void RunReinit();
    void RunCleanup();
    void SleepUntilCommandChanges(std::uint64_t seenGeneration);

    // Synchronised report of (state, error); skipped once told to terminate when `second`.
    void Report(int state, int error, bool second);
    void UpdateState(int state, int error);   // main thread
    void ReportFailure(const char* what);

    // The record no longer belongs to the card in the reader: clear it and the image's read blocks.
    void ForgetRecord();

    CardControl* m_owner;
    Card* m_card;
    CardImage* m_image;
    port::MainThreadInvoker& m_invoker;
    std::unique_ptr<ThreadClock> m_clock;
    ReaderWatch m_watch;
    std::unique_ptr<PraxiConn> m_client;

    // The record was read from the card that the reader held with this state word; the card's header
    // bytes as read (and as last written).
    bool m_recordValid = false;
    DWORD m_recordWord = 0;
    std::array<std::uint8_t, CardImage::kHeaderSize> m_recordHeader{};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_suspend = false;
    bool m_paused = false;
    bool m_finished = false;
    bool m_idle = false;
    std::atomic<std::uint64_t> m_commandsRun{0};
    std::uint64_t m_commandGeneration = 0;
    std::atomic<bool> m_terminated{false};

    std::unique_ptr<port::Worker> m_worker;   // last: started when everything else is ready
};
