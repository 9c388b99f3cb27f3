// The card control and the card thread end to end: a private pcscd, the vsmartcard reader driver and the
// project's virtual cards, driven through the real thread and control as the shell would.
#include "card/Card.h"
#include "card/CardControl.h"
#include "card/CardLog.h"
#include "card/CardOperationObserver.h"
#include "card/ConnectionControlThread.h"
#include "port/CtrlKeyProbe.h"
#include "port/MainThreadInvoker.h"
#include "port/Pcsc.h"
#include "services/TextCtrl.h"
#include "tests/support/CardImageBuilder.h"
#include "tests/support/CardReports.h"
#include "tests/support/PrivatePcscd.h"
#include "tests/support/VirtualCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using testsupport::CardImageBuilder;
using testsupport::CardReportRecorder;
using testsupport::reportText;
using testsupport::PrivatePcscd;
using testsupport::VirtualCard;
using testsupport::VirtualCardChip;
using Pair = std::pair<int, int>;

namespace {

// Key probe whose answer the test sets through down; ACardInsertedWithCtrlHeldIsNotRead sets it to
// true before inserting a card, and that card is then not read.
class Ctrl final : public port::CtrlKeyProbe {
public:
    bool IsCtrlDown() const override { return down; }
    bool down = false;
};

// pcsc-lite with a gate that can hold the card's write commands (a slow card).
class GatedPcsc final : public port::Pcsc {
public:
    // Arming only sets the flag, so the next write command that reaches Transmit blocks there
    // until release is called.
    void arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    // Waits at most ten seconds for a held write, so a write that never comes fails the assertion
    // instead of hanging the test; m_entered is never cleared, so once a write has been held this
    // returns true at once.
    bool waitEntered()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    // The flag is cleared under the lock and the waiters are notified after it is dropped; the
    // held Transmit's predicate then sees !m_armed and goes on, and later writes pass straight
    // through because the flag stays false.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_armed = false;
        }
        m_cv.notify_all();
    }

    // Every method except Transmit forwards unchanged to pcsc-lite, so only write commands are
    // ever held.
    LONG EstablishContext(DWORD scope, SCARDCONTEXT* context) override { return real().EstablishContext(scope, context); }
    LONG ReleaseContext(SCARDCONTEXT context) override { return real().ReleaseContext(context); }
    LONG ListReaders(SCARDCONTEXT context, std::string* readers) override { return real().ListReaders(context, readers); }
    LONG GetStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count) override
    {
        return real().GetStatusChange(context, timeoutMs, states, count);
    }
    LONG Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols, SCARDHANDLE* card,
                 DWORD* activeProtocol) override
    {
        return real().Connect(context, reader, shareMode, protocols, card, activeProtocol);
    }
    LONG Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, const BYTE* send, DWORD sendLength, BYTE* receive,
                  DWORD* receiveLength) override
    {
        // A command counts as a write when its second byte equals the chip's write code; sends
        // shorter than two bytes are never held.
        if (sendLength >= 2 && send[1] == VirtualCardChip::kWrite) {
            std::unique_lock lock(m_mutex);
            if (m_armed) {
                // entered is set and waitEntered woken before blocking; the wait gives up the
                // mutex, so release can take it.
                m_entered = true;
                m_cv.notify_all();
                m_cv.wait(lock, [this] { return !m_armed; });
            }
        }
        // The lock belongs to the if block, so the real exchange with the card runs without
        // holding the gate's mutex.
        return real().Transmit(card, sendPci, send, sendLength, receive, receiveLength);
    }
    LONG Disconnect(SCARDHANDLE card, DWORD disposition) override { return real().Disconnect(card, disposition); }

private:
    static port::Pcsc& real() { return port::pcscLite(); }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_armed = false;
    bool m_entered = false;
};

// Tests call this after inserting or removing a virtual card, so that the daemon shows the new
// reader state before the test goes on.
bool readerShows(DWORD flag)
{
    return PrivatePcscd::readerShows(flag);
}

// Returns a fresh builder on each call, so it serves both to build the card image and to compute
// the expected memory with withResult.
CardImageBuilder cardA()
{
    return CardImageBuilder()
        .name("Anna A")
        .code("11111")
        .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}})
        .entry({.kind = 4, .parameters = {1, 0}});
}

// Three entries, the last with no parameters; the swap test relies on this count of three when it
// expects the new card's list.
CardImageBuilder cardB()
{
    return CardImageBuilder()
        .name("Bert B")
        .code("22222")
        .entry({.kind = 4, .parameters = {0, 1}})
        .entry({.kind = 1, .parameters = {1}})
        .entry({.kind = 6});
}

// Each test runs against its own pcscd in a private namespace; CardReports supplies log, seen,
// after and count over the recorded reports.
class CardControlE2e : public ::testing::Test, protected testsupport::CardReports {
protected:
    void SetUp() override
    {
        // A non-empty reason means the private namespace is unavailable, and the test is skipped
        // rather than failed.
        if (std::string reason = PrivatePcscd::enterPrivateNamespace(); !reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(testsupport::loadEnglishTexts());
        // start returns an empty string on success and otherwise a message, which the assertion
        // prints.
        ASSERT_EQ(daemon.start(true), "");
    }

    void TearDown() override
    {
        // A test's hook uses the test body's locals: it goes before the thread's last reports are served.
        log->hook = nullptr;
        // The control, and with it its thread, is destroyed before the virtual cards are removed
        // and the daemon is stopped.
        control.reset();
        vcardA.remove();
        vcardB.remove();
        daemon.stop();
    }

    // A null pcsc leaves the choice of PC/SC layer to the control; only the slow-write test passes
    // its gated one.
    void start(port::Pcsc* pcsc = nullptr)
    {
        CardControlOptions o;
        o.card = &card;
        o.image = image.get();
        o.pcsc = pcsc;
        o.invoker = &invoker;
        o.ctrlKey = &ctrl;
        // Errors are collected here, and the start-up test expects none.
        o.reportError = [this](const QString& text) { errors.push_back(text); };
        control = std::make_unique<CardControl>(o);
        // Both observers are allocated with new and attached to the control; the fixture keeps no
        // pointer to either.
        new CardReportRecorder(*control, log);
        new CardLog(*control, [](const QString&) {});
    }

    // Runs the calls queued on the main-thread invoker while waiting, so that reports the card
    // thread sends to the main thread get delivered; returns false once timeoutMs, 20 s by
    // default, has run out.
    bool drainUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        return invoker.waitWhileDraining(done, timeoutMs);
    }

    // Start-up with an empty reader, then card A inserted and read through to the notified (0, 0).
    void readThroughA()
    {
        start();
        // The test waits for the empty-reader report before inserting, so that the insertion is
        // seen as a change.
        ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
        ASSERT_TRUE(vcardA.insert());
        ASSERT_TRUE(drainUntil([&] { return seen({CS_CARD_IN_READER, CE_NONE}); })) << daemon.log();
    }

    // Marks one exercise as done with a result, under CardLock because the card thread works on
    // the same Card; an index out of range fails the assertion and returns.
    void recordResult(int index, int result)
    {
        std::lock_guard lock(CardLock);
        ASSERT_LT(std::size_t(index), card.Exercises.size());
        // The chained assignment sets both Done and HasResult to 1.
        card.Exercises[std::size_t(index)].Done = card.Exercises[std::size_t(index)].HasResult = 1;
        card.Exercises[std::size_t(index)].Result = result;
    }

    // Members are destroyed in reverse order, so control, declared last, goes before the card,
    // image, ctrl and invoker it holds pointers to.
    PrivatePcscd daemon;
    port::MainThreadInvoker invoker;
    Ctrl ctrl;
    Card card;
    // The control gets only a raw pointer to the image; the fixture keeps ownership.
    std::unique_ptr<CardImage> image = std::make_unique<CardImage>();
    // Both virtual cards are built from fixed images when the fixture is constructed; neither is
    // in the reader until a test inserts it.
    VirtualCard vcardA{cardA().build()};
    VirtualCard vcardB{cardB().build()};
    std::vector<QString> errors;
    std::unique_ptr<CardControl> control;
};

// The report sequence of one card being read, from the first report after a change through to the
// notified (0, 0); several tests compare after() against it.
const std::vector<Pair> kReadThrough = {{5, 0}, {11, 0}, {6, 0}, {9, 0}, {6, 0}, {10, 0}, {0, 0}};

} // namespace

TEST_F(CardControlE2e, StartUpWithoutCardThenInsertionIsReadThroughToTheNotifiedCardInReader)
{
    readThroughA();
    // The first three reports come from start-up with an empty reader; ASSERT_GE guards the slice
    // below.
    const std::vector<Pair> startUp = {{16, 0}, {3, 0}, {1, 0}};
    ASSERT_GE(log->reports.size(), 3u);
    EXPECT_EQ(std::vector<Pair>(log->reports.begin(), log->reports.begin() + 3), startUp);
    EXPECT_EQ(after({CS_NO_CARD, CE_NONE}), kReadThrough);
    std::lock_guard lock(CardLock);
    EXPECT_EQ(card.NameText(), "Anna A");
    EXPECT_EQ(card.CodeText(), "11111");
    EXPECT_EQ(card.Exercises.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CardControlE2e, AResultsWriteGoesOntoTheCard)
{
    readThroughA();
    recordResult(1, 4321);
    control->SetCommand(CARD_CMD_WRITE_RESULTS);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITE_OK, CE_NONE}); }));
    const std::vector<Pair> write = {{4, 0}, {7, 0}};
    // Only the first two reports after card-in-reader must form the write sequence; more may
    // follow.
    const auto rest = after({CS_CARD_IN_READER, CE_NONE});
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(std::vector<Pair>(rest.begin(), rest.begin() + 2), write);
    EXPECT_EQ(vcardA.chip().memory(), cardA().withResult(cardA().build(), 1, 4321));
}

TEST_F(CardControlE2e, ACardInsertedWithCtrlHeldIsNotRead)
{
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    ctrl.down = true;
    ASSERT_TRUE(vcardA.insert());
    ASSERT_TRUE(drainUntil([&] { return seen({CS_CARD_IN_READER, CE_NONE}); }));
    // The exact log holds no read sequence after the insertion, the chip saw no read command, and
    // the command stays at polling.
    const std::vector<Pair> expected = {{16, 0}, {3, 0}, {1, 0}, {0, 0}};
    EXPECT_EQ(log->reports, expected);
    EXPECT_EQ(vcardA.chip().commandCount(VirtualCardChip::kRead), 0u);
    EXPECT_EQ(control->GetCommand(), CARD_CMD_POLL);
}

TEST_F(CardControlE2e, ACardAlreadyInTheReaderAtStartIsReportedButNotRead)
{
    ASSERT_TRUE(vcardA.insert());
    ASSERT_TRUE(readerShows(SCARD_STATE_PRESENT));
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_CARD_IN_READER, CE_NONE}); }));
    // The reader reports its change after the exclusive connect; the thread reconnects once and the
    // repeated report changes nothing.
    ASSERT_TRUE(drainUntil([&] { return vcardA.chip().commandCount(VirtualCardChip::kSelect) >= 2; }));
    // Unlike the empty-reader start, the list has no {1, 0} and no read sequence, and the chip saw
    // no read command.
    const std::vector<Pair> expected = {{16, 0}, {3, 0}, {0, 0}};
    EXPECT_EQ(log->reports, expected);
    EXPECT_EQ(vcardA.chip().commandCount(VirtualCardChip::kRead), 0u);
}

TEST_F(CardControlE2e, TheDaemonKilledAndRestartedIsFoundAgain)
{
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    daemon.stop();
    // Once the daemon is gone the control reports no driver and switches its command to
    // reinitialising.
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NOT_KNOWN, CE_NO_DRIVER}); }));
    EXPECT_EQ(control->GetCommand(), CARD_CMD_REINIT);
    ASSERT_EQ(daemon.start(true), "");
    // A second empty-reader report shows that the restarted daemon was found; a card inserted
    // after that is read again.
    ASSERT_TRUE(drainUntil([&] { return count({CS_NO_CARD, CE_NONE}) == 2; })) << daemon.log();
    ASSERT_TRUE(vcardA.insert());
    ASSERT_TRUE(drainUntil([&] { return seen({CS_HEADER_READ, CE_NONE}); }));
    std::lock_guard lock(CardLock);
    EXPECT_EQ(card.NameText(), "Anna A");
}

TEST_F(CardControlE2e, ACardSwappedWhileItsListIsOpenIsNeverWrittenWithTheOldCardsData)
{
    bool swapped = false;
    log->hook = [&](const Pair& p) {
        // The notified "card in reader" opens the exercise list; while it is open the card thread waits in
        // this report. The card is swapped meanwhile and a finished exercise is recorded.
        if (p != Pair{CS_CARD_IN_READER, CE_NONE} || swapped)
            return;
        // The flag is set first, so the second card's own card-in-reader report does not run the
        // swap again.
        swapped = true;
        vcardA.remove();
        ASSERT_TRUE(readerShows(SCARD_STATE_EMPTY));
        ASSERT_TRUE(vcardB.insert());
        ASSERT_TRUE(readerShows(SCARD_STATE_PRESENT));
        // A result and a new weight are recorded, so any write to either card would change its
        // bytes.
        recordResult(0, 999);
        {
            std::lock_guard lock(CardLock);
            card.Weight = 81.0f;
        }
        // The write is requested while the old card's list is still open, with card B already in
        // the reader.
        control->SetCommand(CARD_CMD_WRITE_RESULTS);
    };
    readThroughA();
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(drainUntil([&] { return count({CS_CARD_IN_READER, CE_NONE}) == 2; })) << reportText(log->reports);

    // The write sequence ends with 8 where a successful write ends with 7; it is followed by a
    // fresh read of card B.
    std::vector<Pair> expected = {{4, 0}, {8, 0}, {1, 0}};
    expected.insert(expected.end(), kReadThrough.begin(), kReadThrough.end());
    EXPECT_EQ(after({CS_CARD_IN_READER, CE_NONE}), expected);
    // Neither chip received a write command, and card B's memory is still its original image.
    EXPECT_EQ(vcardA.chip().commandCount(VirtualCardChip::kWrite), 0u);
    EXPECT_EQ(vcardB.chip().commandCount(VirtualCardChip::kWrite), 0u);
    EXPECT_EQ(vcardB.chip().memory(), cardB().build());
    {
        std::lock_guard lock(CardLock);
        EXPECT_EQ(card.NameText(), "Bert B");
        EXPECT_EQ(card.Exercises.size(), 3u);
    }
    // The new card's own result goes onto the new card, and only that.
    recordResult(2, 7);
    control->SetCommand(CARD_CMD_WRITE_RESULTS);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITE_OK, CE_NONE}); }));
    EXPECT_EQ(vcardB.chip().memory(), cardB().withResult(cardB().build(), 2, 7));
    // The later write to card B leaves card A's image untouched.
    EXPECT_EQ(vcardA.chip().memory(), cardA().build());
}

// The card pulled and put back while its exercise list is open: the list's results go onto the card when
// it is the same card, and nowhere when another card came back in its place.
struct PutBackRow {
    const char* name;
    // A captureless lambda in each row converts to this function pointer.
    CardImageBuilder (*back)();   // the card that comes back
    bool sameCard;
};

// Gives gtest the row's name for its messages instead of the struct's bytes.
void PrintTo(const PutBackRow& row, std::ostream* os)
{
    *os << row.name;
}

class CardPutBackE2e : public CardControlE2e, public ::testing::WithParamInterface<PutBackRow> {};

TEST_P(CardPutBackE2e, ResultsOfTheOpenListAreWrittenOnlyToTheSameCard)
{
    const PutBackRow& row = GetParam();
    // The image is built once; it is both the inserted card's memory and the expected unchanged
    // memory when the card differs.
    const std::vector<std::uint8_t> backImage = row.back().build();
    VirtualCard back{backImage};
    bool putBack = false;
    // The hook captures locals of this body by reference; TearDown clears it before the control is
    // destroyed.
    log->hook = [&](const Pair& p) {
        if (p != Pair{CS_CARD_IN_READER, CE_NONE} || putBack)
            return;
        putBack = true;
        vcardA.remove();
        ASSERT_TRUE(readerShows(SCARD_STATE_EMPTY));
        ASSERT_TRUE(back.insert());
        ASSERT_TRUE(readerShows(SCARD_STATE_PRESENT));
        recordResult(1, 4321);
        {
            std::lock_guard lock(CardLock);
            card.Weight = 81.0f;
        }
        control->SetCommand(CARD_CMD_WRITE_RESULTS);
    };
    readThroughA();
    ASSERT_TRUE(putBack);
    ASSERT_TRUE(drainUntil([&] { return count({CS_CARD_IN_READER, CE_NONE}) == 2; })) << reportText(log->reports);

    // The card is read afresh after the write either way (it was taken out and put in).
    std::vector<Pair> expected = {{4, 0}, {row.sameCard ? 7 : 8, 0}, {1, 0}};
    expected.insert(expected.end(), kReadThrough.begin(), kReadThrough.end());
    EXPECT_EQ(after({CS_CARD_IN_READER, CE_NONE}), expected);
    if (row.sameCard) {
        // The expected image starts from the card that came back, with the result added; the
        // weight bytes are then patched.
        std::vector<std::uint8_t> written = cardA().withResult(backImage, 1, 4321);
        written[43] = 0x2A;   // 81.0 kg = 810 tenths
        written[44] = 0x03;
        EXPECT_EQ(back.chip().memory(), written);
        std::lock_guard lock(CardLock);
        ASSERT_EQ(card.Exercises.size(), 2u);
        EXPECT_EQ(card.Exercises[1].Done, 1);   // as read back from the card
    } else {
        // A different card, even one with the same name and code, receives no write command and
        // keeps its image.
        EXPECT_EQ(back.chip().commandCount(VirtualCardChip::kWrite), 0u);
        EXPECT_EQ(back.chip().memory(), backImage);
    }
    EXPECT_EQ(vcardA.chip().commandCount(VirtualCardChip::kWrite), 0u);
    // The local card is removed before the body's locals go out of scope.
    back.remove();
}

// The third argument turns each row's name into the test name suffix, so the names must stay valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardPutBackE2e,
    ::testing::Values(PutBackRow{"same_card", [] { return cardA(); }, true},
                      PutBackRow{"same_code_and_name_other_height", [] { return cardA().height(150); }, false},
                      PutBackRow{"another_person", [] { return cardB(); }, false}),
    [](const ::testing::TestParamInfo<PutBackRow>& info) { return std::string(info.param.name); });

// A card written by another program: a Weight entry with a parameter offset nobody reads, a Chase entry
// whose parameters and a Maze entry whose result slot lie past the used length, and a Tennis entry that
// points outside the card memory.
TEST_F(CardControlE2e, ACardFromAnotherProgramIsReadWithItsGoodExercisesAndTakesItsResults)
{
    // Each entry carries offsets that the builder places as given; the expected list below shows
    // which ones the read keeps.
    const CardImageBuilder other = CardImageBuilder()
                                       .name("Other Program")
                                       .code("33333")
                                       .entry({.kind = 5, .parameterOffset = 0xFFFF})
                                       .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}, .parameterOffset = 7000})
                                       .entry({.kind = 4, .parameterOffset = 16383})
                                       .entry({.kind = 1, .parameters = {1}, .resultOffset = 12000});
    vcardA.chip().setMemory(other.build());
    readThroughA();
    EXPECT_EQ(after({CS_NO_CARD, CE_NONE}), kReadThrough);
    {
        std::lock_guard lock(CardLock);
        // Only entries 0, 1 and 3 remain, each keeping its EntryIndex, so results map back to card
        // entries rather than to list positions.
        const std::vector<Training> expected = {
            {.Kind = 5, .EntryIndex = 0},
            {.Kind = 2, .Duration = 2, .Size = 6, .Extra = 1, .Course = 5, .Speed = 4, .EntryIndex = 1},
            {.Kind = 1, .Size = 1, .EntryIndex = 3},
        };
        EXPECT_EQ(card.Exercises, expected);
    }
    // List positions 1 and 2 are entries 1 and 3, which is why the expected memory below writes 20
    // to entry 1 and 30 to entry 3.
    recordResult(1, 20);
    recordResult(2, 30);
    control->SetCommand(CARD_CMD_WRITE_RESULTS);
    // The wait accepts either outcome, so a failed write shows as a failed expectation instead of
    // a timeout.
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITE_OK, CE_NONE}) || seen({CS_WRITE_FAILED, CE_NONE}); }));
    EXPECT_TRUE(seen({CS_WRITE_OK, CE_NONE}));
    EXPECT_EQ(vcardA.chip().memory(), other.withResult(other.withResult(other.build(), 1, 20), 3, 30));
}

// A badly zeroed platform measured a negative weight: the card keeps its weight and takes the results.
TEST_F(CardControlE2e, AnImpossibleWeightStillLetsTheResultsBeWritten)
{
    readThroughA();
    recordResult(0, 65);
    {
        std::lock_guard lock(CardLock);
        card.Weight = -3.0f;
    }
    control->SetCommand(CARD_CMD_WRITE_RESULTS);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITE_OK, CE_NONE}) || seen({CS_WRITE_FAILED, CE_NONE}); }));
    EXPECT_TRUE(seen({CS_WRITE_OK, CE_NONE}));
    // The expected memory adds only the result, so the card's stored weight is left as it was.
    EXPECT_EQ(vcardA.chip().memory(), cardA().withResult(cardA().build(), 0, 65));
}

TEST_F(CardControlE2e, DestroyingTheControlDuringASlowWriteDoesNotDeadlock)
{
    // gated lives on this stack frame and outlives the control, which is reset further down in the
    // body.
    GatedPcsc gated;
    start(&gated);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    ASSERT_TRUE(vcardA.insert());
    ASSERT_TRUE(drainUntil([&] { return seen({CS_CARD_IN_READER, CE_NONE}); }));
    recordResult(0, 55);
    // Arming only after the read-through lets the reads pass; only the later write is held.
    gated.arm();
    control->SetCommand(CARD_CMD_WRITE_RESULTS);
    // Both the writing report and the gate's entry are awaited, so the card thread is known to be
    // blocked inside Transmit.
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITING, CE_NONE}); }));
    ASSERT_TRUE(gated.waitEntered());

    // The thread pointer is taken before the reset; the opener polls it and releases the gate only
    // once the thread reports Terminated.
    ConnectionControlThread* thread = &control->Thread();
    std::thread opener([&] {
        testsupport::waitFor([&] { return thread->Terminated(); });
        gated.release();
    });
    // The reset cannot finish while the thread is held in Transmit; the thread can go on only
    // after the opener releases the gate.
    control.reset();
    opener.join();

    // The write finished, its report was skipped.
    EXPECT_EQ(log->reports.back(), (Pair{CS_WRITING, CE_NONE}));
    // The card holds the result, so the held write ran to its end after the release.
    EXPECT_EQ(vcardA.chip().memory(), cardA().withResult(cardA().build(), 0, 55));
}
