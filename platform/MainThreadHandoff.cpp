#include "platform/MainThreadHandoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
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
bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

QueuedHandoff::QueuedHandoff() : state_(std::make_shared<State>()) {}
QueuedHandoff::~QueuedHandoff() = default;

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
    std::weak_ptr<State> weak = state_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            if (auto state = weak.lock())
                drainState(*state);
        },
        Qt::QueuedConnection);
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
