/*
 * Exercises MainThreadInvoker across threads. A call made on the main thread runs at once. A
 * Worker's invoke queues its call and blocks until the main thread runs it, then returns true; if
 * cancelAll releases it first, it returns false. The tests expect queued calls to be served by
 * Worker::join, a running Qt event loop, drainPending and waitWhileDraining, all on the main
 * thread. An exception thrown by a call reaches the worker that made it.
 */
#include "port/MainThreadInvoker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

using port::MainThreadInvoker;
using port::Worker;

// Busy-waits (no sleeping) until the worker's call is queued; bounded by the worker's own progress.
void waitUntilQueued(const MainThreadInvoker& invoker, int count)
{
    // Spins with yield rather than sleeping, so the test goes on as soon as the worker's call
    // shows in pendingCount.
    while (invoker.pendingCount() < count)
        std::this_thread::yield();
}

TEST(MainThreadInvoker, CallOnTheMainThreadRunsAtOnce)
{
    MainThreadInvoker invoker;
    bool ran = false;
    EXPECT_TRUE(invoker.isMainThread());
    EXPECT_TRUE(invoker.invoke([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(invoker.pendingCount(), 0);
}

TEST(MainThreadInvoker, WorkerBlockedInACallDoesNotDeadlockAMainThreadThatJoinsIt)
{
    MainThreadInvoker invoker;
    QThread* mainThread = QThread::currentThread();
    int calls = 0; // touched only on the main thread; the invoker orders the accesses
    bool allOnMain = true;
    std::vector<int> seenByWorker;
    Worker worker(
        [&] {
            for (int i = 0; i < 50; ++i) {
                bool ok = invoker.invoke([&] {
                    ++calls;
                    allOnMain = allOnMain && QThread::currentThread() == mainThread;
                });
                EXPECT_TRUE(ok);
                seenByWorker.push_back(calls); // the call has finished when invoke returns
            }
        },
        invoker);
    // The main thread blocks here while the worker blocks in invoke; the test expects join to
    // serve the queued calls, since otherwise neither thread could go on.
    worker.join();
    EXPECT_EQ(calls, 50);
    EXPECT_TRUE(allOnMain);
    ASSERT_EQ(seenByWorker.size(), 50u);
    // Entry i equal to i + 1 shows the calls ran one at a time, in order, each finished before its
    // invoke returned.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seenByWorker[i], i + 1);
}

TEST(MainThreadInvoker, TheEventLoopServesCallsWithoutAnyoneDraining)
{
    MainThreadInvoker invoker;
    QEventLoop loop;
    bool ran = false;
    Worker worker([&] { invoker.invoke([&] { ran = true; loop.quit(); }); }, invoker);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // safety net only: the call quits the loop
    // Nothing drains or joins before exec returns, so only the event loop can have run the queued
    // call.
    loop.exec();
    EXPECT_TRUE(ran);
    worker.join();
}

TEST(MainThreadInvoker, ManyWorkersAreServedInTurn)
{
    MainThreadInvoker invoker;
    long counter = 0; // not atomic: every change runs on the main thread
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < 4; ++w)
        workers.push_back(std::make_unique<Worker>(
            [&] {
                for (int i = 0; i < 200; ++i)
                    invoker.invoke([&] { ++counter; });
            },
            invoker));
    for (auto& w : workers)
        w->join();
    // Four workers times 200 calls gives 800; a lost increment from calls running at once would
    // show as a lower count.
    EXPECT_EQ(counter, 800);
}

TEST(MainThreadInvoker, CancelAllReleasesAWaitingWorkerWithoutRunningItsCall)
{
    MainThreadInvoker invoker;
    std::atomic<bool> ran{false};
    std::atomic<int> answer{-1};
    Worker worker([&] { answer = invoker.invoke([&] { ran = true; }) ? 1 : 0; }, invoker);
    // Cancelling only after the call is queued makes the test cover a waiting worker being
    // released, not a fresh call being refused.
    waitUntilQueued(invoker, 1);
    invoker.cancelAll();
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(invoker.isCancelled());

    // Later calls are refused at once, on any thread, until resume().
    EXPECT_FALSE(invoker.invoke([&] { ran = true; }));
    Worker late([&] { answer = invoker.invoke([&] { ran = true; }) ? 1 : 0; }, invoker);
    late.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(ran.load());

    // After resume the next worker's call runs and invoke returns true.
    invoker.resume();
    Worker again([&] { answer = invoker.invoke([&] { ran = true; }) ? 1 : 0; }, invoker);
    again.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_TRUE(ran.load());
}

TEST(MainThreadInvoker, AnExceptionOfTheCallIsRethrownInTheWorker)
{
    MainThreadInvoker invoker;
    std::string caught;
    Worker worker(
        [&] {
            try {
                invoker.invoke([] { throw std::runtime_error("card lost"); });
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
        },
        invoker);
    worker.join();
    EXPECT_EQ(caught, "card lost");
}

TEST(MainThreadInvoker, DrainingRunsQueuedCallsOnlyOnTheMainThread)
{
    MainThreadInvoker invoker;
    std::atomic<int> drainedByWorker{-1};
    Worker other([&] { drainedByWorker = invoker.drainPending(); }, invoker);
    other.join();
    // Called from a worker, drainPending runs nothing and reports 0.
    EXPECT_EQ(drainedByWorker.load(), 0);

    int ran = 0;
    Worker worker([&] { invoker.invoke([&] { ++ran; }); }, invoker);
    waitUntilQueued(invoker, 1);
    // On the main thread it runs the one queued call, which also unblocks the worker before join.
    EXPECT_EQ(invoker.drainPending(), 1);
    EXPECT_EQ(ran, 1);
    worker.join();
}

TEST(MainThreadInvoker, WaitWhileDrainingReturnsWhenTheConditionHoldsOrTheTimeOutEnds)
{
    MainThreadInvoker invoker;
    // A condition that never holds with a time-out of 0 gives false without waiting.
    EXPECT_FALSE(invoker.waitWhileDraining([] { return false; }, 0));

    std::atomic<bool> flag{false};
    Worker worker(
        [&] {
            flag = true;
            invoker.wake();
        },
        invoker);
    EXPECT_TRUE(invoker.waitWhileDraining([&] { return flag.load(); }));
    worker.join();
}

TEST(MainThreadInvoker, TheProcessWideInvokerServesWorkers)
{
    int ran = 0;
    // Built without an invoker, this Worker is expected to use the process-wide instance, whose
    // join serves the call.
    Worker worker([&] { MainThreadInvoker::instance().invoke([&] { ++ran; }); });
    worker.join();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(MainThreadInvoker::instance().isMainThread());
}

} // namespace

// Long work beside the event loop: while it runs, the main thread's timers fire (the worker waits for one,
// so the test would hang without them) and its queued calls run; the work's exception reaches the caller.
TEST(MainThreadInvoker, WorkBesideTheEventLoopKeepsTimersAndCallsGoingAndCarriesItsException)
{
    MainThreadInvoker invoker;
    QThread* mainThread = QThread::currentThread();
    std::atomic<bool> timerFired{false};
    // A zero-delay timer fires only when the main thread processes events, and the work below
    // spins until it has.
    QTimer::singleShot(0, [&] { timerFired = true; });
    bool workOnWorker = false;
    bool callOnMain = false;
    port::runBesideEventLoop(
        [&] {
            workOnWorker = QThread::currentThread() != mainThread;
            while (!timerFired)
                std::this_thread::yield();
            EXPECT_TRUE(invoker.invoke([&] { callOnMain = QThread::currentThread() == mainThread; }));
        },
        invoker);
    EXPECT_TRUE(workOnWorker);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(callOnMain);

    EXPECT_THROW(port::runBesideEventLoop([] { throw std::runtime_error("failed"); }, invoker), std::runtime_error);
}
