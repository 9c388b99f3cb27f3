/*
 * Checks the program's random numbers and its date values. EngineRandom is a seedable std::mt19937
 * source, and a process-wide source can be reseeded or swapped in a scope. Date values count days
 * since 1899-12-30 in local time, with the fraction giving the time of day.
 */
#include "port/DateTime.h"
#include "port/Random.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

// Any n of zero or below gives 0, including the int minimum, where negating n would overflow.
// Seven outcomes all appearing in 2000 draws shows the whole range 0 to 6 is reachable.
TEST(Random, RangeAndZero)
{
    port::EngineRandom r(1234);
    for (int n : {0, -5, std::numeric_limits<int>::min()})
        EXPECT_EQ(r.random(n), 0) << n;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = r.random(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(r.random(1), 0);
    const int big = r.random(std::numeric_limits<int>::max());
    EXPECT_GE(big, 0);
}

TEST(Random, OneSeedGivesOneSequenceFromTheStandardEngine)
{
    port::EngineRandom a(42), b(7);
    b.seed(42);
    std::mt19937 reference(42);
    for (int i = 0; i < 100; ++i) {
        // The 32-bit engine output times n, shifted right by 32, scales it into 0..n-1. For
        // example, an output of 2^31 with n = 1000 gives 500.
        const int expected = int((std::uint64_t(reference()) * 1000u) >> 32);
        const int va = a.random(1000);
        EXPECT_EQ(va, expected);
        EXPECT_EQ(b.random(1000), va);
    }
}

// Seeding the shared source twice with 99 repeats the draw. With a ScriptedRandom installed,
// out-of-range script values are taken into range: 10 gives 10 mod 4 = 2 and -1 gives 3. random(0)
// still reaches the source, since it appears among the requests.
TEST(Random, ProcessWideSourceIsSeedableAndReplaceable)
{
    port::randomSeed(99);
    const int first = port::random(1 << 30);
    port::randomSeed(99);
    EXPECT_EQ(port::random(1 << 30), first);

    testsupport::ScriptedRandom scripted({3, 10, -1});
    {
        testsupport::ScopedRandomSource use(scripted);
        EXPECT_EQ(port::random(5), 3);
        EXPECT_EQ(port::random(4), 2);  // 10 mod 4
        EXPECT_EQ(port::random(4), 3);  // -1 taken into range
        EXPECT_EQ(port::random(0), 0);
        testsupport::ManualClock clock(0, QDateTime(QDate(2026, 1, 5), QTime(0, 0, 1, 500)));
        // The recorded seed is 1500 for a clock at 00:00:01.500, which equals the milliseconds
        // since midnight of that time.
        port::randomize(clock);
    }
    EXPECT_EQ(scripted.requests, (std::vector<int>{5, 4, 4, 0}));
    EXPECT_EQ(scripted.seeds, (std::vector<std::uint32_t>{1500}));
    // Once the ScopedRandomSource is gone, the process-wide source is no longer the scripted one.
    EXPECT_NE(&port::randomSource(), static_cast<port::RandomSource*>(&scripted));
}

// The integer part counts days from 1899-12-30 and the fraction is the time of day, even below
// zero. -1.25 is 1899-12-29 06:00, that is day -1 plus a quarter day, not 1.25 days before the
// start, which would be 12-28 18:00.
TEST(DateTime, DaysSince18991230LocalTime)
{
    const struct {
        QDateTime local;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 31), QTime(0, 0)), 1.0},
        {QDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0)), 36526.5},
        {QDateTime(QDate(2026, 1, 5), QTime(6, 0)), 46027.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(1899, 12, 28), QTime(12, 0)), -2.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(port::toDateTimeValue(c.local), c.days) << c.local.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(port::fromDateTimeValue(c.days), c.local) << c.days;
    }
    // toDateValue gives the whole day number, and dateOfValue drops the fraction, so 46027.99 is
    // still 2026-01-05.
    EXPECT_EQ(port::toDateValue(QDate(2026, 1, 5)), 46027.0);
    EXPECT_EQ(port::dateOfValue(46027.99), QDate(2026, 1, 5));
}

TEST(DateTime, MillisecondsSurviveAndBadValuesGiveNoDate)
{
    const QDateTime t(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    // A date-time with 999 ms survives the round trip through a double unchanged.
    EXPECT_EQ(port::fromDateTimeValue(port::toDateTimeValue(t)), t);
    // A value a hair below midnight rounds to the next day, not to 24:00.
    EXPECT_EQ(port::fromDateTimeValue(1.0 - 1e-12), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    // NaN, infinity, huge values and the first day of year 10000 give an invalid date-time, so
    // 9999-12-31 is the last valid day.
    for (double bad : {std::nan(""), double(INFINITY), 1e12, -1e12, 2958466.0 /* 10000-01-01 */})
        EXPECT_FALSE(port::fromDateTimeValue(bad).isValid()) << bad;

    testsupport::ManualClock clock(0, QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    // nowValue converts the clock's current local time, here noon on 2000-01-01, which is 36526.5.
    EXPECT_DOUBLE_EQ(port::nowValue(clock), 36526.5);
}

} // namespace
