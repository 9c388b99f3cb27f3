// The PC/SC card client against a scripted service and a virtual card chip.
#include "card/PraxiConn.h"
#include "port/LittleEndian.h"
#include "tests/support/CardImageBuilder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedPcsc.h"
#include "tests/support/VirtualCard.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <memory>

using testsupport::Bytes;
using testsupport::CardEntryFields;
using testsupport::CardFault;
using testsupport::CardImageBuilder;
using testsupport::VirtualCardChip;

namespace {

// Collects what the code under test writes to the program's log while it lives (this thread only).
class WarningLog {
public:
    // Installs its handler and keeps the previous one. While this object lives, every message of
    // any type is appended, and the destructor puts the previous handler back.
    WarningLog() : m_previous(qInstallMessageHandler(&WarningLog::handler)) { s_current = this; }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Matches the word anywhere in the collected lines, which are joined by newlines.
    bool contains(const char* word) const { return text().contains(QString::fromLatin1(word)); }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // s_current is cleared in the destructor, so a message arriving after that is dropped
        // instead of reaching a destroyed object.
        if (s_current)
            s_current->m_lines.push_back(message);
    }
    static inline WarningLog* s_current = nullptr;
    QtMessageHandler m_previous;
    QStringList m_lines;
};

// Event words as the scripted service reports them: the changed bit together with present or
// empty. A word without the changed bit counts as no change, as PollOutcomes shows.
constexpr DWORD kPresent = SCARD_STATE_CHANGED | SCARD_STATE_PRESENT;
constexpr DWORD kEmpty = SCARD_STATE_CHANGED | SCARD_STATE_EMPTY;

// A card with five entries. The first, with device 6, is not among the records read back, so the
// four records read have EntryIndex 1 to 4, and entry 2's status 2 reads back as Done.
CardImageBuilder fixture()
{
    return CardImageBuilder()
        .name("M\xFCller Anna")
        .code("12345")
        .height(168)
        .entry({.kind = 2, .device = 6})
        .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}})
        .entry({.kind = 1, .status = 2, .parameters = {1}})
        .entry({.kind = 5})
        .entry({.kind = 4, .parameters = {0, 1}});
}

class PraxiConnTest : public ::testing::Test {
public:
    // The chip starts with the fixture's memory and the service talks to it. conn gets the record,
    // the image, the service and the clock; being declared last, it is destroyed before all of
    // them.
    PraxiConnTest() : chip(fixture().build())
    {
        pcsc.chip = &chip;
        conn = std::make_unique<PraxiConn>(&card, image.get(), &pcsc, &clock);
    }

    // Reinit and a poll that finds the card: state 0, SELECT sent.
    void connect()
    {
        ASSERT_TRUE(conn->Reinit());
        pcsc.statusEvents.push_back({SCARD_S_SUCCESS, kPresent});
        // One scripted event answers the next wait: the card is reported present, so Poll connects
        // and sends SELECT.
        ASSERT_TRUE(conn->Poll());
        ASSERT_EQ(conn->GetState(), CS_CARD_IN_READER);
        ASSERT_EQ(conn->GetError(), CE_NONE);
        // The log is cleared so that a test sees only the commands of its own steps.
        chip.clearLog();
    }
    void readAll()
    {
        connect();
        // Reads and copies the header, then reads the exercises, so the record holds the list and
        // the image holds every block up to the used length.
        ASSERT_TRUE(conn->ReadHeader());
        ASSERT_TRUE(conn->CopyHeader());
        ASSERT_TRUE(conn->ReadExercises());
        chip.clearLog();
    }
    // A card whose two entries have their result slots at slot0 and slot1, read, both with a result.
    void readTwoResults(int slot0, int slot1)
    {
        // Two entries of kinds 6 and 5 with a used length of 900. Both are then given a result, so
        // WriteCard has to place two result slots.
        chip.setMemory(CardImageBuilder()
                           .entry({.kind = 6, .resultOffset = slot0})
                           .entry({.kind = 5, .resultOffset = slot1})
                           .usedLength(900)
                           .build());
        readAll();
        card.Exercises[0].HasResult = card.Exercises[1].HasResult = 1;
    }
    std::vector<Bytes> writes() const
    {
        std::vector<Bytes> out;
        // Keeps only the write commands by comparing byte 1 of each logged command with kWrite.
        for (const Bytes& a : chip.log())
            if (a[1] == VirtualCardChip::kWrite)
                out.push_back(a);
        return out;
    }

    Card card;
    std::unique_ptr<CardImage> image = std::make_unique<CardImage>();
    testsupport::ScriptedPcsc pcsc;
    testsupport::ManualClock clock;
    VirtualCardChip chip;
    std::unique_ptr<PraxiConn> conn;
};

} // namespace

TEST_F(PraxiConnTest, StartsNotKnownWithoutError)
{
    EXPECT_EQ(conn->GetState(), CS_NOT_KNOWN);
    EXPECT_EQ(conn->GetError(), CE_NONE);
    // A poll before the first Reinit has no reader to wait on.
    EXPECT_FALSE(conn->Poll());
    // The error becomes CE_NO_DRIVER, and no Wait reaches the service.
    EXPECT_EQ(conn->GetError(), CE_NO_DRIVER);
    EXPECT_EQ(pcsc.count("Wait"), 0u);
}

TEST_F(PraxiConnTest, ReinitFailures)
{
    struct Case {
        const char* what;
        LONG establish, list;
        int error;
        std::int64_t sleptMs;
    };
    // Only a missing reader makes Reinit sleep, 1000 ms on the manual clock. A missing service or
    // any other listing error returns at once with CE_NO_DRIVER.
    const Case cases[] = {
        {"no service", SCARD_E_NO_SERVICE, SCARD_S_SUCCESS, CE_NO_DRIVER, 0},
        {"no reader", SCARD_S_SUCCESS, SCARD_E_NO_READERS_AVAILABLE, CE_NO_DEVICE, 1000},
        {"listing fails otherwise", SCARD_S_SUCCESS, SCARD_E_NO_MEMORY, CE_NO_DRIVER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own service and clock, so the call count and the time slept belong to
        // that case alone.
        testsupport::ScriptedPcsc service;
        testsupport::ManualClock sleeper;
        service.establishResult = c.establish;
        service.listResult = c.list;
        PraxiConn client(&card, image.get(), &service, &sleeper);
        EXPECT_FALSE(client.Reinit());
        EXPECT_EQ(client.GetState(), CS_NOT_KNOWN);
        EXPECT_EQ(client.GetError(), c.error);
        EXPECT_EQ(sleeper.nowMs(), c.sleptMs);
        // A poll while the error is 6 or 7 makes no call at all.
        const std::size_t calls = service.calls.size();
        EXPECT_FALSE(client.Poll());
        EXPECT_EQ(client.GetState(), CS_NOT_KNOWN);
        EXPECT_EQ(service.calls.size(), calls);
    }
}

TEST_F(PraxiConnTest, ReinitTakesTheFirstReaderAndResetsTheRecord)
{
    card.CardType = 1;
    card.Height = 150;
    // The record is filled with values first. After Reinit the type is 3 and the height 0, yet the
    // exercise list keeps its one entry.
    card.Exercises = {Training{.Kind = 4}};
    card.CurrentExercise = 0;
    ASSERT_TRUE(conn->Reinit());
    // The reader taken is "Reader A". Reinit sets no card state: the state stays not known until a
    // poll.
    EXPECT_EQ(conn->GetReaderName(), "Reader A");
    EXPECT_EQ(conn->GetState(), CS_NOT_KNOWN);
    EXPECT_EQ(conn->GetError(), CE_NONE);
    EXPECT_EQ(card.CardType, 3);
    EXPECT_EQ(card.Height, 0);
    EXPECT_EQ(card.Exercises.size(), 1u);
}

TEST_F(PraxiConnTest, PollOutcomes)
{
    using Events = std::vector<testsupport::ScriptedPcsc::StatusEvent>;
    struct Case {
        const char* what;
        Events before;   // polls that bring the client to its starting state
        Events events;
        std::vector<LONG> connects;
        bool result;
        int state, error;
        std::size_t connectCalls;
    };
    // Starting points: one present event leaves the client connected, and one empty event leaves
    // it with no card. An empty events list means the poll times out.
    const Events inReader = {{SCARD_S_SUCCESS, kPresent}};
    const Events noCard = {{SCARD_S_SUCCESS, kEmpty}};
    // An event without the changed bit is ignored even when it says empty. A changed event that is
    // neither empty nor present keeps the no-card state. A connect that finds the card removed
    // gives no card, any other connect failure gives card not responding, and Poll still returns
    // true in both cases.
    const Case cases[] = {
        // A time-out leaves the pair as it was, whatever it was.
        {"time-out with a card in the reader", inReader, {}, {}, true, CS_CARD_IN_READER, CE_NONE, 1},
        {"time-out with the reader empty", noCard, {}, {}, true, CS_NO_CARD, CE_NONE, 0},
        {"time-out after a bad response", inReader, {}, {}, true, CS_CARD_IN_READER, CE_BAD_RESPONSE, 1},
        {"wait fails", {}, {{SCARD_E_NO_SERVICE, 0}}, {}, false, CS_NOT_KNOWN, CE_NO_DRIVER, 0},
        {"wait fails with a card in the reader", inReader, {{SCARD_E_NO_SERVICE, 0}}, {}, false, CS_NOT_KNOWN, CE_NO_DRIVER, 1},
        {"no change flagged", inReader, {{SCARD_S_SUCCESS, SCARD_STATE_EMPTY}}, {}, true, CS_CARD_IN_READER, CE_NONE, 1},
        {"reader empty", {}, {{SCARD_S_SUCCESS, kEmpty}}, {}, true, CS_NO_CARD, CE_NONE, 0},
        {"changed, neither empty nor present", noCard, {{SCARD_S_SUCCESS, SCARD_STATE_CHANGED | SCARD_STATE_MUTE}}, {}, true, CS_NO_CARD, CE_NONE, 0},
        {"card present", {}, {{SCARD_S_SUCCESS, kPresent}}, {}, true, CS_CARD_IN_READER, CE_NONE, 1},
        {"card removed while connecting", {}, {{SCARD_S_SUCCESS, kPresent}}, {SCARD_W_REMOVED_CARD}, true, CS_NO_CARD, CE_NONE, 1},
        {"connect fails", {}, {{SCARD_S_SUCCESS, kPresent}}, {SCARD_E_SHARING_VIOLATION}, true, CS_CARD_NOT_RESPONDING, CE_NONE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScriptedPcsc service;
        // Every case reaches the fixture's chip through a fresh service, so Connect counts start
        // at zero for each case; the count includes the starting polls.
        service.chip = &chip;
        PraxiConn client(&card, image.get(), &service, &clock);
        ASSERT_TRUE(client.Reinit());
        // In the bad-response case the SELECT of the starting poll fails, so the pair starts as
        // card in reader with CE_BAD_RESPONSE, and the time-out must keep both.
        if (c.error == CE_BAD_RESPONSE)
            chip.addFault({CardFault::CloseBeforeAnswer, VirtualCardChip::kSelect});
        for (const auto& event : c.before) {
            service.statusEvents.push_back(event);
            client.Poll();
        }
        // assign replaces whatever is left from the starting polls, so the poll under test sees
        // only this case's events and connect results.
        service.statusEvents.assign(c.events.begin(), c.events.end());
        service.connectResults.assign(c.connects.begin(), c.connects.end());
        // Example: in "wait fails with a card in the reader", the starting poll makes one Connect.
        // The failed wait then drops the state to not known with CE_NO_DRIVER, and Poll returns
        // false.
        EXPECT_EQ(client.Poll(), c.result);
        EXPECT_EQ(client.GetState(), c.state);
        EXPECT_EQ(client.GetError(), c.error);
        EXPECT_EQ(service.count("Connect"), c.connectCalls);
    }
}

TEST_F(PraxiConnTest, ConnectsExclusivelyWithT0AndSelects)
{
    connect();
    // connectModes holds the share mode and the protocol passed to Connect, in that order.
    EXPECT_EQ(pcsc.connectModes, (std::vector<DWORD>{SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0}));
    // The SELECT went out exactly once, before the log was cleared by connect().
    EXPECT_EQ(pcsc.count("Transmit"), 1u);
}

TEST_F(PraxiConnTest, SelectSentAsSevenBytes)
{
    ASSERT_TRUE(conn->Reinit());
    pcsc.statusEvents.push_back({SCARD_S_SUCCESS, kPresent});
    ASSERT_TRUE(conn->Poll());
    // After one poll the chip has seen exactly one command, the SELECT, and its bytes are compared
    // as a whole.
    ASSERT_EQ(chip.log().size(), 1u);
    EXPECT_EQ(chip.log()[0], (Bytes{0x80, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x01}));
}

TEST_F(PraxiConnTest, SelectFailuresGiveBadResponse)
{
    // Each fault is tried with a fresh Reinit and poll. A SELECT that ends before its answer, or
    // answers too long, makes Poll return false while the state stays card in reader with
    // CE_BAD_RESPONSE.
    for (CardFault::Action action : {CardFault::CloseBeforeAnswer, CardFault::AnswerTooLong}) {
        SCOPED_TRACE(int(action));
        chip.addFault({action, VirtualCardChip::kSelect});
        ASSERT_TRUE(conn->Reinit());
        pcsc.statusEvents.push_back({SCARD_S_SUCCESS, kPresent});
        EXPECT_FALSE(conn->Poll());
        EXPECT_EQ(conn->GetState(), CS_CARD_IN_READER);
        EXPECT_EQ(conn->GetError(), CE_BAD_RESPONSE);
    }
}

TEST_F(PraxiConnTest, NextWaitStartsFromTheEventWordWithoutTheChangedBit)
{
    ASSERT_TRUE(conn->Reinit());
    // Bits outside the changed, present and exclusive flags are set too, to show that the whole
    // word is carried over. The second wait gets 0x00050000 | PRESENT | EXCLUSIVE.
    const DWORD event = 0x00050000 | kPresent | SCARD_STATE_EXCLUSIVE;
    pcsc.statusEvents.push_back({SCARD_S_SUCCESS, event});
    ASSERT_TRUE(conn->Poll());
    // The first wait starts from UNAWARE. No event is scripted for the second poll; only the state
    // it waits from matters here.
    ASSERT_TRUE(conn->Poll());
    ASSERT_EQ(pcsc.currentStates.size(), 2u);
    EXPECT_EQ(pcsc.currentStates[0], DWORD(SCARD_STATE_UNAWARE));
    EXPECT_EQ(pcsc.currentStates[1], event & ~DWORD(SCARD_STATE_CHANGED));
}

TEST_F(PraxiConnTest, ChangeWithCardPresentReconnects)
{
    connect();
    pcsc.statusEvents.push_back({SCARD_S_SUCCESS, kPresent | SCARD_STATE_EXCLUSIVE});
    ASSERT_TRUE(conn->Poll());
    // A changed event with a card present drops the connection and connects again, two Connects
    // and one Disconnect in all, and SELECT is sent once more after connect() cleared the log.
    EXPECT_EQ(pcsc.count("Connect"), 2u);
    EXPECT_EQ(pcsc.count("Disconnect"), 1u);
    EXPECT_EQ(chip.commandCount(VirtualCardChip::kSelect), 1u);
    EXPECT_EQ(conn->GetState(), CS_CARD_IN_READER);
}

TEST_F(PraxiConnTest, EmptyReaderDisconnects)
{
    connect();
    pcsc.statusEvents.push_back({SCARD_S_SUCCESS, kEmpty});
    // An empty reader disconnects the card, and Poll still returns true with CS_NO_CARD.
    ASSERT_TRUE(conn->Poll());
    EXPECT_EQ(conn->GetState(), CS_NO_CARD);
    EXPECT_EQ(pcsc.count("Disconnect"), 1u);
}

TEST_F(PraxiConnTest, ReadRangeBlocks)
{
    struct Case {
        std::uint16_t offset, length;
        std::vector<int> blocks;
    };
    // Blocks of 64 bytes are read from offset / 64 to (offset + length) / 64, capped at block 255.
    // Examples: 0,61 reads block 0; 0,128 reads blocks 0 to 2, because 128 / 64 = 2; 100,10 gives
    // 110 / 64 = 1; 16320,64 gives 256, which is kept at 255.
    const Case cases[] = {
        {0, 61, {0}},
        {0, 128, {0, 1, 2}},
        {100, 10, {1}},
        {16320, 64, {255}},   // ends at the image's end: no block past 255, no wrap to block 0
        {16383, 1, {255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "," << c.length);
        connect();
        // Flags are cleared so that every block in range is fetched from the card, and each
        // fetched block must end up flagged.
        image->ClearReadFlags();
        EXPECT_EQ(conn->ReadRange(c.offset, c.length), 0);
        EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), c.blocks);
        for (int b : c.blocks)
            EXPECT_EQ(image->ReadFlags[std::size_t(b)], 1);
        // Every read command is five bytes long and has no body.
        for (const Bytes& a : chip.log())
            EXPECT_EQ(a.size(), 5u);
    }
}

TEST_F(PraxiConnTest, RangesBeyondTheImageAreRefusedWithoutTransfer)
{
    connect();
    image->ReadFlags.fill(1);
    // 16380 + 10 and 16384 + 1 run past the 16384-byte image, and 0 + 0xFFFF is far past it.
    // 0xFFFF + 0xFFFF would wrap in 16 bits, yet it is still refused. All flags are set, so only
    // the range test can refuse the write.
    for (auto [offset, length] : {std::pair<int, int>{16380, 10}, {16384, 1}, {0, 0xFFFF}, {0xFFFF, 0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << offset << "," << length);
        EXPECT_EQ(conn->ReadRange(std::uint16_t(offset), std::uint16_t(length)), -1);
        EXPECT_EQ(conn->WriteRange(std::uint16_t(offset), std::uint16_t(length)), -1);
    }
    EXPECT_TRUE(chip.log().empty());
}

TEST_F(PraxiConnTest, ReadCopiesBlocksAndFailuresLeaveThemUnread)
{
    connect();
    // The fault refuses the second read command, block 1. 200 bytes span blocks 0 to 3 (200 / 64 =
    // 3), and reading stops at the refused block, so blocks 2 and 3 are never asked for.
    chip.addFault({CardFault::Refuse, VirtualCardChip::kRead, 1});
    // The image is filled with 0x5A so that any byte not copied from the card stays recognisable.
    image->Bytes.fill(0x5A);
    EXPECT_EQ(conn->ReadRange(0, 200), -1);
    EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), (std::vector<int>{0, 1}));
    EXPECT_EQ(image->ReadFlags[0], 1);
    EXPECT_EQ(image->ReadFlags[1], 0);
    const Bytes memory = chip.memory();
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 64, image->Bytes.begin()));
    EXPECT_EQ(image->Bytes[64], 0x5A);   // the refused answer's status words were not copied

    // Read again: block 0 comes from the cache, the rest from the card.
    chip.clearLog();
    // Block 0 is flagged and comes from the image, while blocks 1, 2 and 3 come from the card;
    // bytes 0 to 255 then match its memory.
    EXPECT_EQ(conn->ReadRange(0, 200), 0);
    EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 256, image->Bytes.begin()));
}

TEST_F(PraxiConnTest, ShortOrOverlongAnswersFailTheRead)
{
    // Closing before the answer, answering too long and refusing each fail the read with -1 and
    // leave block 0 unflagged, so a partial answer never counts as read.
    for (CardFault::Action action : {CardFault::CloseBeforeAnswer, CardFault::AnswerTooLong, CardFault::Refuse}) {
        SCOPED_TRACE(int(action));
        connect();
        image->ClearReadFlags();
        chip.addFault({action, VirtualCardChip::kRead});
        EXPECT_EQ(conn->ReadRange(0, 10), -1);
        EXPECT_EQ(image->ReadFlags[0], 0);
    }
}

TEST_F(PraxiConnTest, WriteRangeCommands)
{
    // One expected write command: its block, the number of data bytes and the image offset they
    // come from.
    struct Expected {
        int block, length, from;
    };
    struct Case {
        std::uint16_t offset, length;
        std::vector<Expected> writes;
    };
    // A write starts at the block that holds the offset, sends at most 64 bytes per command and
    // ends at offset + length. Example: 209,74 ends at 283, so block 3 sends bytes 192 to 255 and
    // block 4 sends 256 to 282, which is 27 bytes. 0,128 ends with an empty write of block 2.
    const Case cases[] = {
        {0, 130, {{0, 64, 0}, {1, 64, 64}, {2, 2, 128}}},
        {209, 74, {{3, 64, 192}, {4, 27, 256}}},
        {0, 128, {{0, 64, 0}, {1, 64, 64}, {2, 0, 128}}},
        {16320, 64, {{255, 64, 16320}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "," << c.length);
        connect();
        for (int i = 0; i < CardImage::kSize; ++i)
            image->Bytes[std::size_t(i)] = std::uint8_t(i * 13 + 5);
        image->ReadFlags.fill(1);
        EXPECT_EQ(conn->WriteRange(c.offset, c.length), 0);
        const auto sent = writes();
        ASSERT_EQ(sent.size(), c.writes.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // Five header bytes, with the block number in the third and the data length in the
            // fifth, followed by that block's image bytes.
            Bytes expected(5 + std::size_t(c.writes[i].length));
            expected[0] = 0x80;
            expected[1] = 0xD2;
            expected[2] = std::uint8_t(c.writes[i].block);
            expected[4] = std::uint8_t(c.writes[i].length);
            std::copy_n(image->Bytes.begin() + c.writes[i].from, c.writes[i].length, expected.begin() + 5);
            EXPECT_EQ(sent[i], expected);
        }
    }
}

TEST_F(PraxiConnTest, WriteNeverSendsBlocksTheImageDoesNotHold)
{
    connect();
    // Only block 0 is read, so writing bytes 0 to 129 needs the unread blocks 1 and 2, and nothing
    // is sent, not even block 0.
    image->ReadFlags.fill(0);
    image->ReadFlags[0] = 1;
    EXPECT_EQ(conn->WriteRange(0, 130), -1);
    EXPECT_TRUE(chip.log().empty());
    // A trailing empty write of an unread block sends no byte of it.
    image->ReadFlags[1] = 1;
    EXPECT_EQ(conn->WriteRange(0, 128), 0);
    // With blocks 0 and 1 read, 0,128 sends blocks 0 and 1 and a third write for block 2 that
    // carries no bytes.
    EXPECT_EQ(chip.blocks(VirtualCardChip::kWrite), (std::vector<int>{0, 1, 2}));
}

TEST_F(PraxiConnTest, HeaderReadCachesBlockZero)
{
    connect();
    image->ReadFlags.fill(1);   // stale flags of an earlier card are cleared by the header read
    ASSERT_TRUE(conn->ReadHeader());
    EXPECT_EQ(conn->GetState(), CS_HEADER_READ);
    EXPECT_EQ(card.CardType, 1);
    // Card type 1 is both stored in the record and returned by GetCardType.
    EXPECT_EQ(conn->GetCardType(), 1);
    EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), (std::vector<int>{0}));
    chip.clearLog();
    // After the header read, bytes 0 to 99 need only block 1, because block 0 is already cached.
    EXPECT_EQ(conn->ReadRange(0, 100), 0);
    EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), (std::vector<int>{1}));
}

TEST_F(PraxiConnTest, CopyHeaderFillsNameCodeAndHeight)
{
    connect();
    ASSERT_TRUE(conn->ReadHeader());
    ASSERT_TRUE(conn->CopyHeader());
    // The name compares as Müller Anna, the code as 12345 and the height as 168, and byte 30 of
    // Name stays 0 after the 30 copied bytes.
    EXPECT_EQ(card.NameText(), QString::fromUtf8("Müller Anna"));
    EXPECT_EQ(card.CodeText(), "12345");
    EXPECT_EQ(card.Height, 168);
    EXPECT_EQ(card.Name[30], 0);
    // The name field holds header bytes 8-37 as they stand.
    EXPECT_EQ(0, std::memcmp(card.Name.data(), image->Bytes.data() + 8, 30));
}

TEST_F(PraxiConnTest, EmptyNameFailsTheHeaderReadThoughTheBlockWasRead)
{
    // The empty name alone makes ReadHeader fail with CS_READ_FAILED. Block 0 was still read, so
    // CopyHeader succeeds and copies the code.
    chip.setMemory(fixture().name("").build());
    connect();
    EXPECT_FALSE(conn->ReadHeader());
    EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
    EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), (std::vector<int>{0}));
    EXPECT_TRUE(conn->CopyHeader());
    EXPECT_EQ(card.CodeText(), "12345");
}

TEST_F(PraxiConnTest, FailedHeaderReadLeavesTheRecordReset)
{
    // The image still holds an earlier card's header; none of it may reach the record.
    image->Bytes[8] = 'X';
    image->Bytes[45] = 190;
    connect();
    chip.addFault({CardFault::CloseBeforeAnswer, VirtualCardChip::kRead});
    EXPECT_FALSE(conn->ReadHeader());
    EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
    EXPECT_TRUE(conn->CopyHeader());
    EXPECT_EQ(card.CardType, 3);
    EXPECT_EQ(card.NameText(), QString());
    EXPECT_EQ(card.Height, 0);
}

TEST_F(PraxiConnTest, ExerciseReadGivesTheFixtureRecords)
{
    connect();
    ASSERT_TRUE(conn->ReadHeader());
    chip.clearLog();
    ASSERT_TRUE(conn->ReadExercises());
    EXPECT_EQ(conn->GetState(), CS_EXERCISES_READ);
    // The exercise blocks are 1 to dataEnd / 64 of the fixture; block 0 was already cached by the
    // header read.
    const int used = fixture().dataEnd();
    std::vector<int> blocks;
    for (int b = 1; b <= used / 64; ++b)
        blocks.push_back(b);
    EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), blocks);
    // Entry 1's parameters 1 to 6 come back as Duration 2, Size 6, Extra 1, Course 5 and Speed 4.
    // Entry 4's parameters 0 and 1 come back as Size 0 and Speed 1.
    const std::vector<Training> expected = {
        {.Kind = 2, .Duration = 2, .Size = 6, .Extra = 1, .Course = 5, .Speed = 4, .EntryIndex = 1},
        {.Kind = 1, .Size = 1, .Done = 1, .EntryIndex = 2},
        {.Kind = 5, .EntryIndex = 3},
        {.Kind = 4, .Size = 0, .Speed = 1, .EntryIndex = 4},
    };
    EXPECT_EQ(card.Exercises, expected);

    // Run again at once: fails without any card transfer.
    chip.clearLog();
    // A second ReadExercises straight after the first fails without touching the card and keeps
    // the list already read.
    EXPECT_FALSE(conn->ReadExercises());
    EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
    EXPECT_TRUE(chip.log().empty());
    EXPECT_EQ(card.Exercises, expected);
}

TEST_F(PraxiConnTest, ExerciseReadWithoutHeaderReadFails)
{
    connect();
    // Without a header read first, ReadExercises fails before any transfer.
    EXPECT_FALSE(conn->ReadExercises());
    EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
    EXPECT_TRUE(chip.log().empty());
}

TEST_F(PraxiConnTest, HostileHeadersAreRefusedBeforeReadingOn)
{
    struct Case {
        const char* what;
        CardImageBuilder builder;
        std::size_t reads;   // read commands after the header block
    };
    // Cases: a used length of 0xFFFF, which lies past the image; an entry count of 255; and
    // entries beyond a used length of 300. Each is refused with no read after the header block.
    const Case cases[] = {
        {"used length 0xFFFF", fixture().usedLength(0xFFFF), 0},
        {"entry count 255", fixture().entryCount(255), 0},
        {"entries beyond the used length", fixture().usedLength(300), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.setMemory(c.builder.build());
        // A marker list with EntryIndex 7 shows that a refused read leaves the record's list
        // untouched.
        card.Exercises = {Training{.Kind = 6, .EntryIndex = 7}};
        connect();
        ASSERT_TRUE(conn->ReadHeader());
        chip.clearLog();
        EXPECT_FALSE(conn->ReadExercises());
        EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
        EXPECT_EQ(chip.commandCount(VirtualCardChip::kRead), c.reads);
        ASSERT_EQ(card.Exercises.size(), 1u);
        EXPECT_EQ(card.Exercises[0].EntryIndex, 7);
    }
}

TEST_F(PraxiConnTest, ExerciseReadFailsWhenABlockIsLost)
{
    connect();
    ASSERT_TRUE(conn->ReadHeader());
    // The fault cuts off the second read after the header, block 2, so ReadExercises fails and
    // that block stays unflagged.
    chip.addFault({CardFault::CloseBeforeAnswer, VirtualCardChip::kRead, 1});
    EXPECT_FALSE(conn->ReadExercises());
    EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
    EXPECT_EQ(image->ReadFlags[2], 0);
}

TEST_F(PraxiConnTest, ResultsWriteChangesOnlyWeightResultAndStatus)
{
    readAll();
    const Bytes before = chip.memory();
    card.Weight = 72.0f;
    card.Exercises[1].Done = 1;
    card.Exercises[1].HasResult = 1;
    card.Exercises[1].Result = 1234;
    // Each write in these tests calls StoreWeight, MarkResults and WriteCard in this order.
    ASSERT_TRUE(conn->StoreWeight());
    ASSERT_TRUE(conn->MarkResults());
    ASSERT_TRUE(conn->WriteCard());
    EXPECT_EQ(conn->GetState(), CS_WRITE_OK);

    // Only entry 2's result and status (Exercises[1]) and the weight differ from the card as read.
    // 720 tenths is 0x02D0, stored low byte first at byte 43.
    Bytes expected = fixture().withResult(before, 2, 1234);
    expected[43] = 0xD0; // 72.0 kg in tenths
    expected[44] = 0x02;
    EXPECT_EQ(chip.memory(), expected);
}

TEST_F(PraxiConnTest, WithoutMeasuredWeightTheCardKeepsItsWeight)
{
    readAll();
    const Bytes before = chip.memory();
    // The record's weight is never set here; the write leaves the card's bytes as they were and
    // still ends in CS_WRITE_OK.
    ASSERT_TRUE(conn->StoreWeight());
    ASSERT_TRUE(conn->WriteCard());
    EXPECT_EQ(conn->GetState(), CS_WRITE_OK);
    EXPECT_EQ(chip.memory(), before);
}

TEST_F(PraxiConnTest, WritesThatWouldCarryWrongBytesAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(PraxiConnTest&)> setUp;
    };
    // Each case sets up a state in which a write would put wrong bytes on the card. A result is
    // four bytes, so slots at 800 and 802 share bytes 802 and 803, and a slot at 2 lies inside the
    // header.
    const Case cases[] = {
        {"header read only: the image does not hold the entries",
         [](PraxiConnTest& t) {
             t.connect();
             ASSERT_TRUE(t.conn->ReadHeader());
         }},
        {"card left the reader",
         [](PraxiConnTest& t) {
             t.readAll();
             t.pcsc.statusEvents.push_back({SCARD_S_SUCCESS, kEmpty});
             t.conn->Poll();
             t.pcsc.statusEvents.push_back({SCARD_S_SUCCESS, kPresent});
             t.conn->Poll();
         }},
        {"result for an entry of another kind",
         [](PraxiConnTest& t) {
             t.readAll();
             t.card.Exercises[0].Kind = 3;
             t.card.Exercises[0].HasResult = 1;
         }},
        // Two results whose slots cross the header or each other (hostile cards).
        {"result slot over the person code", [](PraxiConnTest& t) { t.readTwoResults(2, 800); }},
        {"one result slot for two entries", [](PraxiConnTest& t) { t.readTwoResults(800, 800); }},
        {"overlapping result slots", [](PraxiConnTest& t) { t.readTwoResults(800, 802); }},
        {"results of a list read from an earlier card",
         [](PraxiConnTest& t) {
             t.readAll();
             t.card.Exercises[0].HasResult = 1;
             ASSERT_TRUE(t.conn->ReadHeader());
             // After the list was read, the header and the used range are read again, and the
             // list's result is then refused.
             ASSERT_TRUE(t.conn->ReadRange(0, t.image->UsedLength()) == 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the fixture with weight 0 and no list. The refusal must come
        // before any block goes out, so no write is logged and the memory is unchanged.
        chip.setMemory(fixture().build());
        card.Weight = 0.0f;
        card.Exercises.clear();
        c.setUp(*this);
        chip.clearLog();
        const Bytes before = chip.memory();
        conn->StoreWeight();
        conn->MarkResults();
        EXPECT_FALSE(conn->WriteCard());
        EXPECT_EQ(conn->GetState(), CS_WRITE_FAILED);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(chip.memory(), before);
    }
}

// A card written by another program: its own entries may point anywhere; ours are read where they lie.
TEST_F(PraxiConnTest, ACardFromAnotherProgramKeepsItsGoodExercisesAndFieldsPastTheUsedLengthAreReadAndWritten)
{
    const CardImageBuilder other = CardImageBuilder()
                                       .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}, .parameterOffset = 5000})
                                       .entry({.kind = 5, .parameterOffset = 0xFFFF})
                                       .entry({.kind = 4, .parameterOffset = 16383})
                                       .entry({.kind = 1, .parameters = {1}, .resultOffset = 9000});
    // Entry 0's parameters are read at 5000 and entry 3's result slot lies at 9000, both past the
    // used length. The kind-4 entry with parameters at 16383 is left out, while the kind-5 entry
    // pointing to 0xFFFF is kept.
    chip.setMemory(other.build());
    connect();
    ASSERT_TRUE(conn->ReadHeader());
    chip.clearLog();
    ASSERT_TRUE(conn->ReadExercises());
    EXPECT_EQ(conn->GetState(), CS_EXERCISES_READ);
    const std::vector<Training> expected = {
        {.Kind = 2, .Duration = 2, .Size = 6, .Extra = 1, .Course = 5, .Speed = 4, .EntryIndex = 0},
        {.Kind = 5, .EntryIndex = 1},
        {.Kind = 1, .Size = 1, .EntryIndex = 3},
    };
    EXPECT_EQ(card.Exercises, expected);
    std::vector<int> blocks;
    for (int b = 1; b <= other.dataEnd() / 64; ++b)
        blocks.push_back(b);
    // Beyond the used blocks, block 78 (5000 / 64) and block 140 (9000 / 64) are read, so those
    // fields are in the image.
    blocks.push_back(5000 / 64);
    blocks.push_back(9000 / 64);
    EXPECT_EQ(chip.blocks(VirtualCardChip::kRead), blocks);

    // Results of the Chase and the Maze: the Maze's slot lies past the used length and is written too.
    const Bytes before = chip.memory();
    // Exercises[2] is entry 3, so its result lands at 9000, past the used length, while entry 0's
    // result goes to its own slot.
    card.Exercises[0].HasResult = card.Exercises[2].HasResult = 1;
    card.Exercises[0].Result = 31;
    card.Exercises[2].Result = 0x0A0B0C0D;
    ASSERT_TRUE(conn->StoreWeight());
    ASSERT_TRUE(conn->MarkResults());
    ASSERT_TRUE(conn->WriteCard());
    EXPECT_EQ(conn->GetState(), CS_WRITE_OK);
    EXPECT_EQ(chip.memory(), other.withResult(other.withResult(before, 0, 31), 3, 0x0A0B0C0D));
}

// The weight is the platform's; a badly zeroed platform must not cost the person the results.
TEST_F(PraxiConnTest, AWeightThatDoesNotFitLeavesTheCardsWeightAndTheResultsAreStillWritten)
{
    // A negative weight, NaN, 1e9 and infinity each leave the card's weight bytes as read and
    // produce a log line mentioning the weight; entry 4's result is written anyway.
    for (float kg : {-3.0f, std::numeric_limits<float>::quiet_NaN(), 1e9f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(kg);
        chip.setMemory(fixture().build());
        readAll();
        const Bytes before = chip.memory();
        card.Weight = kg;
        card.Exercises[3].HasResult = 1;
        card.Exercises[3].Result = 77;
        // The log is created in each iteration, so each weight's warnings are checked on their
        // own.
        WarningLog warnings;
        ASSERT_TRUE(conn->StoreWeight());
        ASSERT_TRUE(conn->MarkResults());
        EXPECT_TRUE(conn->WriteCard());
        EXPECT_EQ(conn->GetState(), CS_WRITE_OK);
        EXPECT_EQ(chip.memory(), fixture().withResult(before, 4, 77));
        EXPECT_TRUE(warnings.contains("weight")) << warnings.text().toStdString();
    }
}

// A hostile card whose first result slot is the second entry's result-offset field.
TEST_F(PraxiConnTest, OneResultCannotMoveAnotherResultsSlot)
{
    // Slots come from the layout read from the card. Entry 0's result, written as 0, covers entry
    // 1's result-offset field, yet entry 1's result still goes where the card first said, and the
    // first 61 bytes stay as they were.
    const CardImageBuilder hostile = CardImageBuilder()
                                         .entry({.kind = 6, .resultOffset = CardImageBuilder::entryOffset(1) + 66})
                                         .entry({.kind = 5});
    chip.setMemory(hostile.build());
    readAll();
    const Bytes before = chip.memory();
    card.Exercises[0].HasResult = card.Exercises[1].HasResult = 1;
    card.Exercises[0].Result = 0;
    card.Exercises[1].Result = 0x04030201;
    conn->StoreWeight();
    conn->MarkResults();
    ASSERT_TRUE(conn->WriteCard());
    const Bytes after = chip.memory();
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 61, after.begin()));
    EXPECT_EQ(after, hostile.withResult(hostile.withResult(before, 0, 0), 1, 0x04030201));
}

// The card was taken out and a card put in while its results were being made.
TEST_F(PraxiConnTest, ACardPutBackIsReadAgainAndWrittenOnlyWhenItIsTheSameCard)
{
    struct Case {
        const char* what;
        CardImageBuilder now;   // the card in the reader at the write
        LONG connect;
        bool same;
    };
    const Case cases[] = {
        {"the same card", fixture(), SCARD_S_SUCCESS, true},
        {"same code and name, another height", fixture().height(150), SCARD_S_SUCCESS, false},
        {"same header, another weight", fixture().weightTenths(701), SCARD_S_SUCCESS, false},
        {"another person's card", CardImageBuilder().name("Bert").code("22222").entry({.kind = 6}), SCARD_S_SUCCESS, false},
        {"no card answers", fixture(), SCARD_E_NO_SMARTCARD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.setMemory(fixture().build());
        card.Weight = 0.0f;
        readAll();
        // The first kHeaderSize bytes of the image are kept as the header to compare against.
        std::array<std::uint8_t, CardImage::kHeaderSize> header{};
        std::copy_n(image->Bytes.begin(), header.size(), header.begin());
        card.Weight = 72.0f;
        card.Exercises[1].HasResult = card.Exercises[1].Done = 1;
        card.Exercises[1].Result = 1234;
        const std::vector<Training> session = card.Exercises;

        const Bytes now = c.now.build();
        // The chip now holds the card that is in the reader at write time, and the next Connect
        // returns the case's result.
        chip.setMemory(now);
        pcsc.connectResults.push_back(c.connect);
        // Only the identical card counts as the same: a different height or weight, another
        // person's card, or no answer all give false.
        EXPECT_EQ(conn->ReadSameCardAgain(header), c.same);
        // The record keeps the session either way; the thread decides what to forget.
        EXPECT_EQ(card.Exercises, session);
        EXPECT_EQ(card.Weight, 72.0f);

        chip.clearLog();
        conn->StoreWeight();
        conn->MarkResults();
        // A write goes out only when the card was judged the same. Otherwise no write command
        // reaches the new card, and its memory stays as it was.
        EXPECT_EQ(conn->WriteCard(), c.same);
        if (c.same) {
            Bytes expected = fixture().withResult(now, 2, 1234);
            expected[43] = 0xD0;
            expected[44] = 0x02;
            EXPECT_EQ(chip.memory(), expected);
        } else {
            EXPECT_TRUE(writes().empty());
            EXPECT_EQ(chip.memory(), now);
        }
    }
}

TEST_F(PraxiConnTest, CardPulledDuringAWriteFails)
{
    // The card vanishes before or after answering the second write. Either way WriteCard fails
    // with CS_WRITE_FAILED, the error stays CE_NONE, and no block after that one is sent.
    for (CardFault::Action action : {CardFault::CloseBeforeAnswer, CardFault::CloseAfterAnswer}) {
        SCOPED_TRACE(int(action));
        chip.setMemory(fixture().build());
        readAll();
        chip.addFault({action, VirtualCardChip::kWrite, 1});
        card.Weight = 80.0f;
        conn->StoreWeight();
        conn->MarkResults();
        EXPECT_FALSE(conn->WriteCard());
        EXPECT_EQ(conn->GetState(), CS_WRITE_FAILED);
        EXPECT_EQ(conn->GetError(), CE_NONE);
        // Two writes are logged: the first one and the one that failed.
        EXPECT_EQ(writes().size(), 2u);   // later blocks were not sent
    }
}

// A card pulled after any block of the final write: an entry's written flag (1) or status (2) never
// reaches the card before its result does. Entry 1's flag and status lie in two blocks (bytes 191, 192).
TEST_F(PraxiConnTest, ACardPulledAfterAnyBlockOfTheWriteClaimsNoResultItDoesNotHold)
{
    CardImageBuilder eight;
    for (int i = 0; i < 8; ++i)
        eight.entry({.kind = std::uint8_t(1 + i % 6), .parameters = {1, 2, 3, 4, 5, 6}});
    // Four entries with result slots at 9000, 9060, 9120 and 9180, all past the used length.
    CardImageBuilder pastUsed;   // slots past the used length, written beside the used range
    for (int i = 0; i < 4; ++i)
        pastUsed.entry({.kind = std::uint8_t(2 + i), .resultOffset = 9000 + 60 * i});
    struct Case {
        const char* what;
        CardImageBuilder card;
        int entries;
    };
    const Case cases[] = {{"eight entries, slots after them", eight, 8}, {"slots past the used length", pastUsed, 4}};
    const auto resultOf = [](int entry) { return std::uint32_t(0x11223300 + entry); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes finished;   // the card after a whole write
        // The pull moves one block later each round: cut 0 fails the first write. The loop ends at
        // the first cut past the last block, when the whole write goes through.
        for (int cut = 0;; ++cut) {
            SCOPED_TRACE(testing::Message() << "pulled after " << cut << " blocks");
            chip.setMemory(c.card.build());
            card.Weight = 0.0f;
            readAll();
            const Bytes before = chip.memory();
            ASSERT_EQ(card.Exercises.size(), std::size_t(c.entries));
            for (Training& t : card.Exercises) {
                t.HasResult = t.Done = 1;
                // Each result is 0x11223300 plus its entry index, so a slot that holds another
                // entry's value is caught.
                t.Result = std::int32_t(resultOf(t.EntryIndex));
            }
            card.Weight = 72.0f;
            chip.addFault({CardFault::CloseBeforeAnswer, VirtualCardChip::kWrite, cut});
            conn->StoreWeight();
            conn->MarkResults();
            const bool whole = conn->WriteCard();
            const Bytes after = chip.memory();
            chip.clearFaults();
            for (int i = 0; i < c.entries; ++i) {
                const auto entry = std::size_t(CardImageBuilder::entryOffset(i));
                const auto slot = std::size_t(c.card.resultOffset(i));
                // An entry claims a result when byte 56 of the entry is 1 or byte 57 is 2, and any
                // such entry must then hold its own value at its slot.
                const bool claims = after[entry + 56] == 1 || after[entry + 57] == 2;
                const bool holds = port::le32(after.data() + slot) == resultOf(i);
                EXPECT_TRUE(!claims || holds) << "entry " << i;
            }
            if (whole) {
                // After a whole write the card must equal the layout with every result and the
                // 72.0 kg weight, and more than two writes must have been needed before no fault
                // fired.
                Bytes expected = before;
                for (int i = 0; i < c.entries; ++i)
                    expected = c.card.withResult(expected, i, resultOf(i));
                expected[43] = 0xD0;
                expected[44] = 0x02;
                EXPECT_EQ(after, expected);   // the bytes written in the end are those of the layout
                EXPECT_GT(cut, 2);
                break;
            }
            // Stops the loop after 64 rounds if WriteCard never completes.
            ASSERT_LT(cut, 64);
        }
    }
}

TEST_F(PraxiConnTest, WriteExerciseEntryWritesTheCurrentEntry)
{
    readAll();
    card.CurrentExercise = 1;   // the Maze record, entry 2
    card.Exercises[1].HasResult = 1;
    card.Exercises[1].Result = 7;
    conn->StoreWeight();
    conn->MarkResults();
    EXPECT_TRUE(conn->WriteExerciseEntry());
    // Only blocks 3 and 4, which hold entry 2, are written, and the state stays CS_EXERCISES_READ
    // rather than becoming a write state.
    EXPECT_EQ(chip.blocks(VirtualCardChip::kWrite), (std::vector<int>{3, 4}));
    EXPECT_EQ(conn->GetState(), CS_EXERCISES_READ);

    // -1, 4 (one past the four records) and 100 lie outside the list, so WriteExerciseEntry fails
    // with nothing sent.
    for (int index : {-1, 4, 100}) {
        SCOPED_TRACE(index);
        chip.clearLog();
        card.CurrentExercise = index;
        EXPECT_FALSE(conn->WriteExerciseEntry());
        EXPECT_TRUE(chip.log().empty());
    }
}

TEST_F(PraxiConnTest, DestructorDisconnectsAndReleases)
{
    connect();
    // Destroying the client after a connect disconnects the card once and releases the service
    // context once.
    conn.reset();
    EXPECT_EQ(pcsc.count("Disconnect"), 1u);
    EXPECT_EQ(pcsc.count("Release"), 1u);
}
