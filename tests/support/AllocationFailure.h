#pragma once
// Allocation failure on demand, for the tests of what code does without memory: an allocator of the test
// (operator new, libcrypto's allocator) asks its thread's plan whether the allocation fails. Once armed, the
// n-th allocation (counted from 0) fails, and with keepFailing every one after it as well (memory that stays
// short).

namespace testsupport {

struct AllocationPlan {
    long allocationsBeforeFailure = -1; // -1: none fails
    bool keepFailing = false;
    bool failureReached = false;
    long allocations = 0; // counted whether armed or not

    bool nextFails()
    {
        ++allocations;
        if (allocationsBeforeFailure > 0)
            --allocationsBeforeFailure;
        else if (allocationsBeforeFailure == 0) {
            if (!keepFailing)
                allocationsBeforeFailure = -1;
            failureReached = true;
            return true;
        }
        return false;
    }
};

// The plan of this thread; the allocators of other threads fail nothing.
inline thread_local AllocationPlan t_allocationPlan;

// Arms this thread's plan while it lives.
class AllocationFailure {
public:
    AllocationFailure(long n, bool keepFailing)
    {
        t_allocationPlan.failureReached = false;
        t_allocationPlan.keepFailing = keepFailing;
        t_allocationPlan.allocationsBeforeFailure = n;
    }
    ~AllocationFailure() { disarm(); }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    // True when the failure came.
    bool disarm()
    {
        t_allocationPlan.allocationsBeforeFailure = -1;
        t_allocationPlan.keepFailing = false;
        return t_allocationPlan.failureReached;
    }
};

} // namespace testsupport
