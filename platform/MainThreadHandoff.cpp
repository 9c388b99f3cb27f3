#include "platform/MainThreadHandoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <vector>
#include <memory>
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

struct QueuedHandoff::State {
    struct Call {
        std::function<void()> fn;
        bool done = false;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<Call>> queue;
    std::uint64_t generation = 0;
};

namespace {
int drainState(QueuedHandoff::State& state);

// Every live queued handover, for the calls posted to the event loop.
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<QueuedHandoff::State>> states;
};
Registry& registry()
{
    static Registry r;
    return r;
}

void drainRegistered()
{
    std::vector<std::shared_ptr<QueuedHandoff::State>> live;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (const auto& w : registry().states)
            if (auto s = w.lock())
                live.push_back(std::move(s));
    }
    for (const auto& s : live)
        drainState(*s);
}

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

QueuedHandoff::QueuedHandoff() : state_(std::make_shared<State>())
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().states.push_back(state_);
}

QueuedHandoff::~QueuedHandoff()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& states = registry().states;
    states.erase(std::remove_if(states.begin(), states.end(),
                                [&](const std::weak_ptr<State>& w) {
                                    auto s = w.lock();
                                    return !s || s == state_;
                                }),
                 states.end());
}

void QueuedHandoff::invoke(const std::function<void()>& fn)
{
    if (onMainThread()) {
        fn();
        return;
    }
    auto call = std::make_shared<State::Call>();
    call->fn = fn;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->queue.push_back(call);
        ++state_->generation;
    }
    state_->cv.notify_all();
    // The posted call carries no data: it finds the queues through the registry, under our own lock
    // (nothing of ours travels through Qt's event queue).
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { drainRegistered(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->cv.wait(lock, [&] { return call->done; });
}

namespace {
int drainState(QueuedHandoff::State& state)
{
    int ran = 0;
    for (;;) {
        std::shared_ptr<QueuedHandoff::State::Call> call;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.queue.empty())
                return ran;
            call = state.queue.front();
            state.queue.pop_front();
        }
        call->fn();
        ++ran;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            call->done = true;
        }
        state.cv.notify_all();
    }
}
} // namespace

int QueuedHandoff::drain() { return drainState(*state_); }

void QueuedHandoff::waitDraining(const std::function<bool()>& done)
{
    for (;;) {
        drain();
        std::uint64_t gen;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            gen = state_->generation;
        }
        if (done())
            return;
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->cv.wait(lock, [&] { return state_->generation != gen || !state_->queue.empty(); });
    }
}

void QueuedHandoff::notify()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->generation;
    }
    state_->cv.notify_all();
}

MainThreadHandoff& defaultMainThreadHandoff()
{
    static QueuedHandoff handoff;
    return handoff;
}
