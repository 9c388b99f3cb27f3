// The queued handover: a worker's call runs on the main thread, from the event loop or while the main
// thread waits for the worker.
#include "platform/MainThreadHandoff.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(QueuedHandoff, RunsAWorkersCallOnTheMainThreadFromTheEventLoop)
{
    QueuedHandoff handoff;
    const auto mainId = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        handoff.invoke([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranOn, mainId);
}

TEST(QueuedHandoff, WaitDrainingRunsCallsUntilTheWorkerIsDone)
{
    QueuedHandoff handoff;
    std::atomic<bool> done{false};
    int calls = 0;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            handoff.invoke([&] { ++calls; });
        done = true;
        handoff.notify();
    });
    handoff.waitDraining([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(calls, 20);
}

TEST(QueuedHandoff, TheMainThreadRunsItsOwnCallAtOnce)
{
    QueuedHandoff handoff;
    bool ran = false;
    handoff.invoke([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(QueuedHandoff, ServesTheProcessWideInvokersCallsWhileTheBoardLinkWaits)
{
    // One queue for every worker: the main thread waiting for the board reader also serves, say, the card
    // thread's reports, so neither can block the other.
    QueuedHandoff handoff;
    std::atomic<bool> done{false};
    bool otherRan = false;
    std::thread other([&] {
        EXPECT_TRUE(port::MainThreadInvoker::instance().invoke([&] { otherRan = true; }));
        done = true;
        handoff.notify();
    });
    handoff.waitDraining([&] { return done.load(); });
    other.join();
    EXPECT_TRUE(otherRan);
}
