// The card record and the card memory layout: entry mapping, weight and result rules, hostile images.
#include "card/Card.h"
#include "tests/support/CardImageBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using testsupport::CardEntryFields;
using testsupport::CardImageBuilder;

namespace {

// The image lives on the heap, so that AddressSanitizer sees any access past its 16384 bytes.
std::unique_ptr<CardImage> imageOf(const std::vector<std::uint8_t>& bytes)
{
    auto image = std::make_unique<CardImage>();
    // std::copy does no bounds check, so the builder's bytes must not be longer than the image's
    // byte array.
    std::copy(bytes.begin(), bytes.end(), image->Bytes.begin());
    return image;
}

std::vector<std::uint8_t> bytesOf(const CardImage& image)
{
    return {image.Bytes.begin(), image.Bytes.end()};
}

Training decodeOne(const CardEntryFields& fields)
{
    // Builds an image holding only the given entry and decodes it. The decode must succeed and
    // give exactly one record.
    auto image = imageOf(CardImageBuilder().entry(fields).build());
    std::vector<Training> list;
    EXPECT_TRUE(image->DecodeExercises(&list));
    EXPECT_EQ(list.size(), 1u);
    // Returns an empty Training when nothing was decoded, so a failed case shows up as a mismatch
    // instead of indexing an empty vector.
    return list.empty() ? Training{} : list[0];
}

} // namespace

TEST(CardRecord, StartsZeroAndResetKeepsExercises)
{
    Card card;
    EXPECT_EQ(card.CardType, 0);
    EXPECT_EQ(card.Weight, 0.0f);
    EXPECT_TRUE(card.Exercises.empty());
    EXPECT_EQ(card.CurrentTraining(), nullptr);

    card.CardType = 1;
    std::memcpy(card.Name.data(), "Anna", 4);
    std::memcpy(card.Code.data(), "123", 3);
    card.Height = 170;
    card.Weight = 60.0f;
    card.CurrentExercise = 1;
    card.Exercises = {Training{.Kind = 1}, Training{.Kind = 2}};
    // Reset sets the type to 3 and clears name, code, height and weight. It leaves the exercise
    // list and the current index as they were.
    card.Reset();
    EXPECT_EQ(card.CardType, 3);
    EXPECT_EQ(card.NameText(), QString());
    EXPECT_EQ(card.CodeText(), QString());
    EXPECT_EQ(card.Height, 0);
    EXPECT_EQ(card.Weight, 0.0f);
    EXPECT_EQ(card.CurrentExercise, 1);
    ASSERT_EQ(card.Exercises.size(), 2u);
    // CurrentExercise 1 picks the second of the two exercises.
    EXPECT_EQ(card.CurrentTraining()->Kind, 2);
    card.CurrentExercise = 2;
    // An index past the end or below zero gives null instead of an out-of-range access.
    EXPECT_EQ(card.CurrentTraining(), nullptr);
    card.CurrentExercise = -1;
    EXPECT_EQ(card.CurrentTraining(), nullptr);
}

TEST(CardRecord, NameAndCodeAreWindows1252)
{
    Card card;
    // In Windows-1252, 0xFC is ü and 0x80 is €. Decoding as Latin-1 would turn 0x80 into a control
    // character, which this case would catch.
    std::memcpy(card.Name.data(), "M\xFCller", 6);
    std::memcpy(card.Code.data(), "\x80" "12", 3);
    EXPECT_EQ(card.NameText(), QString::fromUtf8("Müller"));
    EXPECT_EQ(card.CodeText(), QString::fromUtf8("€12"));
}

TEST(CardEntries, ParametersByKind)
{
    struct Case {
        const char* what;
        CardEntryFields fields;
        Training expected;
    };
    // Distinct values 11 to 16 for parameters 0 to 5, so each decoded field shows which parameter
    // it came from.
    const std::vector<std::uint8_t> p = {11, 12, 13, 14, 15, 16};
    const Case cases[] = {
        {"maze p0=1", {.kind = 1, .parameters = {1, 9, 9}}, {.Kind = 1, .Size = 1}},
        {"maze p0=2", {.kind = 1, .parameters = {2}}, {.Kind = 1, .Size = 0}},
        {"chase", {.kind = 2, .parameters = p},
         {.Kind = 2, .Duration = 12, .Size = 16, .Extra = 11, .Course = 15, .Speed = 14}},
        {"static", {.kind = 3, .parameters = p}, {.Kind = 3, .Duration = 11, .Course = 13}},
        {"tennis", {.kind = 4, .parameters = p}, {.Kind = 4, .Size = 11, .Speed = 12}},
        {"weight", {.kind = 5, .parameters = p}, {.Kind = 5}},
        {"stepper", {.kind = 6, .parameters = p}, {.Kind = 6}},
        {"status 2 is done", {.kind = 6, .status = 2}, {.Kind = 6, .Done = 1}},
        {"status 1", {.kind = 6, .status = 1}, {.Kind = 6}},
        {"status 3", {.kind = 6, .status = 3}, {.Kind = 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeOne(c.fields), c.expected);
    }
}

TEST(CardEntries, OtherDevicesAndKindsYieldNoRecordButCount)
{
    // Entries 0 (another device), 2 (kind 0) and 3 (kind 7) give no record. The surviving records
    // keep their position in the image as EntryIndex, so 1 and 4 rather than 0 and 1.
    auto image = imageOf(CardImageBuilder()
                             .entry({.kind = 2, .device = 6})
                             .entry({.kind = 4, .parameters = {1, 2}})
                             .entry({.kind = 0})
                             .entry({.kind = 7})
                             .entry({.kind = 6, .status = 2})
                             .build());
    std::vector<Training> list;
    ASSERT_TRUE(image->DecodeExercises(&list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Kind, 4);
    EXPECT_EQ(list[0].EntryIndex, 1);
    EXPECT_EQ(list[1].Kind, 6);
    EXPECT_EQ(list[1].EntryIndex, 4);
    EXPECT_EQ(list[1].Done, 1);
}

TEST(CardEntries, CountZeroGivesEmptyList)
{
    auto image = imageOf(CardImageBuilder().build());
    // The list starts with an old record, which a successful decode of zero entries must remove.
    std::vector<Training> list = {Training{.Kind = 3}};
    ASSERT_TRUE(image->DecodeExercises(&list));
    EXPECT_TRUE(list.empty());
}

TEST(CardEntries, HostileLayoutsAreRefusedWithoutTouchingTheList)
{
    struct Case {
        const char* what;
        CardImageBuilder builder;
    };
    // Refused layouts: used lengths past the image's 16384 bytes, an entry count of 255 whose
    // entries do not fit, and a used length too short for two entries.
    const Case cases[] = {
        {"used length 0xFFFF", CardImageBuilder().entry({.kind = 1}).usedLength(0xFFFF)},
        {"used length 16385", CardImageBuilder().entry({.kind = 1}).usedLength(16385)},
        {"entry count 255", CardImageBuilder().entry({.kind = 1}).entryCount(255).usedLength(16384)},
        {"entries beyond the used length", CardImageBuilder().entry({.kind = 1}).entry({.kind = 1}).usedLength(200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = imageOf(c.builder.build());
        // A marker record with EntryIndex 9, so a refused decode is seen to leave the caller's
        // list exactly as it was.
        std::vector<Training> list = {Training{.Kind = 3, .EntryIndex = 9}};
        EXPECT_FALSE(image->DecodeExercises(&list));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].EntryIndex, 9);
    }
}

// Cards written by other programs: an offset is checked only where the entry's kind reads it, and only
// against the image; a bad entry costs that entry alone.
TEST(CardEntries, AnEntryPointingOutsideTheImageIsDroppedAloneAndTheOthersAreKept)
{
    struct Case {
        const char* what;
        CardEntryFields bad;
        bool kept;
    };
    // Reads are checked against the 16384-byte image. The chase reads six bytes, so offset 16378
    // ends at the image's end and 16379 runs one byte past. Static reads parameter 2, which at
    // 16382 is byte 16384. A result slot is four bytes, so 16380 fits and 16381 does not. Weight
    // and stepper read no parameters, so a bad offset there is kept.
    const Case cases[] = {
        {"chase parameters run past the image", {.kind = 2, .parameterOffset = 16379}, false},
        {"chase parameters end at the image's end", {.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}, .parameterOffset = 16378}, true},
        {"maze parameter past the image", {.kind = 1, .parameterOffset = 16384}, false},
        {"static parameters past the image", {.kind = 3, .parameterOffset = 16382}, false},
        {"tennis parameters past the image", {.kind = 4, .parameterOffset = 0xFFFF}, false},
        {"weight: parameter offset never read", {.kind = 5, .parameterOffset = 0xFFFF}, true},
        {"stepper: parameter offset never read", {.kind = 6, .parameterOffset = 0xFFFF}, true},
        {"result slot runs past the image", {.kind = 5, .resultOffset = 16381}, false},
        {"result slot ends at the image's end", {.kind = 6, .resultOffset = 16380}, true},
        {"result slot at 0xFFFF", {.kind = 1, .resultOffset = 0xFFFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad entry sits between two good ones, so the test shows that decoding goes on after
        // it.
        auto image = imageOf(CardImageBuilder()
                                 .entry({.kind = 4, .parameters = {1, 2}})
                                 .entry(c.bad)
                                 .entry({.kind = 6, .status = 2})
                                 .build());
        std::vector<Training> list;
        ASSERT_TRUE(image->DecodeExercises(&list));
        std::vector<int> indexes;
        for (const Training& t : list)
            indexes.push_back(t.EntryIndex);
        // The EntryIndex values show which entries survived. The middle entry is dropped unless
        // its case is marked as kept.
        EXPECT_EQ(indexes, (c.kept ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 2}));
        EXPECT_EQ(list.front(), (Training{.Kind = 4, .Size = 1, .Speed = 2, .EntryIndex = 0}));
        EXPECT_EQ(list.back(), (Training{.Kind = 6, .Done = 1, .EntryIndex = 2}));
    }
}

TEST(CardEntries, FieldsPastTheUsedLengthInsideTheImageAreDecodedAndListedForReading)
{
    // The used length covers the header and the entries only; parameters and slots lie behind it.
    CardImageBuilder builder = CardImageBuilder()
                                   .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}, .parameterOffset = 9000, .resultOffset = 9100})
                                   .entry({.kind = 5, .parameterOffset = 0xFFFF, .resultOffset = 200})
                                   .entry({.kind = 4, .device = 6, .parameterOffset = 12000, .resultOffset = 12000})
                                   .entry({.kind = 1, .parameters = {1}, .parameterOffset = 16383, .resultOffset = 16000});
    // The used length ends right after the fourth entry. All parameters and slots lie beyond it,
    // except the weight's slot at 200.
    auto image = imageOf(builder.usedLength(CardImageBuilder::entryOffset(4)).build());
    std::vector<Training> list;
    ASSERT_TRUE(image->DecodeExercises(&list));
    // The other device's entry, index 2, gives no record. The chase parameters 1 to 6 map as in
    // ParametersByKind.
    const std::vector<Training> expected = {
        {.Kind = 2, .Duration = 2, .Size = 6, .Extra = 1, .Course = 5, .Speed = 4, .EntryIndex = 0},
        {.Kind = 5, .EntryIndex = 1},
        {.Kind = 1, .Size = 1, .EntryIndex = 3},
    };
    EXPECT_EQ(list, expected);
    // What the exercise read must fetch beyond the used length: only what the kinds read, of this system's
    // entries (the weight's slot at 200 lies inside the used length).
    const std::vector<CardImage::ByteRange> ranges = {{9000, 6}, {9100, 4}, {16383, 1}, {16000, 4}};
    // Each range is an offset and a length: six chase parameter bytes, two four-byte slots and one
    // maze parameter byte. The weight's unread parameter offset and the other device's offsets add
    // nothing.
    EXPECT_EQ(image->FieldsBeyondUsedLength(), ranges);
}

TEST(CardEntries, OffsetsOfOtherDevicesAreNotOurs)
{
    // Another program's entry may point anywhere: it is carried, not decoded.
    auto image = imageOf(CardImageBuilder().entry({.kind = 2, .device = 5, .parameterOffset = 0xFFFF, .resultOffset = 0xFFFF})
                             .entry({.kind = 5})
                             .build());
    std::vector<Training> list;
    ASSERT_TRUE(image->DecodeExercises(&list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].EntryIndex, 1);
}

TEST(CardWeight, TenthsOfAKilogramTruncated)
{
    struct Case {
        float kg;
        std::uint8_t low, high;
    };
    // Weights are stored in tenths of a kilogram, little endian. 72.0 gives 720 = 0x02D0, and
    // 72.56 gives 725.6, cut to 725 = 0x02D5. 6553.5 gives 65535 = 0xFFFF, the largest value that
    // fits.
    const Case cases[] = {{72.0f, 0xD0, 0x02}, {72.56f, 0xD5, 0x02}, {0.0f, 0, 0}, {6553.5f, 0xFF, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kg);
        auto image = imageOf(CardImageBuilder().entry({.kind = 5}).build());
        auto expected = bytesOf(*image);
        // Only these two bytes may differ from the built image.
        expected[43] = c.low;
        expected[44] = c.high;
        ASSERT_TRUE(image->StoreWeight(c.kg));
        EXPECT_EQ(bytesOf(*image), expected);
    }
}

TEST(CardWeight, ImpossibleWeightsAreRefused)
{
    // Refused inputs: a negative weight, 6553.6 (65536 tenths, one past 16 bits), a huge value,
    // NaN and infinity. The image must stay unchanged.
    for (float kg : {-1.0f, 6553.6f, 1e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(kg);
        auto image = imageOf(CardImageBuilder().build());
        const auto before = bytesOf(*image);
        EXPECT_FALSE(image->StoreWeight(kg));
        EXPECT_EQ(bytesOf(*image), before);
    }
}

TEST(CardResults, MarkWritesSlotFlagAndStatusOnly)
{
    auto image = imageOf(CardImageBuilder()
                             .entry({.kind = 6})
                             .entry({.kind = 2, .status = 1, .resultOffset = 900})
                             .usedLength(1000)
                             .build());
    auto expected = bytesOf(*image);
    // Start of entry 1 in the image; its flag and status bytes are counted from here.
    const int entry = CardImageBuilder::entryOffset(1);
    // 1234 is 0x000004D2, written little endian into the four-byte slot at 900.
    expected[900] = 0xD2;
    expected[901] = 0x04;
    expected[902] = 0x00;
    expected[903] = 0x00;
    // The result flag is set to 1 and the status to 2, the value that decoding reads as done.
    // Entry 0 and every other byte stay as built.
    expected[std::size_t(entry + 56)] = 1;
    expected[std::size_t(entry + 57)] = 2;
    ASSERT_TRUE(image->MarkResult(Training{.Kind = 2, .Result = 1234, .EntryIndex = 1, .HasResult = 1}));
    EXPECT_EQ(bytesOf(*image), expected);
}

TEST(CardResults, NegativeResultIsStoredAsItsUnsignedBits)
{
    auto image = imageOf(CardImageBuilder().entry({.kind = 1}).build());
    // -2 is written as 0xFFFFFFFE, with the low byte 0xFE first and the high byte 0xFF last.
    ASSERT_TRUE(image->MarkResult(Training{.Kind = 1, .Result = -2, .EntryIndex = 0}));
    // The slot's position is read back from entry 0's result-offset field, at the entry's offset +
    // 66.
    const int slot = image->Get16(CardImageBuilder::entryOffset(0) + 66);
    EXPECT_EQ(image->Bytes[std::size_t(slot)], 0xFE);
    EXPECT_EQ(image->Bytes[std::size_t(slot + 3)], 0xFF);
}

TEST(CardResults, RecordsThatDoNotMatchTheirEntryAreRefused)
{
    struct Case {
        const char* what;
        Training record;
    };
    // In order: index 3 equals the count of three entries; entry 0 belongs to device 3; entry 1 is
    // a chase, not tennis; and entry 2's slot at 16381 would end one byte past the image.
    const Case cases[] = {
        {"entry index past the count", {.Kind = 2, .EntryIndex = 3}},
        {"negative entry index", {.Kind = 2, .EntryIndex = -1}},
        {"entry of another device", {.Kind = 2, .EntryIndex = 0}},
        {"entry of another kind", {.Kind = 4, .EntryIndex = 1}},
        {"result slot beyond the image", {.Kind = 5, .EntryIndex = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = imageOf(CardImageBuilder()
                                 .entry({.kind = 2, .device = 3})
                                 .entry({.kind = 2})
                                 .entry({.kind = 5, .resultOffset = 16381})
                                 .build());
        const auto before = bytesOf(*image);
        EXPECT_FALSE(image->MarkResult(c.record));
        EXPECT_EQ(bytesOf(*image), before);
    }
}

TEST(CardResults, HostileCountIsRefused)
{
    // A count of 255 with the used length at 0xFFFF, past the image, is refused even for an index
    // below the count.
    auto image = imageOf(CardImageBuilder().entry({.kind = 2}).entryCount(255).usedLength(0xFFFF).build());
    const auto before = bytesOf(*image);
    EXPECT_FALSE(image->MarkResult(Training{.Kind = 2, .EntryIndex = 254}));
    EXPECT_EQ(bytesOf(*image), before);
}

TEST(CardResults, ASlotPastTheUsedLengthInsideTheImageIsMarked)
{
    // The slot lies beyond the used length but inside the image, and it is still written.
    // 0x01020304 little endian puts 0x04 at 16380 and 0x01 at 16383.
    auto image = imageOf(CardImageBuilder().entry({.kind = 3, .resultOffset = 16380}).build());
    ASSERT_TRUE(image->MarkResult(Training{.Kind = 3, .Result = 0x01020304, .EntryIndex = 0}));
    EXPECT_EQ(image->Bytes[16380], 0x04);
    EXPECT_EQ(image->Bytes[16383], 0x01);
}

// Every slot is taken from its entry before any result is written, so one result cannot move another's
// slot; slots over the header or over each other are refused whole.
TEST(CardResults, SlotsAreTakenBeforeAnyResultIsWritten)
{
    // Entry 0's slot is entry 1's result-offset field: writing 0 there first would send entry 1's result
    // to bytes 0-3 (the person code).
    const CardImageBuilder builder = CardImageBuilder()
                                         .entry({.kind = 2, .resultOffset = CardImageBuilder::entryOffset(1) + 66})
                                         .entry({.kind = 4});
    auto image = imageOf(builder.build());
    const std::vector<Training> records = {
        {.Kind = 2, .Result = 0, .Done = 1, .EntryIndex = 0, .HasResult = 1},
        {.Kind = 4, .Result = 0x11223344, .Done = 1, .EntryIndex = 1, .HasResult = 1},
    };
    auto expected = bytesOf(*image);
    // The expected bytes use the builder's slot offsets from the unwritten image, so entry 1's
    // result must land in its original slot.
    expected = builder.withResult(expected, 0, 0);
    const int slot1 = builder.resultOffset(1);
    expected = builder.withResult(expected, 1, 0x11223344);
    ASSERT_TRUE(image->MarkResults(records));
    EXPECT_EQ(bytesOf(*image), expected);
    EXPECT_EQ(image->Bytes[std::size_t(slot1)], 0x44);
    // Byte 2, in the header, still holds the builder's value, so entry 1's result was not sent to
    // the front of the image.
    EXPECT_EQ(image->Bytes[2], CardImageBuilder().build()[2]);
}

TEST(CardResults, SlotsOverTheHeaderOrOverEachOtherAreRefusedWhole)
{
    struct Case {
        const char* what;
        int slot0, slot1;
        bool accepted;
    };
    // Taken together, these cases show the header ending at byte 60: a slot at 57 covers 57 to 60
    // and is refused, while one at 61 is accepted. Four-byte slots at 700 and 703 share byte 703,
    // while slots at 700 and 704 only touch.
    const Case cases[] = {
        {"slot at 0", 0, 700, false},
        {"slot ending in the header's last byte", 57, 700, false},
        {"slot right after the header", 61, 700, true},
        {"the same slot twice", 700, 700, false},
        {"slots overlapping by one byte", 700, 703, false},
        {"slots overlapping from below", 703, 700, false},
        {"adjacent slots", 700, 704, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = imageOf(CardImageBuilder()
                                 .entry({.kind = 1, .resultOffset = c.slot0})
                                 .entry({.kind = 6, .resultOffset = c.slot1})
                                 .usedLength(1000)
                                 .build());
        const auto before = bytesOf(*image);
        const std::vector<Training> records = {
            {.Kind = 1, .Result = 5, .EntryIndex = 0, .HasResult = 1},
            {.Kind = 6, .Result = 6, .EntryIndex = 1, .HasResult = 1},
        };
        EXPECT_EQ(image->MarkResults(records), c.accepted);
        if (!c.accepted) {
            // On refusal no byte changes, not even the first slot's.
            EXPECT_EQ(bytesOf(*image), before);
        } else {
            // On acceptance the second result, 6, is the lowest byte of its slot.
            EXPECT_EQ(image->Bytes[std::size_t(c.slot1)], 6);
        }
    }
}

TEST(CardResults, OnlyRecordsWithAResultAreMarkedAndOneBadRecordRefusesAll)
{
    const CardImageBuilder builder = CardImageBuilder().entry({.kind = 1}).entry({.kind = 2}).entry({.kind = 3});
    auto image = imageOf(builder.build());
    const auto before = bytesOf(*image);
    // The middle record has no HasResult, so it is never written. The third names kind 4 where
    // entry 2 is a static exercise.
    std::vector<Training> records = {
        {.Kind = 1, .Result = 9, .EntryIndex = 0, .HasResult = 1},
        {.Kind = 2, .Result = 8, .EntryIndex = 1},
        {.Kind = 4, .Result = 7, .EntryIndex = 2, .HasResult = 1},   // not the entry's kind
    };
    EXPECT_FALSE(image->MarkResults(records));
    EXPECT_EQ(bytesOf(*image), before);
    records[2].Kind = 3;
    ASSERT_TRUE(image->MarkResults(records));
    // After the fix only entries 0 and 2 get results, and entry 1's slot stays as built.
    EXPECT_EQ(bytesOf(*image), builder.withResult(builder.withResult(before, 0, 9), 2, 7));
}
