// The reader watch between the card client and the PC/SC service: which card events two looks at the
// reader reveal, and whether the reader still holds the card seen earlier.
#include "card/ReaderWatch.h"
#include "tests/support/ScriptedPcsc.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kChanged = SCARD_STATE_CHANGED;
constexpr DWORD kPresent = SCARD_STATE_PRESENT;
constexpr DWORD kEmpty = SCARD_STATE_EMPTY;
constexpr DWORD kHeld = SCARD_STATE_EXCLUSIVE | SCARD_STATE_INUSE;

constexpr DWORD count(unsigned events) { return DWORD(events) << 16; }

class ReaderWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SCARDCONTEXT context = 0;
        ASSERT_EQ(watch.EstablishContext(SCARD_SCOPE_USER, &context), SCARD_S_SUCCESS);
        m_context = context;
    }

    // One look through the watch, as the client makes it: from `current`, the service answering `rv`
    // with `event`. Answers the event word the client is given.
    DWORD look(DWORD current, LONG rv, DWORD event)
    {
        service.statusEvents.push_back({rv, event});
        SCARD_READERSTATE state{};
        state.szReader = "Reader A";
        state.dwCurrentState = current;
        EXPECT_EQ(watch.GetStatusChange(m_context, 100, &state, 1), rv);
        return state.dwEventState;
    }

    testsupport::ScriptedPcsc service;
    ReaderWatch watch{service};
    SCARDCONTEXT m_context = 0;
};

struct LookRow {
    const char* name;
    DWORD current;   // the client's word before the look
    LONG rv;
    DWORD event;     // what the service answers
    bool removed, swapped;
    DWORD given;     // the event word the client gets
    DWORD known;     // Known() afterwards
};

TEST_F(ReaderWatchTest, WhatOneLookReveals)
{
    const DWORD held = kPresent | kHeld | count(3);
    const LookRow rows[] = {
        {"first look at a present card", SCARD_STATE_UNAWARE, SCARD_S_SUCCESS, kChanged | kPresent | count(5),
         false, false, kChanged | kPresent | count(5), kPresent | count(5)},
        {"insertion into an empty reader", kEmpty | count(2), SCARD_S_SUCCESS, kChanged | kPresent | count(3),
         false, false, kChanged | kPresent | count(3), kPresent | count(3)},
        {"own exclusive connection", kPresent | count(3), SCARD_S_SUCCESS, kChanged | held, false, false,
         kChanged | held, held},
        {"taken out and put in between two looks", held, SCARD_S_SUCCESS, kChanged | kPresent | kHeld | count(5),
         false, true, kChanged | kPresent | count(5), kPresent | count(5)},
        {"removal", held, SCARD_S_SUCCESS, kChanged | kEmpty | count(4), true, false, kChanged | kEmpty | count(4),
         kEmpty | count(4)},
        {"removed and put back, seen empty first", kEmpty | count(4), SCARD_S_SUCCESS,
         kChanged | kPresent | count(5), false, false, kChanged | kPresent | count(5), kPresent | count(5)},
        {"no change flagged", held, SCARD_S_SUCCESS, held | count(2), false, false, held | count(2), 0},
        {"time-out", held, SCARD_E_TIMEOUT, 0, false, false, 0, 0},
        {"service failure", held, SCARD_E_NO_SERVICE, kChanged | kEmpty, false, false, kChanged | kEmpty, 0},
    };
    for (const LookRow& row : rows) {
        SCOPED_TRACE(row.name);
        ReaderWatch fresh(service);
        SCARDCONTEXT context = 0;
        ASSERT_EQ(fresh.EstablishContext(SCARD_SCOPE_USER, &context), SCARD_S_SUCCESS);
        service.statusEvents.push_back({row.rv, row.event});
        SCARD_READERSTATE state{};
        state.szReader = "Reader A";
        state.dwCurrentState = row.current;
        EXPECT_EQ(fresh.GetStatusChange(context, 100, &state, 1), row.rv);
        EXPECT_EQ(state.dwEventState, row.given);
        EXPECT_EQ(fresh.Known(), row.known);
        const ReaderWatch::Events events = fresh.TakeEvents();
        EXPECT_EQ(events.removed, row.removed);
        EXPECT_EQ(events.swapped, row.swapped);
        // Taken: a second call reports nothing.
        const ReaderWatch::Events again = fresh.TakeEvents();
        EXPECT_FALSE(again.removed || again.swapped);
    }
}

TEST_F(ReaderWatchTest, EventsAddUpUntilTaken)
{
    const DWORD held = kPresent | kHeld | count(1);
    look(SCARD_STATE_UNAWARE, SCARD_S_SUCCESS, kChanged | held);
    look(held, SCARD_S_SUCCESS, kChanged | kPresent | count(3));
    look(kPresent | count(3), SCARD_S_SUCCESS, kChanged | kEmpty | count(4));
    look(kEmpty | count(4), SCARD_E_TIMEOUT, 0);
    const ReaderWatch::Events events = watch.TakeEvents();
    EXPECT_TRUE(events.removed);
    EXPECT_TRUE(events.swapped);
    EXPECT_EQ(watch.Known(), kEmpty | count(4));
}

struct HoldsRow {
    const char* name;
    DWORD lastLook;   // what the last look through the watch saw
    DWORD seen;       // the word the card was seen with
    LONG rv;          // the service's answer now (no wait)
    DWORD now;
    bool holds;
    std::size_t asks; // waits the question costs
};

TEST_F(ReaderWatchTest, StillHoldsTheCardSeenEarlier)
{
    const DWORD seen = kPresent | kHeld | count(3);
    const HoldsRow rows[] = {
        {"nothing happened since", seen, seen, SCARD_E_TIMEOUT, 0, true, 1},
        {"only the connection bits moved", seen, seen, SCARD_S_SUCCESS, kChanged | kPresent | count(3), true, 1},
        {"taken out and put back", seen, seen, SCARD_S_SUCCESS, kChanged | kPresent | count(5), false, 1},
        {"taken out", seen, seen, SCARD_S_SUCCESS, kChanged | kEmpty | count(4), false, 1},
        {"the reader was seen empty since", kEmpty | count(4), seen, SCARD_E_TIMEOUT, 0, false, 1},
        {"seen again after a swap", kPresent | count(5), seen, SCARD_E_TIMEOUT, 0, false, 1},
        {"the service cannot tell", seen, seen, SCARD_E_NO_SERVICE, 0, false, 1},
        {"the reader unavailable", seen, seen, SCARD_E_UNKNOWN_READER, 0, false, 1},
        {"the card was seen in an empty reader", seen, kEmpty | count(3), SCARD_E_TIMEOUT, 0, false, 0},
        {"no card was ever seen", seen, 0, SCARD_E_TIMEOUT, 0, false, 0},
    };
    for (const HoldsRow& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScriptedPcsc fresh;
        ReaderWatch w(fresh);
        SCARDCONTEXT context = 0;
        ASSERT_EQ(w.EstablishContext(SCARD_SCOPE_USER, &context), SCARD_S_SUCCESS);
        fresh.statusEvents.push_back({SCARD_S_SUCCESS, kChanged | row.lastLook});
        SCARD_READERSTATE state{};
        state.szReader = "Reader A";
        ASSERT_EQ(w.GetStatusChange(context, 100, &state, 1), SCARD_S_SUCCESS);
        fresh.statusEvents.push_back({row.rv, row.now});
        const std::size_t waits = fresh.count("Wait");
        EXPECT_EQ(w.StillHolds(row.seen), row.holds);
        EXPECT_EQ(fresh.count("Wait") - waits, row.asks);
        if (row.asks > 0) {
            EXPECT_EQ(fresh.currentStates.back(), row.lastLook);   // asked from the word last seen
        }
        // The question is not a look of the client's: what it finds is left for the client's next look.
        EXPECT_EQ(w.Known(), row.lastLook);
        const ReaderWatch::Events events = w.TakeEvents();
        EXPECT_EQ(events.swapped, false);
    }
}

TEST_F(ReaderWatchTest, WithoutAContextNothingIsHeld)
{
    const DWORD seen = kPresent | count(1);
    look(SCARD_STATE_UNAWARE, SCARD_S_SUCCESS, kChanged | seen);
    ASSERT_EQ(watch.Known(), seen);
    watch.ReleaseContext(m_context);
    EXPECT_EQ(watch.Known(), 0u);
    const std::size_t waits = service.count("Wait");
    EXPECT_FALSE(watch.StillHolds(seen));
    EXPECT_EQ(service.count("Wait"), waits);

    // A context that cannot be established leaves none either.
    service.establishResult = SCARD_E_NO_SERVICE;
    SCARDCONTEXT context = 0;
    EXPECT_EQ(watch.EstablishContext(SCARD_SCOPE_USER, &context), SCARD_E_NO_SERVICE);
    EXPECT_FALSE(watch.StillHolds(seen));
    EXPECT_EQ(service.count("Wait"), waits);
}

} // namespace
