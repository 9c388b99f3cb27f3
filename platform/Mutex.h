#pragma once
// A lock that the thread holding it may take again (a critical section). Base of the sample store; the
// card lock is one too. lock()/unlock() let std::lock_guard and std::unique_lock hold it.
#include <mutex>

class Mutex {
public:
    Mutex() = default;
    virtual ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mutex_;
};
