#pragma once
// How the board link's reader thread reaches the main thread: a worker hands a call over and waits until
// the main thread has run it; the main thread, while it waits for a worker to end, keeps running the calls
// that worker hands over (so a worker blocked in a handover can still finish).
#include "port/MainThreadInvoker.h"

#include <functional>

class MainThreadHandoff {
public:
    virtual ~MainThreadHandoff() = default;
    // Any thread: runs fn on the main thread and returns after it has run (at once when called there).
    virtual void invoke(const std::function<void()>& fn) = 0;
    // Main thread: returns once done() holds, running handed-over calls meanwhile. Whoever makes done()
    // true calls notify() afterwards.
    virtual void waitDraining(const std::function<bool()>& done) = 0;
    virtual void notify() = 0;
};

// Runs every call at once on the thread that hands it over (tests that do not need the main thread).
class DirectHandoff final : public MainThreadHandoff {
public:
    DirectHandoff();
    ~DirectHandoff() override;
    void invoke(const std::function<void()>& fn) override { fn(); }
    void waitDraining(const std::function<bool()>& done) override;
    void notify() override;

private:
    struct State;
    State* state_;
};

// The program's handover: the process-wide port::MainThreadInvoker (or a given one). Calls run on the Qt
// main thread, from its event loop or while the main thread waits (waitDraining, drain), together with
// every other worker's calls onto the main thread. Without a QCoreApplication every call runs at once on
// its own thread. A call the invoker has cancelled (it shuts down) is not run.
class QueuedHandoff final : public MainThreadHandoff {
public:
    explicit QueuedHandoff(port::MainThreadInvoker& invoker = port::MainThreadInvoker::instance());
    void invoke(const std::function<void()>& fn) override;
    void waitDraining(const std::function<bool()>& done) override;
    void notify() override;
    // Main thread: runs the calls waiting now. Returns how many ran.
    int drain();

private:
    port::MainThreadInvoker& invoker_;
};

// The process-wide queued handover.
MainThreadHandoff& defaultMainThreadHandoff();
