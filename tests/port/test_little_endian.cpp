// The one little-endian encoder: byte order, signed values through their unsigned type, and the
// round trip every user of it relies on.
#include "port/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

struct Case16 {
    const char* what;
    std::uint16_t value;
    std::array<std::uint8_t, 2> bytes;
};

// Signed values go in through their unsigned type, so -200 is the two's-complement 0xFF38 and is
// stored low byte first as 0x38, 0xFF.
const Case16 kCases16[] = {
    {"zero", 0, {0x00, 0x00}},
    {"low byte first", 0x1234, {0x34, 0x12}},
    {"sensor position -200", static_cast<std::uint16_t>(std::int16_t(-200)), {0x38, 0xFF}},
    {"all ones", 0xFFFF, {0xFF, 0xFF}},
    {"high byte only", 0x0100, {0x00, 0x01}},
};

struct Case32 {
    const char* what;
    std::uint32_t value;
    std::array<std::uint8_t, 4> bytes;
};

const Case32 kCases32[] = {
    {"zero", 0, {0, 0, 0, 0}},
    {"low byte first", 0x01020304u, {4, 3, 2, 1}},
    {"minus two", static_cast<std::uint32_t>(std::int32_t(-2)), {0xFE, 0xFF, 0xFF, 0xFF}},
    {"top bit", 0x80000000u, {0, 0, 0, 0x80}},
    {"float gain 0.05", 0x3D4CCCCDu, {0xCD, 0xCC, 0x4C, 0x3D}},
};

TEST(LittleEndian, SixteenBitValues)
{
    for (const Case16& c : kCases16) {
        SCOPED_TRACE(c.what);
        // The 0xAA bytes on both sides of the two-byte target catch any write outside it.
        std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        port::putLe16(out + 1, c.value);
        EXPECT_EQ(out[0], 0xAA) << "writes nothing before";
        EXPECT_EQ(out[1], c.bytes[0]);
        EXPECT_EQ(out[2], c.bytes[1]);
        EXPECT_EQ(out[3], 0xAA) << "writes nothing after";
        // Decoding the expected bytes must give the value back, closing the round trip.
        EXPECT_EQ(port::le16(c.bytes.data()), c.value);
    }
}

TEST(LittleEndian, ThirtyTwoBitValues)
{
    for (const Case32& c : kCases32) {
        SCOPED_TRACE(c.what);
        // Same guard scheme as the 16-bit test, with four target bytes between two sentinels.
        std::uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        port::putLe32(out + 1, c.value);
        EXPECT_EQ(out[0], 0xAA);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[1 + i], c.bytes[i]) << "byte " << i;
        EXPECT_EQ(out[5], 0xAA);
        EXPECT_EQ(port::le32(c.bytes.data()), c.value);
    }
}

TEST(LittleEndian, AppendKeepsWhatIsThere)
{
    // Braces pick the initializer-list constructor: one byte of value 9, not nine zero bytes,
    // standing for data already in the buffer.
    std::vector<std::uint8_t> out{9};
    port::appendLe32(out, 0x01020304u);
    port::appendLe32(out, 0xFFFFFFFEu);
    // The first byte survives and each value's four bytes follow in call order, low byte first.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF}));
}

} // namespace
