/*
 * Implements the two handovers. DirectHandoff runs calls in place and waits on a generation
 * counter bumped by notify. QueuedHandoff forwards to port::MainThreadInvoker, or runs the call in
 * place when no Qt application exists.
 */
#include "platform/MainThreadHandoff.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdint>
#include <mutex>

struct DirectHandoff::State {
    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t generation = 0;
};

DirectHandoff::DirectHandoff() : state_(new State) {}
DirectHandoff::~DirectHandoff() { delete state_; }

void DirectHandoff::waitDraining(const std::function<bool()>& done)
{
    // The generation is read before done() is checked. A notify that lands between the check and
    // the wait still changes the generation, so the wait returns at once, and every wake-up checks
    // done() again.
    for (;;) {
        std::uint64_t gen;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            gen = state_->generation;
        }
        if (done())
            return;
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->cv.wait(lock, [&] { return state_->generation != gen; });
    }
}

void DirectHandoff::notify()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->generation;
    }
    state_->cv.notify_all();
}

QueuedHandoff::QueuedHandoff(port::MainThreadInvoker& invoker) : invoker_(invoker) {}

void QueuedHandoff::invoke(const std::function<void()>& fn)
{
    // Without an application nobody would serve the call (the invoker's main thread is then the thread
    // that made it): run it here, on the calling thread.
    if (!QCoreApplication::instance()) {
        fn();
        return;
    }
    invoker_.invoke(fn);
}

void QueuedHandoff::waitDraining(const std::function<bool()>& done) { invoker_.waitWhileDraining(done); }

void QueuedHandoff::notify() { invoker_.wake(); }

int QueuedHandoff::drain() { return invoker_.drainPending(); }

MainThreadHandoff& defaultMainThreadHandoff()
{
    static QueuedHandoff handoff;
    return handoff;
}
