// The card control and the card thread together, on a simulated reader: the next-command rules, idle
// commands, pausing, terminating, the retry pace, failures inside reports, shutdown with a report pending,
// and that a card is only ever written with its own data.
#include "card/Card.h"
#include "card/CardControl.h"
#include "card/CardLog.h"
#include "card/CardOperationObserver.h"
#include "card/CardStatusWindow.h"
#include "card/MainFormNotify.h"
#include "card/ConnectionControlThread.h"
#include "port/CtrlKeyProbe.h"
#include "port/MainThreadInvoker.h"
#include "services/TextCtrl.h"
#include "tests/support/CardImageBuilder.h"
#include "tests/support/CardReports.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PrivatePcscd.h"
#include "tests/support/SimulatedReader.h"
#include "tests/support/VirtualCard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using testsupport::CardImageBuilder;
using testsupport::CardReportLog;
using testsupport::CardReportRecorder;
using testsupport::reportText;
using testsupport::SimulatedReader;
using testsupport::VirtualCardChip;
using Pair = std::pair<int, int>;   // (state, error)

namespace {

class FakeCtrl final : public port::CtrlKeyProbe {
public:
    bool IsCtrlDown() const override
    {
        if (throwOnce) {
            throwOnce = false;
            throw std::runtime_error("keyboard unavailable");
        }
        return down;
    }
    bool down = false;
    mutable bool throwOnce = false;
};

class Thrower final : public CardOperationObserver {
public:
    Thrower(CardControl& control, int state) : m_control(control), m_state(state) { control.Attach(this); }
    void Update(CardOperationControl&) override
    {
        if (m_control.GetState() == m_state)
            throw std::runtime_error("observer failed on " + std::to_string(m_state));
    }

private:
    CardControl& m_control;
    int m_state;
};

CardImageBuilder cardA()
{
    return CardImageBuilder()
        .name("Anna A")
        .code("11111")
        .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}})
        .entry({.kind = 4, .parameters = {1, 0}});
}

CardImageBuilder cardB()
{
    return CardImageBuilder()
        .name("Bert B")
        .code("22222")
        .height(190)
        .entry({.kind = 4, .parameters = {0, 1}})
        .entry({.kind = 1, .parameters = {1}})
        .entry({.kind = 6});
}

std::vector<int> differingOffsets(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::vector<int> offsets;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            offsets.push_back(int(i));
    return offsets;
}

class CardControlTest : public ::testing::Test, protected testsupport::CardReports {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::loadEnglishTexts());
    }
    void TearDown() override
    {
        // A test's hook uses the test body's locals: it goes before the thread's last reports are served.
        log->hook = nullptr;
        control.reset();
    }

    void start(bool withCardLog = true)
    {
        CardControlOptions o;
        o.card = &card;
        o.image = image.get();
        o.pcsc = &reader;
        o.clock = &clock;
        o.invoker = &invoker;
        o.ctrlKey = &ctrl;
        o.reportError = [this](const QString& text) { errors.push_back(text); };
        control = std::make_unique<CardControl>(o);
        new CardReportRecorder(*control, log);
        if (withCardLog)
            new CardLog(*control, [this](const QString& text) { notices.push_back(text); });
    }

    bool drainUntil(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        return invoker.waitWhileDraining(done, timeoutMs);
    }

    // Start-up with an empty reader, then the card inserted and read through to the notified (0, 0).
    void readThrough(VirtualCardChip& chip)
    {
        ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
        const std::size_t before = count({CS_CARD_IN_READER, CE_NONE});
        reader.insert(&chip);
        ASSERT_TRUE(drainUntil([&] { return count({CS_CARD_IN_READER, CE_NONE}) > before; }));
    }

    testsupport::ManualClock clock;
    // The cards outlive the control (its thread talks to them until TearDown).
    VirtualCardChip chipA{cardA().build()};
    VirtualCardChip chipB{cardB().build()};
    SimulatedReader reader;
    port::MainThreadInvoker invoker;
    Card card;
    std::unique_ptr<CardImage> image = std::make_unique<CardImage>();
    FakeCtrl ctrl;
    std::vector<QString> errors;
    std::vector<QString> notices;
    std::unique_ptr<CardControl> control;
};

// ---------------------------------------------------------------------------------------------------------

struct SetStateRow {
    const char* name;
    Pair stored;
    Pair report;
    bool ctrl;
    int cardType;      // image byte 7 (read by the card log on a header-read report)
    int commandBefore;
    bool notified;
    int commandAfter;
};

TEST_F(CardControlTest, SetStateTable)
{
    // The card thread blocks in its first report, which this test never serves: only the rows act.
    start();
    const SetStateRow rows[] = {
        {"insertion orders the header read", {1, 0}, {0, 0}, false, 1, 0, false, 3},
        {"insertion with Ctrl held is not read", {1, 0}, {0, 0}, true, 1, 0, true, 0},
        {"insertion that failed to select still orders the read", {1, 0}, {0, 3}, false, 1, 0, false, 3},
        {"card present at start-up is not read", {3, 0}, {0, 0}, false, 1, 0, true, 0},
        {"no reader: re-initialise", {3, 0}, {3, 6}, false, 1, 0, true, 5},
        {"no reader again: nothing at all", {3, 6}, {3, 6}, false, 1, 0, false, 0},
        {"no service: re-initialise", {16, 0}, {3, 7}, false, 1, 0, true, 5},
        {"write fails for want of the service", {4, 0}, {4, 7}, false, 1, 2, true, 5},
        {"exercises read: command stays", {6, 0}, {9, 0}, false, 1, 4, true, 4},
        {"write succeeded", {4, 0}, {7, 0}, false, 1, 2, true, 0},
        {"write failed", {4, 0}, {8, 0}, false, 1, 2, true, 0},
        {"read failed", {6, 0}, {10, 0}, false, 1, 4, true, 0},
        {"initialising", {3, 0}, {16, 0}, false, 1, 5, true, 0},
        {"cleaning failed", {12, 0}, {13, 0}, false, 1, 6, true, 0},
        {"public card cleaned", {12, 0}, {14, 0}, false, 1, 6, true, 0},
        {"private card cleaned", {12, 0}, {15, 0}, false, 1, 6, true, 0},
        {"bad response returns to polling", {2, 0}, {0, 3}, false, 1, 4, true, 0},
        {"card removed", {0, 0}, {1, 0}, false, 1, 0, true, 0},
        {"header read, person card: read the exercises", {5, 0}, {11, 0}, false, 1, 3, true, 4},
        {"header read, card type 3: back to polling", {5, 0}, {11, 0}, false, 3, 3, true, 0},
        {"header read, unrecognised card: notice, polling", {5, 0}, {11, 0}, false, 0xFF, 3, true, 0},
    };
    for (const SetStateRow& row : rows) {
        SCOPED_TRACE(row.name);
        control = nullptr;
        log = std::make_shared<CardReportLog>();
        notices.clear();
        start();
        ctrl.down = false;
        if (row.stored != Pair{CS_NOT_KNOWN, CE_NONE})
            control->SetState(row.stored.first, row.stored.second);
        ASSERT_EQ(control->GetState(), row.stored.first);
        control->SetCommand(row.commandBefore);
        image->Bytes[CardImage::kTypeOffset] = std::uint8_t(row.cardType);
        log->reports.clear();
        ctrl.down = row.ctrl;

        control->SetState(row.report.first, row.report.second);

        EXPECT_EQ(!log->reports.empty(), row.notified);
        EXPECT_EQ(control->GetCommand(), row.commandAfter);
        EXPECT_EQ(control->GetState(), row.report.first);
        EXPECT_EQ(control->GetError(), row.report.second);
        EXPECT_EQ(notices.size(), row.cardType == 0xFF && row.report.first == 11 ? 1u : 0u);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(CardControlTest, MainFormNotifySendsEachReportToTheMainWindowWhileThereIsOne)
{
    struct Window final : CardStatusWindow {
        void OnCardStatusMessage(int error, int state) override { messages.push_back({state, error}); }
        std::vector<Pair> messages;
        bool present = true;
    };
    // The observer belongs to the control, which outlives this body: it shares the window with the test.
    auto window = std::make_shared<Window>();
    start();
    new MainFormNotify(*control, [window]() -> CardStatusWindow* { return window->present ? window.get() : nullptr; });
    control->SetState(CS_NO_CARD, CE_NONE);
    control->SetState(CS_NOT_KNOWN, CE_NO_DEVICE);
    window->present = false;
    control->SetState(CS_INITIALIZING, CE_NO_DEVICE);
    const std::vector<Pair> expected = {{CS_NO_CARD, CE_NONE}, {CS_NOT_KNOWN, CE_NO_DEVICE}};
    EXPECT_EQ(window->messages, expected);
    EXPECT_EQ(log->reports.size(), 3u);
    EXPECT_EQ(CardStatusWindow::kWmCardStatus, 0x8190u);
}

// ---------------------------------------------------------------------------------------------------------

TEST_F(CardControlTest, StartUpWithAnEmptyReaderReportsInitialisingNotKnownNoCard)
{
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    const std::vector<Pair> expected = {{16, 0}, {3, 0}, {1, 0}};
    EXPECT_EQ(log->reports, expected);
    EXPECT_EQ(control->GetCommand(), CARD_CMD_POLL);
}

TEST_F(CardControlTest, InsertionIsReadThroughToTheNotifiedCardInReader)
{
    start();
    readThrough(chipA);
    const std::vector<Pair> expected = {{16, 0}, {3, 0}, {1, 0}, {5, 0}, {11, 0}, {6, 0},
                                        {9, 0},  {6, 0}, {10, 0}, {0, 0}};
    EXPECT_EQ(log->reports, expected);
    std::lock_guard lock(CardLock);
    EXPECT_EQ(card.NameText(), "Anna A");
    EXPECT_EQ(card.Exercises.size(), 2u);
}

TEST_F(CardControlTest, IdleCommandsDoNothingAndSleepUntilTheCommandChanges)
{
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    ConnectionControlThread& thread = control->Thread();
    for (int idle : {7, 9, 1000}) {
        SCOPED_TRACE(idle);
        control->SetCommand(idle);
        ASSERT_TRUE(drainUntil([&] { return thread.IsIdle(); }));
        const auto runs = thread.CommandsRun();
        const int waits = reader.calls("Wait");
        const std::size_t reports = log->reports.size();
        // A wake-up without a new command: the word is read once more and the thread sleeps again.
        thread.CommandChanged();
        ASSERT_TRUE(drainUntil([&] { return thread.CommandsRun() == runs + 1 && thread.IsIdle(); }));
        EXPECT_EQ(reader.calls("Wait"), waits);
        EXPECT_EQ(log->reports.size(), reports);
    }
    // A real command wakes it.
    control->SetCommand(CARD_CMD_POLL);
    reader.insert(&chipA);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_HEADER_READ, CE_NONE}); }));
}

TEST_F(CardControlTest, PauseDuringAnExerciseReadTakesEffectAfterItsSecondReport)
{
    log->hook = [&](const Pair& p) {
        if (p == Pair{CS_READING_EXERCISES, CE_NONE} && !seen({CS_EXERCISES_READ, CE_NONE}))
            reader.armGate(VirtualCardChip::kRead);
    };
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    reader.insert(&chipA);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_READING_EXERCISES, CE_NONE}); }));
    // The thread now reads the exercise blocks (holding the card lock) and stands at the gate.
    ASSERT_TRUE(reader.waitGateEntered());
    control->Suspend();
    EXPECT_FALSE(control->Thread().IsPaused());
    reader.release();
    ASSERT_TRUE(drainUntil([&] { return control->Thread().IsPaused(); }));
    EXPECT_EQ(log->reports.back(), (Pair{CS_EXERCISES_READ, CE_NONE}));
    EXPECT_TRUE(after({CS_EXERCISES_READ, CE_NONE}).empty());
    EXPECT_EQ(control->GetCommand(), CARD_CMD_READ_EXERCISES);

    control->Resume();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_READ_FAILED, CE_NONE}); }));
    const std::vector<Pair> tail = {{6, 0}, {10, 0}};
    const auto rest = after({CS_EXERCISES_READ, CE_NONE});
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(std::vector<Pair>(rest.begin(), rest.begin() + 2), tail);
}

TEST_F(CardControlTest, SetCommandResumesAPausedThread)
{
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    control->Suspend();
    ASSERT_TRUE(drainUntil([&] { return control->Thread().IsPaused(); }));
    const int waits = reader.calls("Wait");
    control->SetCommand(CARD_CMD_POLL);
    EXPECT_FALSE(control->Thread().SuspendRequested());
    ASSERT_TRUE(drainUntil([&] { return reader.calls("Wait") > waits; }));
    EXPECT_FALSE(control->Thread().IsPaused());
}

TEST_F(CardControlTest, TerminateDuringAWriteLetsItFinishAndSkipsTheSecondReport)
{
    start();
    readThrough(chipA);
    {
        std::lock_guard lock(CardLock);
        card.Exercises[1].Done = card.Exercises[1].HasResult = 1;
        card.Exercises[1].Result = 4321;
    }
    reader.armGate(VirtualCardChip::kWrite);
    control->SetCommand(CARD_CMD_WRITE_RESULTS);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITING, CE_NONE}); }));
    ASSERT_TRUE(reader.waitGateEntered());

    ConnectionControlThread* thread = &control->Thread();
    std::thread opener([&] {
        // The gate opens once the control has told the thread to end.
        testsupport::waitFor([&] { return thread->Terminated(); });
        reader.release();
    });
    control.reset();
    opener.join();

    EXPECT_EQ(log->reports.back(), (Pair{CS_WRITING, CE_NONE}));
    EXPECT_FALSE(seen({CS_WRITE_OK, CE_NONE}));
    const auto memory = chipA.memory();
    const int slot = cardA().resultOffset(1);
    EXPECT_EQ(memory[std::size_t(slot)], 0xE1);   // 4321 = 0x10E1
    EXPECT_EQ(memory[std::size_t(slot + 1)], 0x10);
}

struct PaceRow {
    const char* name;
    LONG establish;
    LONG list;
    int error;
    std::int64_t firstReportMs;  // the missing reader's own pause comes before its report; a missing
                                 // service is reported at once (the splash waits for that report)
};

TEST_F(CardControlTest, RetriesAboutOnceASecondWithoutReaderOrService)
{
    const PaceRow rows[] = {
        {"no reader", SCARD_S_SUCCESS, SCARD_E_NO_READERS_AVAILABLE, CE_NO_DEVICE, 1000},
        {"no service", SCARD_E_NO_SERVICE, SCARD_S_SUCCESS, CE_NO_DRIVER, 0},
    };
    for (const PaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        control = nullptr;
        log = std::make_shared<CardReportLog>();
        reader.setEstablishResult(row.establish);
        reader.setListResult(row.list);
        const int establishedBefore = reader.calls("Establish");
        const auto t0 = clock.nowMs();
        int attempts = 0;
        int established = 0;
        std::int64_t elapsed = 0;
        std::int64_t first = -1;
        int waits = -1;
        // Every report with error 6 or 7 sets command 5 again (which also resumes a pause), so the
        // figures are taken inside the failure reports, while the thread waits for them.
        log->hook = [&](const Pair& p) {
            if (p == Pair{CS_NOT_KNOWN, row.error} && ++attempts == 1)
                first = clock.nowMs() - t0;
            if (p == Pair{CS_NOT_KNOWN, row.error} && attempts == 3) {
                established = reader.calls("Establish") - establishedBefore;
                elapsed = clock.nowMs() - t0;
                waits = reader.calls("Wait");
            }
        };
        start();
        ASSERT_TRUE(drainUntil([&] { return attempts >= 3; })) << reportText(log->reports);
        EXPECT_EQ(established, 3);
        EXPECT_EQ(first, row.firstReportMs);
        EXPECT_EQ(elapsed, row.firstReportMs + 2 * 1000) << "one attempt a second";
        EXPECT_EQ(waits, 0);
        const std::vector<Pair> expected = {{16, 0}, {3, row.error}, {16, row.error},
                                            {3, row.error}, {16, row.error}, {3, row.error}};
        ASSERT_GE(log->reports.size(), expected.size());
        EXPECT_EQ(std::vector<Pair>(log->reports.begin(), log->reports.begin() + 6), expected);
        control = nullptr;
    }
}

TEST_F(CardControlTest, AnExceptionInAReportIsReportedAndTheThreadGoesOn)
{
    start();
    new Thrower(*control, CS_INITIALIZING);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "observer failed on 16");
    EXPECT_EQ(control->GetCommand(), CARD_CMD_POLL);

    // A failure in the control's own rules (here the keyboard query) loses only that report: the next
    // poll reports the card again and it is read.
    ctrl.throwOnce = true;
    reader.insert(&chipA);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_HEADER_READ, CE_NONE}); }));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "keyboard unavailable");
}

TEST_F(CardControlTest, ShutdownWithAReportPendingDoesNotDeadlock)
{
    start();
    ASSERT_TRUE(testsupport::waitFor([&] { return invoker.pendingCount() == 1; }));
    EXPECT_TRUE(log->reports.empty());
    control.reset();   // serves the pending report while it waits for the thread
    const std::vector<Pair> expected = {{16, 0}};
    EXPECT_EQ(log->reports, expected);
}

// The process-wide control: its last reports reach the observers while Shutdown joins the thread, and
// anything they ask of the control then must find the control that is shutting down, never build another.
TEST(CardControlInstance, ShutdownKeepsTheInstanceUntilTheThreadHasEnded)
{
    struct Seen {
        std::vector<Pair> reports;
        std::vector<CardControl*> existing;
        std::vector<CardControl*> instances;
    };
    class Asker final : public CardOperationObserver {
    public:
        Asker(CardControl& control, std::shared_ptr<Seen> seen) : m_control(control), m_seen(std::move(seen))
        {
            control.Attach(this);
        }
        void Update(CardOperationControl&) override
        {
            m_seen->reports.push_back({m_control.GetState(), m_control.GetError()});
            m_seen->existing.push_back(CardControl::Existing());
            if (CardControl::Existing())   // would build a second control and thread if the slot were empty
                m_seen->instances.push_back(&CardControl::GetInstance());
        }

    private:
        CardControl& m_control;
        std::shared_ptr<Seen> m_seen;
    };

    ASSERT_EQ(CardControl::Existing(), nullptr);
    auto seen = std::make_shared<Seen>();
    CardControl* control = &CardControl::GetInstance();
    new Asker(*control, seen);
    // The thread's first report waits for the main thread; Shutdown serves it while it joins.
    ASSERT_TRUE(testsupport::waitFor([] { return port::MainThreadInvoker::instance().pendingCount() == 1; }));
    CardControl::Shutdown();
    ASSERT_EQ(seen->reports, (std::vector<Pair>{{CS_INITIALIZING, CE_NONE}}));
    EXPECT_EQ(seen->existing, std::vector<CardControl*>{control});
    EXPECT_EQ(seen->instances, std::vector<CardControl*>{control});
    EXPECT_EQ(CardControl::Existing(), nullptr);
    CardControl::Shutdown();   // nothing left to shut down
}

TEST_F(CardControlTest, AControlWhoseThreadHasEndedIgnoresPauseResumeAndCommands)
{
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    control->StopThread();
    const std::size_t reports = log->reports.size();
    control->Suspend();
    control->Resume();
    control->SetCommand(CARD_CMD_READ_HEADER);
    EXPECT_EQ(control->GetCommand(), CARD_CMD_READ_HEADER);
    control->StopThread();
    EXPECT_EQ(log->reports.size(), reports);
}

// ---------------------------------------------------------------------------------------------------------
// One person's data never goes onto another person's card.

TEST_F(CardControlTest, ACardSwappedWhileItsListIsOpenIsNotWrittenWithTheOldCardsData)
{
    bool swapped = false;
    log->hook = [&](const Pair& p) {
        // The first notified "card in reader" opens the exercise list; while it is open (the card thread
        // waits in this report) the card is swapped and a finished exercise is recorded.
        if (p != Pair{CS_CARD_IN_READER, CE_NONE} || swapped)
            return;
        swapped = true;
        reader.remove();
        reader.insert(&chipB);
        std::lock_guard lock(CardLock);
        card.Exercises[0].Done = card.Exercises[0].HasResult = 1;
        card.Exercises[0].Result = 999;
        card.Weight = 81.0f;
        control->SetCommand(CARD_CMD_WRITE_RESULTS);
    };
    start();
    readThrough(chipA);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(drainUntil([&] { return count({CS_CARD_IN_READER, CE_NONE}) == 2; }));

    // The write was refused without touching a card; the swap was reported as a removal, so the new card
    // was read from its header on.
    const std::vector<Pair> expected = {{4, 0}, {8, 0}, {1, 0}, {5, 0}, {11, 0}, {6, 0}, {9, 0}, {6, 0}, {10, 0}, {0, 0}};
    EXPECT_EQ(after({CS_CARD_IN_READER, CE_NONE}), expected);
    EXPECT_EQ(chipA.commandCount(VirtualCardChip::kWrite), 0u);
    EXPECT_EQ(chipB.commandCount(VirtualCardChip::kWrite), 0u);
    EXPECT_EQ(chipA.memory(), cardA().build());
    EXPECT_EQ(chipB.memory(), cardB().build());
    {
        std::lock_guard lock(CardLock);
        EXPECT_EQ(card.NameText(), "Bert B");
        EXPECT_EQ(card.CodeText(), "22222");
        ASSERT_EQ(card.Exercises.size(), 3u);
        EXPECT_EQ(card.Exercises[0].HasResult, 0);
        EXPECT_EQ(card.Weight, 0.0f);
        // The new card's own result goes onto the new card.
        card.Exercises[1].Done = card.Exercises[1].HasResult = 1;
        card.Exercises[1].Result = 5;
    }
    control->SetCommand(CARD_CMD_WRITE_RESULTS);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITE_OK, CE_NONE}); }));
    const auto expectedB = cardB().withResult(cardB().build(), 1, 5);
    EXPECT_EQ(differingOffsets(chipB.memory(), expectedB), std::vector<int>{});
    EXPECT_EQ(chipA.memory(), cardA().build());
}

TEST_F(CardControlTest, TheSameCardPutBackWhileItsListIsOpenTakesTheResultsOfTheList)
{
    bool putBack = false;
    log->hook = [&](const Pair& p) {
        if (p != Pair{CS_CARD_IN_READER, CE_NONE} || putBack)
            return;
        putBack = true;
        reader.remove();
        reader.insert(&chipA);
        std::lock_guard lock(CardLock);
        card.Exercises[1].Done = card.Exercises[1].HasResult = 1;
        card.Exercises[1].Result = 4321;
        control->SetCommand(CARD_CMD_WRITE_RESULTS);
    };
    start();
    readThrough(chipA);
    ASSERT_TRUE(putBack);
    ASSERT_TRUE(drainUntil([&] { return count({CS_CARD_IN_READER, CE_NONE}) == 2; })) << reportText(log->reports);

    // Written; then the card is read afresh, as after any removal.
    const std::vector<Pair> expected = {{4, 0}, {7, 0}, {1, 0}, {5, 0}, {11, 0}, {6, 0}, {9, 0}, {6, 0}, {10, 0}, {0, 0}};
    EXPECT_EQ(after({CS_CARD_IN_READER, CE_NONE}), expected);
    EXPECT_EQ(differingOffsets(chipA.memory(), cardA().withResult(cardA().build(), 1, 4321)), std::vector<int>{});
    std::lock_guard lock(CardLock);
    ASSERT_EQ(card.Exercises.size(), 2u);
    EXPECT_EQ(card.Exercises[1].Done, 1);
}

TEST_F(CardControlTest, ACardThatMissedOneReconnectWithoutLeavingTheReaderTakesTheResultsOfItsList)
{
    // The reconnect after the exercise read fails once (the card does not answer its reset); the card never
    // leaves the reader. The next change reconnects and the list opens; its results go onto the card.
    bool failed = false;
    bool listed = false;
    log->hook = [&](const Pair& p) {
        if (p == Pair{CS_READ_FAILED, CE_NONE} && !failed) {
            failed = true;
            reader.failNextConnect(SCARD_W_UNRESPONSIVE_CARD);
        } else if (p == Pair{CS_CARD_IN_READER, CE_NONE} && failed && !listed) {
            listed = true;
            std::lock_guard lock(CardLock);
            ASSERT_EQ(card.Exercises.size(), 2u);
            card.Exercises[1].Done = card.Exercises[1].HasResult = 1;
            card.Exercises[1].Result = 4321;
            control->SetCommand(CARD_CMD_WRITE_RESULTS);
        }
    };
    start();
    ASSERT_TRUE(drainUntil([&] { return seen({CS_NO_CARD, CE_NONE}); }));
    reader.insert(&chipA);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITE_OK, CE_NONE}) || seen({CS_WRITE_FAILED, CE_NONE}); }))
        << reportText(log->reports);
    ASSERT_TRUE(listed);
    const std::vector<Pair> expected = {{2, 0}, {0, 0}, {4, 0}, {7, 0}};
    const auto rest = after({CS_READ_FAILED, CE_NONE});
    ASSERT_GE(rest.size(), expected.size()) << reportText(log->reports);
    EXPECT_EQ(std::vector<Pair>(rest.begin(), rest.begin() + 4), expected) << reportText(log->reports);
    EXPECT_EQ(differingOffsets(chipA.memory(), cardA().withResult(cardA().build(), 1, 4321)), std::vector<int>{});
}

TEST_F(CardControlTest, ARemovalClearsTheRecordAndACardInsertedWithCtrlHeldIsNeverWritten)
{
    start();
    readThrough(chipA);
    reader.remove();
    ASSERT_TRUE(drainUntil([&] { return control->GetState() == CS_NO_CARD; }));
    {
        std::lock_guard lock(CardLock);
        EXPECT_EQ(card.CardType, 3);
        EXPECT_EQ(card.NameText(), "");
        EXPECT_TRUE(card.Exercises.empty());
        card.Weight = 90.0f;   // a weight measured meanwhile
    }
    ctrl.down = true;
    reader.insert(&chipB);
    ASSERT_TRUE(drainUntil([&] { return control->GetState() == CS_CARD_IN_READER; }));
    EXPECT_EQ(chipB.commandCount(VirtualCardChip::kRead), 0u);

    control->SetCommand(CARD_CMD_WRITE_WEIGHT);
    ASSERT_TRUE(drainUntil([&] { return seen({CS_WRITE_FAILED, CE_NONE}); }));
    EXPECT_EQ(chipB.commandCount(VirtualCardChip::kWrite), 0u);
    EXPECT_EQ(chipB.memory(), cardB().build());
}

} // namespace
