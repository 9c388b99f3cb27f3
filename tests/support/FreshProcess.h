#pragma once
// What a process does once only (its first use of a library, a table it keeps for good) is tested in a
// process of its own: the threadsafe death-test style starts the test program afresh and runs the test
// again up to this call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// Runs check in a fresh process; check answers what went wrong (null: nothing), and the test fails with it.
// Call it from a test whose suite name ends in DeathTest (GoogleTest runs those first).
inline void ExpectPassesInAFreshProcess(const char* (*check)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const char* problem = check();
            if (problem)
                std::fprintf(stderr, "%s\n", problem);
            std::exit(problem ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace testsupport
