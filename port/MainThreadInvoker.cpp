/*
 * Lets worker threads run functions on the main thread and wait for them. invoke queues a Call in
 * the shared State and wakes the main thread through its condition variable. At most once per
 * pending batch it also posts a queued Qt call that drains every registered invoker, then blocks
 * until the call is Done or Cancelled. The main thread serves the queue in drain, from its event
 * loop or while it waits in waitWhileDraining, so a main thread joining a Worker keeps serving
 * that worker's calls. cancelAll fails queued and later calls until resume.
 */
#include "port/MainThreadInvoker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace port {

namespace {

// A call goes from Queued to Running to Done; only a Queued call can become Cancelled, so one
// already running always finishes.
enum class CallStatus { Queued, Running, Done, Cancelled };

// Shared between the waiting worker and the queue, so it outlives being popped from the queue.
struct Call {
    std::function<void()> fn;
    CallStatus status = CallStatus::Queued;
    std::exception_ptr error;
};

} // namespace

struct MainThreadInvoker::State {
    mutable std::mutex mutex;
    std::condition_variable callFinished; // workers wait here for their call
    std::condition_variable mainWake;     // the main thread's waitWhileDraining waits here
    std::deque<std::shared_ptr<Call>> queue;
    bool cancelled = false;
    // True while a posted Qt wake is outstanding, so a burst of invokes posts only one.
    bool wakePosted = false;
    // Bumped by wake(); waitWhileDraining compares it with a snapshot to notice wakes that queued
    // nothing.
    unsigned wakeCount = 0;
    std::thread::id creator = std::this_thread::get_id();

    bool onMainThread() const
    {
        if (const QCoreApplication* app = QCoreApplication::instance())
            return app->thread() == QThread::currentThread();
        // Without a QCoreApplication the thread that built the State counts as the main thread.
        return std::this_thread::get_id() == creator;
    }

    // The caller holds the mutex. The running call is no longer in the queue and is not affected.
    void cancelQueued()
    {
        for (auto& call : queue)
            call->status = CallStatus::Cancelled;
        queue.clear();
    }
};

namespace {

// Pops one call at a time and runs it without the mutex, so a call may itself invoke or queue
// work. Calls queued meanwhile are run in the same pass. Returns how many ran.
int drain(MainThreadInvoker::State& s)
{
    int ran = 0;
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::lock_guard lock(s.mutex);
            // Cleared under the mutex on every round, so an invoke after the queue has emptied
            // posts a fresh wake.
            s.wakePosted = false;
            if (s.queue.empty())
                break;
            call = std::move(s.queue.front());
            s.queue.pop_front();
            call->status = CallStatus::Running;
        }
        std::exception_ptr error;
        try {
            call->fn();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(s.mutex);
            // The worker becomes the only owner of the exception: no reference stays on this thread.
            call->error = std::move(error);
            call->status = CallStatus::Done;
        }
        // notify_all because several workers may wait on this condition variable, each for its own
        // call.
        s.callFinished.notify_all();
        ++ran;
    }
    return ran;
}


// Every live invoker, for the wake-ups posted to the main thread's event loop.
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
std::vector<std::weak_ptr<MainThreadInvoker::State>>& registry()
{
    static std::vector<std::weak_ptr<MainThreadInvoker::State>> r;
    return r;
}

void drainRegistered()
{
    // Strong references are copied under the registry lock and drained outside it, so no running
    // call holds that lock.
    std::vector<std::shared_ptr<MainThreadInvoker::State>> live;
    {
        std::lock_guard lock(registryMutex());
        for (auto& weak : registry())
            if (auto strong = weak.lock())
                live.push_back(std::move(strong));
    }
    for (auto& state : live)
        drain(*state);
}

void registerState(const std::shared_ptr<MainThreadInvoker::State>& state)
{
    std::lock_guard lock(registryMutex());
    auto& r = registry();
    // Expired entries are pruned on each registration.
    r.erase(std::remove_if(r.begin(), r.end(), [](const auto& w) { return w.expired(); }), r.end());
    r.push_back(state);
}

// Wakes the main thread's event loop. The posted call carries nothing and reads only what our own mutex
// guards, and no code of ours looks at Qt's event object, so no data passes through Qt's (uninstrumented)
// event queue unsynchronised.
void postWake(const std::shared_ptr<MainThreadInvoker::State>&)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // nobody runs an event loop: the main thread serves calls only while it waits
    // The queued lambda runs on the application's thread and drains every live invoker.
    QMetaObject::invokeMethod(app, [] { drainRegistered(); }, Qt::QueuedConnection);
}

} // namespace

MainThreadInvoker& MainThreadInvoker::instance()
{
    static MainThreadInvoker invoker;
    return invoker;
}

MainThreadInvoker::MainThreadInvoker() : state_(std::make_shared<State>()) { registerState(state_); }

// Queued calls are cancelled and their workers woken; their invoke returns false.
MainThreadInvoker::~MainThreadInvoker()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        state_->cancelQueued();
    }
    state_->callFinished.notify_all();
}

bool MainThreadInvoker::isMainThread() const { return state_->onMainThread(); }

bool MainThreadInvoker::invoke(std::function<void()> fn)
{
    State& s = *state_;
    // On the main thread the function runs at once, because queueing it would leave the main
    // thread waiting on itself; its exceptions propagate directly.
    if (s.onMainThread()) {
        {
            std::lock_guard lock(s.mutex);
            if (s.cancelled)
                return false;
        }
        fn();
        return true;
    }

    auto call = std::make_shared<Call>();
    call->fn = std::move(fn);
    bool post = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.cancelled)
            return false;
        s.queue.push_back(call);
        post = !s.wakePosted;
        s.wakePosted = true;
    }
    // mainWake reaches a main thread blocked in waitWhileDraining; postWake reaches one running
    // its event loop.
    s.mainWake.notify_all();
    if (post)
        postWake(state_);

    std::unique_lock lock(s.mutex);
    s.callFinished.wait(lock, [&] { return call->status == CallStatus::Done || call->status == CallStatus::Cancelled; });
    if (call->status == CallStatus::Cancelled)
        return false;
    // The exception is taken out and the lock released before rethrowing, so the mutex is not held
    // while it propagates.
    if (call->error) {
        std::exception_ptr error = std::move(call->error);
        lock.unlock();
        std::rethrow_exception(error);
    }
    return true;
}

int MainThreadInvoker::drainPending()
{
    if (!state_->onMainThread())
        return 0;
    return drain(*state_);
}

bool MainThreadInvoker::waitWhileDraining(const std::function<bool()>& done, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    State& s = *state_;
    // A negative timeout waits without limit.
    const auto deadline = timeoutMs < 0 ? clock::time_point::max() : clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        unsigned seen;
        {
            std::lock_guard lock(s.mutex);
            // The snapshot is taken before draining and checking `done`, so a wake that arrives
            // between the check and the wait is still noticed.
            seen = s.wakeCount;
        }
        // Off the main thread this only waits and does not serve calls.
        if (s.onMainThread())
            drain(s);
        if (done())
            return true;
        const auto now = clock::now();
        if (now >= deadline)
            return false;
        // Waits at most 20 ms per round, so a `done` condition that signals nothing is still
        // polled.
        auto until = now + std::chrono::milliseconds(20);
        if (until > deadline)
            until = deadline;
        std::unique_lock lock(s.mutex);
        s.mainWake.wait_until(lock, until, [&] { return !s.queue.empty() || s.wakeCount != seen; });
    }
}

void MainThreadInvoker::wake()
{
    {
        std::lock_guard lock(state_->mutex);
        ++state_->wakeCount;
    }
    state_->mainWake.notify_all();
}

void MainThreadInvoker::cancelAll()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        state_->cancelQueued();
    }
    state_->callFinished.notify_all();
    // mainWake is also notified so a main thread blocked in waitWhileDraining rechecks.
    state_->mainWake.notify_all();
}

void MainThreadInvoker::resume()
{
    std::lock_guard lock(state_->mutex);
    // Only clears the flag; calls already cancelled stay cancelled.
    state_->cancelled = false;
}

int MainThreadInvoker::pendingCount() const
{
    std::lock_guard lock(state_->mutex);
    return int(state_->queue.size());
}

bool MainThreadInvoker::isCancelled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

struct Worker::Shared {
    std::atomic<bool> finished{false};
};

Worker::Worker(std::function<void()> body, MainThreadInvoker& invoker)
    : shared_(std::make_shared<Shared>()), invoker_(invoker)
{
    // The thread holds its own reference to Shared. Exceptions from body are logged and end only
    // the thread; finished is set before wake so a waiting join sees it.
    thread_ = std::thread([shared = shared_, body = std::move(body), &invoker] {
        try {
            body();
        } catch (const std::exception& e) {
            qWarning("worker thread ended by an exception: %s", e.what());
        } catch (...) {
            qWarning("worker thread ended by an exception");
        }
        shared->finished.store(true);
        invoker.wake();
    });
}

Worker::~Worker() { join(); }

void Worker::join()
{
    if (!thread_.joinable())
        return;
    // On the main thread it keeps serving calls until the thread is finished, so a thread blocked
    // in invoke can still end before join.
    if (invoker_.isMainThread())
        invoker_.waitWhileDraining([this] { return shared_->finished.load(); });
    thread_.join();
}

bool Worker::finished() const { return shared_->finished.load(); }

void runBesideEventLoop(const std::function<void()>& body, MainThreadInvoker& invoker)
{
    // Without an event loop, or off the main thread, the body simply runs inline.
    if (!QCoreApplication::instance() || !invoker.isMainThread()) {
        body();
        return;
    }
    std::exception_ptr failure;
    Worker worker(
        [&] {
            try {
                body();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        invoker);
    while (!worker.finished()) {
        // User input is excluded so clicks and keys do not reach the windows while the body runs.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        invoker.waitWhileDraining([&] { return worker.finished(); }, 20);
    }
    worker.join();
    // The body's exception is rethrown on the caller's thread after the worker has been joined.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace port
