#pragma once
// Blocking calls from worker threads onto the Qt main thread: a worker hands a piece of work to the
// main thread and waits until it has run there.
//
//   worker:       if (!MainThreadInvoker::instance().invoke([&] { form.showProgress(n); })) return; // cancelled
//   main thread:  worker.join();   // a port::Worker: serves the worker's calls while it waits for its end
//
// A call made on the main thread runs at once. A call from a worker is queued, the main thread's event loop
// is woken and the worker waits until the main thread has run it. The main thread also runs queued calls
// whenever it waits through waitWhileDraining() or Worker::join(), so a worker blocked in a call never
// deadlocks a main thread that is waiting for that worker to end (Qt::BlockingQueuedConnection would).
// An exception thrown by the call is carried back and rethrown in the calling thread.
#include <functional>
#include <memory>
#include <thread>

namespace port {

class MainThreadInvoker {
public:
    // The process-wide invoker (the main thread is the thread of the QCoreApplication).
    static MainThreadInvoker& instance();

    // An invoker of its own (tests); the main thread is the QCoreApplication's thread, or the creating
    // thread while there is no application object.
    MainThreadInvoker();
    ~MainThreadInvoker(); // cancels what is still pending
    MainThreadInvoker(const MainThreadInvoker&) = delete;
    MainThreadInvoker& operator=(const MainThreadInvoker&) = delete;

    // Runs fn on the main thread and waits until it has run. Answers true when it ran, false when it was
    // cancelled (cancelAll) before it started; fn is then never run.
    bool invoke(std::function<void()> fn);

    // Main thread: runs every call queued so far (and any queued while they run). Answers how many ran.
    int drainPending();

    // Main thread: waits until done() answers true, running queued calls meanwhile. done() is checked after
    // every call, whenever wake() is called, and at least every 20 ms. timeoutMs < 0 waits without limit.
    // Answers done().
    bool waitWhileDraining(const std::function<bool()>& done, int timeoutMs = -1);

    // Any thread: makes a waitWhileDraining() check its condition now.
    void wake();

    // Any thread: the queued calls and every later one answer false without running, until resume().
    // For shutting down when the main thread no longer serves calls.
    void cancelAll();
    void resume();
    bool isCancelled() const;

    // Calls queued and not yet started.
    int pendingCount() const;

    bool isMainThread() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A thread that runs one function. join() from the main thread serves the thread's invoke() calls until
// the function has returned, then joins. The destructor joins (the same way) when join() was not called.
class Worker {
public:
    explicit Worker(std::function<void()> body, MainThreadInvoker& invoker = MainThreadInvoker::instance());
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void join();
    bool finished() const;
    bool joinable() const { return thread_.joinable(); }

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    MainThreadInvoker& invoker_;
    std::thread thread_;
};

// Main thread: runs body on a worker thread and waits for its end while the main thread's event loop goes
// on: windows repaint, timers fire and queued calls (the worker's invoke() among them) run; input to the
// windows waits until body has returned. For long work that nothing may touch meanwhile (the database at
// start-up), so that the program does not stand frozen. An exception of body is rethrown here. Elsewhere
// (a worker thread, no application object) body runs at once on the calling thread.
void runBesideEventLoop(const std::function<void()>& body, MainThreadInvoker& invoker = MainThreadInvoker::instance());

} // namespace port
