// The card client end to end: a private pcscd, the vsmartcard reader driver and the project's virtual card.
#include "card/PraxiConn.h"
#include "tests/support/CardImageBuilder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PrivatePcscd.h"
#include "tests/support/VirtualCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

using testsupport::Bytes;
using testsupport::CardFault;
using testsupport::CardImageBuilder;
using testsupport::PrivatePcscd;
using testsupport::VirtualCard;
using testsupport::VirtualCardChip;

namespace {

// Builds the card image the tests compare against: a name holding the byte 0xFC, which the client
// must turn into the ü checked in the header test, a code, height, weight 655 tenths, and six
// entries.
CardImageBuilder fixture()
{
    return CardImageBuilder()
        .name("M\xFCller Anna")
        .code("A0815")
        .height(168)
        .weightTenths(655)
        .entry({.kind = 3, .device = 6, .parameters = {9, 9, 9}})
        .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}})
        .entry({.kind = 1, .status = 2, .parameters = {1}})
        .entry({.kind = 3, .status = 1, .parameters = {60, 7, 2}})
        .entry({.kind = 4, .parameters = {1, 0}})
        .entry({.kind = 6});
}

// Exercises the client should produce from the fixture, one per entry from index 1 to 5, with no
// row for entry 0; entry 1's parameters {1,2,3,4,5,6} land as Extra 1, Duration 2, Speed 4, Course
// 5, Size 6.
const std::vector<Training> kFixtureExercises = {
    {.Kind = 2, .Duration = 2, .Size = 6, .Extra = 1, .Course = 5, .Speed = 4, .EntryIndex = 1},
    {.Kind = 1, .Size = 1, .Done = 1, .EntryIndex = 2},
    {.Kind = 3, .Duration = 60, .Course = 2, .EntryIndex = 3},
    {.Kind = 4, .Size = 1, .Speed = 0, .EntryIndex = 4},
    {.Kind = 6, .EntryIndex = 5},
};

class CardE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A non-empty string is the reason the private namespace could not be entered, and the
        // test is skipped rather than failed.
        if (std::string reason = PrivatePcscd::enterPrivateNamespace(); !reason.empty())
            GTEST_SKIP() << reason;
    }

    // A daemon with the vpcd reader and the client initialised on it.
    void startWithReader()
    {
        // An empty error string means the daemon came up; true asks for the vpcd reader.
        const std::string error = daemon.start(true);
        ASSERT_EQ(error, "");
        // The client holds raw pointers to card, image, the pcsc-lite port and the manual clock,
        // so these members must outlive conn; TearDown resets conn before anything else for that
        // reason.
        conn = std::make_unique<PraxiConn>(&card, image.get(), &port::pcscLite(), &clock);
        ASSERT_TRUE(conn->Reinit());
        ASSERT_EQ(conn->GetReaderName(), PrivatePcscd::kFirstReader);
    }

    // Polls (each poll waits at most 100 ms for the reader) until the state is reached.
    bool pollUntil(int state, int maxPolls = 100)
    {
        // Stops at the first poll that reaches the state; with the default of 100 polls and at
        // most 100 ms each, a missing state gives up after about 10 s.
        for (int i = 0; i < maxPolls; ++i) {
            conn->Poll();
            if (conn->GetState() == state)
                return true;
        }
        return false;
    }

    void insertAndRead()
    {
        // The order matters: the card must be seen in the reader before the header is read, and
        // the header copied before exercises are read, leaving the client in CS_EXERCISES_READ.
        ASSERT_TRUE(vcard.insert());
        ASSERT_TRUE(pollUntil(CS_CARD_IN_READER)) << daemon.log();
        ASSERT_EQ(conn->GetError(), CE_NONE);
        ASSERT_TRUE(conn->ReadHeader());
        ASSERT_TRUE(conn->CopyHeader());
        ASSERT_TRUE(conn->ReadExercises()) << conn->GetState();
    }

    // Counts write blocks the chip has logged since its last clearLog.
    std::size_t writesSent() { return vcard.chip().blocks(VirtualCardChip::kWrite).size(); }

    PrivatePcscd daemon;
    testsupport::ManualClock clock;
    Card card;
    std::unique_ptr<CardImage> image = std::make_unique<CardImage>();
    // Starts with the fixture's memory; a test may replace it through setMemory before the card is
    // inserted.
    VirtualCard vcard{fixture().build()};
    std::unique_ptr<PraxiConn> conn;

    void TearDown() override
    {
        // The client goes first so it lets go of the reader before the card is removed and the
        // daemon stopped.
        conn.reset();
        vcard.remove();
        daemon.stop();
    }
};

} // namespace

TEST_F(CardE2e, NoDaemonGivesNoDriver)
{
    // The run directory is prepared but no daemon is started, so Reinit finds no service and
    // reports CE_NO_DRIVER.
    ASSERT_EQ(daemon.prepareRun(), "");
    PraxiConn client(&card, image.get(), &port::pcscLite(), &clock);
    EXPECT_FALSE(client.Reinit());
    EXPECT_EQ(client.GetState(), CS_NOT_KNOWN);
    EXPECT_EQ(client.GetError(), CE_NO_DRIVER);
}

TEST_F(CardE2e, NoReaderGivesNoDevice)
{
    ASSERT_EQ(daemon.start(false), "");
    PraxiConn client(&card, image.get(), &port::pcscLite(), &clock);
    EXPECT_FALSE(client.Reinit());
    EXPECT_EQ(client.GetState(), CS_NOT_KNOWN);
    EXPECT_EQ(client.GetError(), CE_NO_DEVICE);
    // Pins how far Reinit advances the manual clock while waiting for a reader that never appears.
    EXPECT_EQ(clock.nowMs(), 1000);
}

TEST_F(CardE2e, EmptyReaderPollsNoCard)
{
    startWithReader();
    // With no card inserted, polling must settle on CS_NO_CARD without raising an error.
    ASSERT_TRUE(pollUntil(CS_NO_CARD));
    EXPECT_EQ(conn->GetError(), CE_NONE);
}

TEST_F(CardE2e, InsertionHeaderAndExerciseReadGiveTheFixture)
{
    startWithReader();
    insertAndRead();
    EXPECT_EQ(conn->GetState(), CS_EXERCISES_READ);
    EXPECT_EQ(card.CardType, 1);
    EXPECT_EQ(card.NameText(), QString::fromUtf8("Müller Anna"));
    EXPECT_EQ(card.CodeText(), "A0815");
    EXPECT_EQ(card.Height, 168);
    EXPECT_EQ(card.Exercises, kFixtureExercises);

    // One SELECT, the header block once, then the rest of the used range.
    const int used = fixture().dataEnd();
    // Blocks are 64 bytes, read from 0 through used / 64 inclusive; a used end of 130 would give
    // blocks 0, 1 and 2.
    std::vector<int> blocks;
    for (int b = 0; b <= used / 64; ++b)
        blocks.push_back(b);
    EXPECT_EQ(vcard.chip().commandCount(VirtualCardChip::kSelect), 1u);
    EXPECT_EQ(vcard.chip().blocks(VirtualCardChip::kRead), blocks);
    // Only the used range is compared; bytes past dataEnd are not checked.
    EXPECT_EQ(0, std::memcmp(image->Bytes.data(), fixture().build().data(), std::size_t(used)));

    // The second exercise read fails at once; the next status change with the card present reconnects.
    EXPECT_FALSE(conn->ReadExercises());
    EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
    // At most 20 polls; the reconnect shows up as the second SELECT the chip counts.
    ASSERT_TRUE(pollUntil(CS_CARD_IN_READER, 20));
    EXPECT_EQ(vcard.chip().commandCount(VirtualCardChip::kSelect), 2u);
    // After that the reader stays quiet while the card sits in it.
    for (int i = 0; i < 3; ++i)
        conn->Poll();
    EXPECT_EQ(vcard.chip().commandCount(VirtualCardChip::kSelect), 2u);

    vcard.remove();
    ASSERT_TRUE(pollUntil(CS_NO_CARD));
}

TEST_F(CardE2e, ResultsWriteChangesExactlyWeightResultAndStatus)
{
    startWithReader();
    insertAndRead();
    const Bytes before = vcard.chip().memory();
    card.Weight = 72.0f;
    card.Exercises[2].Done = 1;
    card.Exercises[2].HasResult = 1;
    card.Exercises[2].Result = 1234;
    ASSERT_TRUE(conn->StoreWeight());
    ASSERT_TRUE(conn->MarkResults());
    ASSERT_TRUE(conn->WriteCard());
    EXPECT_EQ(conn->GetState(), CS_WRITE_OK);

    // Exercises[2] carries EntryIndex 3, so its result 1234 is expected in entry 3; every other
    // byte must match the memory before the write.
    Bytes expected = fixture().withResult(before, 3, 1234);
    // 720 tenths is 0x02D0, stored low byte first.
    expected[43] = 0xD0; // 72.0 kg in tenths
    expected[44] = 0x02;
    EXPECT_EQ(vcard.chip().memory(), expected);
}

TEST_F(CardE2e, CardPulledDuringAWriteEndsInWriteFailed)
{
    startWithReader();
    // Each round restores the fixture memory and clears the chip log, so the write count of 2 and
    // the reads belong to that round alone.
    for (CardFault::Action action : {CardFault::CloseBeforeAnswer, CardFault::CloseAfterAnswer}) {
        SCOPED_TRACE(action == CardFault::CloseBeforeAnswer ? "during a write command" : "after a write command");
        vcard.chip().setMemory(fixture().build());
        vcard.chip().clearLog();
        insertAndRead();
        vcard.chip().addFault({action, VirtualCardChip::kWrite, 1});
        card.Weight = 80.0f;
        conn->StoreWeight();
        conn->MarkResults();
        EXPECT_FALSE(conn->WriteCard());
        EXPECT_EQ(conn->GetState(), CS_WRITE_FAILED);
        EXPECT_EQ(writesSent(), 2u);
        // The card is removed only after the reader driver has dropped its link, and polling to
        // CS_NO_CARD leaves the client ready for the next round.
        ASSERT_TRUE(vcard.waitUnlinked());
        vcard.remove();
        ASSERT_TRUE(pollUntil(CS_NO_CARD));
    }
}

TEST_F(CardE2e, CardPulledDuringTheExerciseReadEndsInReadFailed)
{
    startWithReader();
    ASSERT_TRUE(vcard.insert());
    ASSERT_TRUE(pollUntil(CS_CARD_IN_READER));
    ASSERT_TRUE(conn->ReadHeader());
    // The fault is added after the header read, so it hits the exercise read that follows.
    vcard.chip().addFault({CardFault::CloseBeforeAnswer, VirtualCardChip::kRead, 1});
    EXPECT_FALSE(conn->ReadExercises());
    EXPECT_EQ(conn->GetState(), CS_READ_FAILED);
    ASSERT_TRUE(vcard.waitUnlinked());
    vcard.remove();
    ASSERT_TRUE(pollUntil(CS_NO_CARD));
}

// How long a whole card takes through pcscd and the reader driver: printed, not asserted (the machine's
// load decides the figure; bench/README.md records it).
TEST_F(CardE2e, AFullCardIsReadAndWrittenBackWhole)
{
    // 16384 used bytes make 256 blocks of 64, which is why both the read and the write-back are
    // expected to touch 256 blocks, although only one result changes.
    const CardImageBuilder full = CardImageBuilder().entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}}).entry({.kind = 6}).usedLength(16384);
    vcard.chip().setMemory(full.build());
    startWithReader();
    ASSERT_TRUE(vcard.insert());
    ASSERT_TRUE(pollUntil(CS_CARD_IN_READER)) << daemon.log();

    using Clock = std::chrono::steady_clock;
    // Real elapsed time from steady_clock; the manual clock handed to the client plays no part in
    // these figures.
    const auto t0 = Clock::now();
    ASSERT_TRUE(conn->ReadHeader());
    ASSERT_TRUE(conn->ReadExercises());
    const auto t1 = Clock::now();
    card.Exercises[1].HasResult = 1;
    card.Exercises[1].Result = 3;
    conn->StoreWeight();
    conn->MarkResults();
    ASSERT_TRUE(conn->WriteCard());
    const auto t2 = Clock::now();

    EXPECT_EQ(vcard.chip().blocks(VirtualCardChip::kRead).size(), 256u);
    EXPECT_EQ(vcard.chip().blocks(VirtualCardChip::kWrite).size(), 256u);
    EXPECT_EQ(vcard.chip().memory(), full.withResult(full.build(), 1, 3));
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("[ timing   ] 16 KB card through pcscd: read %.0f ms (256 blocks), write-back %.0f ms (256 blocks)\n",
                ms(t1 - t0), ms(t2 - t1));
    // Stores the whole-millisecond times as properties in the test's XML report.
    RecordProperty("read_ms", int(ms(t1 - t0)));
    RecordProperty("write_ms", int(ms(t2 - t1)));
}
