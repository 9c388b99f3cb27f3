// The two answers of pcsc-lite that the seam brings in line with what the card client expects, and the
// console line on the card service.
#include "port/Pcsc.h"
#include "tests/support/ScriptedPcsc.h"

#include <gtest/gtest.h>

// Only SCARD_E_NO_SMARTCARD is rewritten, to SCARD_W_REMOVED_CARD; every other code passes through
// unchanged.
TEST(PcscSeam, EmptyReaderAtConnectCountsAsRemovedCard)
{
    EXPECT_EQ(port::adaptConnectResult(SCARD_E_NO_SMARTCARD), SCARD_W_REMOVED_CARD);
    for (LONG rv : {SCARD_S_SUCCESS, SCARD_W_REMOVED_CARD, SCARD_E_SHARING_VIOLATION, SCARD_W_UNRESPONSIVE_CARD})
        EXPECT_EQ(port::adaptConnectResult(rv), rv);
}

// A timed-out wait becomes a success whenever the event word differs from the current word in any
// bit, and SCARD_STATE_CHANGED is then added. Equal words keep the timeout. Results other than
// success or timeout, and words the service already flagged, are passed on unchanged.
TEST(PcscSeam, StatusChangeComparesTheWholeEventWord)
{
    struct Case {
        const char* what;
        LONG result;
        DWORD current, event;
        LONG expectedResult;
        DWORD expectedEvent;
    };
    // The upper 16 bits of a PC/SC state word hold the card event count; here it is 3, and the
    // "event counter moved" case raises it to 4.
    const DWORD present = SCARD_STATE_PRESENT | 0x00030000;
    const Case cases[] = {
        {"own exclusive connect, wait timed out", SCARD_E_TIMEOUT, present, present | SCARD_STATE_EXCLUSIVE,
         SCARD_S_SUCCESS, present | SCARD_STATE_EXCLUSIVE | SCARD_STATE_CHANGED},
        {"nothing changed", SCARD_E_TIMEOUT, present, present, SCARD_E_TIMEOUT, present},
        {"flagged by the service", SCARD_S_SUCCESS, SCARD_STATE_UNAWARE, SCARD_STATE_EMPTY | SCARD_STATE_CHANGED,
         SCARD_S_SUCCESS, SCARD_STATE_EMPTY | SCARD_STATE_CHANGED},
        {"event counter moved", SCARD_S_SUCCESS, present, SCARD_STATE_PRESENT | 0x00040000, SCARD_S_SUCCESS,
         SCARD_STATE_PRESENT | 0x00040000 | SCARD_STATE_CHANGED},
        {"other failure passes", SCARD_E_NO_SERVICE, present, 0, SCARD_E_NO_SERVICE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCARD_READERSTATE state{};
        state.dwCurrentState = c.current;
        state.dwEventState = c.event;
        // The 1 is the number of reader states passed.
        EXPECT_EQ(port::adaptStatusChange(c.result, &state, 1), c.expectedResult);
        EXPECT_EQ(state.dwEventState, c.expectedEvent);
    }
}

// The scripted service answers SCardEstablishContext and SCardListReaders with the set results.
// The line names only the first reader of the list. It says that no reader is connected when
// listing finds none, and that no service answers when no context opens.
TEST(PcscSeam, TheConsoleLineNamesTheCardService)
{
    struct Case {
        const char* what;
        LONG establish;
        LONG list;
        std::string readers;
        std::string expected;
    };
    // The reader list is a multi-string ending in a double NUL. Its length, 19, is given
    // explicitly because the literal holds embedded NULs that a plain std::string constructor
    // would stop at.
    const Case cases[] = {
        {"service with readers", SCARD_S_SUCCESS, SCARD_S_SUCCESS, std::string("Reader A\0Reader B\0\0", 19),
         "Kelvo: card reader \"Reader A\" through the PC/SC service (pcsc-lite)"},
        {"service without a reader", SCARD_S_SUCCESS, SCARD_E_NO_READERS_AVAILABLE, "",
         "Kelvo: card reader through the PC/SC service (pcsc-lite); no reader is connected yet"},
        {"no service", SCARD_E_NO_SERVICE, SCARD_S_SUCCESS, "",
         "Kelvo: no PC/SC service (pcscd) answers; the card reader stays unavailable until one runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scripted service per case keeps the Release count of one case out of the next.
        testsupport::ScriptedPcsc service;
        service.establishResult = c.establish;
        service.listResult = c.list;
        service.readers = c.readers;
        EXPECT_EQ(port::describeCardService(service), c.expected);
        // A context it opened is released again.
        EXPECT_EQ(service.count("Release"), c.establish == SCARD_S_SUCCESS ? 1u : 0u);
    }
}
