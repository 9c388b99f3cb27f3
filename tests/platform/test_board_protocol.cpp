// The pure pieces of the board protocol: frames with their check bytes, answer judging, device
// information, version texts, channel status and the display rule of the link status.
#include "platform/BoardProtocol.h"

#include <gtest/gtest.h>

using namespace board;

namespace {
// hexText puts a space after every byte, so each expected wire string below ends with a space and
// an empty input gives "".
std::string hex(const Bytes& b) { return hexText(b.data(), b.size()); }
} // namespace

// Each frame is 7F, the command byte, the payload, a check byte and FE. The check is the XOR of
// the payload only, not the command. For example, read block 120,5 gives 0x78^0x05 = 7D, and write
// 16,3 gives 10^03^01^02^03 = 13.
TEST(BoardFrames, CommandFramesAndCheckBytes)
{
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        Bytes frame;
        const char* wire;
    } cases[] = {
        {"device info", deviceInfoFrame(), "7F 01 FE "},
        {"three sensors", configFrame(50, 7, 0, 8), "7F 03 70 32 80 00 C2 FE "},
        {"four sensors", configFrame(50, 15, 0, 8), "7F 03 F0 32 80 00 42 FE "},
        {"rate above 255, divider", configFrame(0x0ABC, 0x05, 0x13, 0x2), "7F 03 5A BC 23 00 C5 FE "},
        {"start", startFrame(), "7F 04 FE "},
        {"stop", stopFrame(), "7F 05 FE "},
        {"channel 2", channelStatusFrame(2), "7F 07 02 02 FE "},
        {"zero", zeroFrame(), "7F 0A FE "},
        {"read block", readBlockFrame(120, 5), "7F 09 78 05 7D FE "},
        {"read block at 0", readBlockFrame(0, 8), "7F 09 00 08 08 FE "},
        {"write block", writeBlockFrame(16, 3, data), "7F 08 10 03 01 02 03 13 FE "},
        {"write 8", writeBlockFrame(0, 8, data), "7F 08 00 08 01 02 03 04 05 06 07 08 00 FE "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(c.frame), c.wire) << c.name;
}

// Counts 0 and 9 make no frame, and neither does a null data pointer for writes.
TEST(BoardFrames, BlockCountsOutsideOneToEightMakeNoFrame)
{
    const std::uint8_t data[9] = {};
    EXPECT_TRUE(writeBlockFrame(0, 0, data).empty());
    EXPECT_TRUE(writeBlockFrame(0, 9, data).empty());
    EXPECT_TRUE(writeBlockFrame(0, 1, nullptr).empty());
    EXPECT_TRUE(readBlockFrame(0, 0).empty());
    EXPECT_TRUE(readBlockFrame(0, 9).empty());
}

// The length must equal the expected count. With three or more bytes, the first byte must also be
// 7F and the second below 0x80. Shorter answers are judged on length alone.
TEST(BoardAnswers, Judging)
{
    struct Case {
        Bytes answer;
        std::uint32_t expected;
        std::int32_t status;
    } cases[] = {
        {{0x7F, 0x04, 0xFE}, 3, RESP_ReadOK},
        {{0x7E, 0x04, 0xFE}, 3, RESP_BadFrame},       // wrong first byte
        {{0x7F, 0x80, 0xFE}, 3, RESP_BadFrame},       // second byte 0x80
        {{0x7F, 0x7F, 0xFE}, 3, RESP_ReadOK},         // second byte just below 0x80
        {{0x7F, 0x04, 0xFE, 0x00}, 3, RESP_BadFrame}, // one byte too many
        {{0x7F, 0x04}, 3, RESP_BadFrame},             // one too few
        {{0x12, 0x99}, 2, RESP_ReadOK},               // fewer than three bytes: only the count counts
        {{}, 0, RESP_ReadOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judgeAnswer(c.answer.data(), c.answer.size(), c.expected), c.status) << hex(c.answer);
}

TEST(BoardAnswers, DeviceInformation)
{
    struct Case {
        std::uint8_t kindByte;
        std::optional<std::int32_t> kind;
    } cases[] = {{0x80, 0}, {0x8F, 0}, {0xC0, 1}, {0x00, 2}, {0x0A, 2}, {0x40, std::nullopt}, {0xF0, std::nullopt}};
    for (const auto& c : cases) {
        // Bytes 3–4 (0x102F) become version2 and bytes 5–6 (0x2103) become version1, each read
        // high byte first.
        const Bytes a{0x7F, 0x01, c.kindByte, 0x10, 0x2F, 0x21, 0x03, 0x55, 0xFE};
        const DeviceInfo info = decodeDeviceInfo(a.data());
        EXPECT_EQ(info.kind, c.kind) << int(c.kindByte);
        EXPECT_EQ(info.version2, "1.02p");
        EXPECT_EQ(info.version1, "2.10d");
    }
}

TEST(BoardAnswers, VersionTexts)
{
    // The top three nibbles print as digits from '0', and the lowest as a letter from 'a'. So
    // 0x1234 gives 1.23 plus 'a'+4, which is 'e'.
    EXPECT_EQ(versionText(0x0000), "0.00a");
    EXPECT_EQ(versionText(0x1234), "1.23e");
    EXPECT_EQ(versionText(0x9999), "9.99j");
    EXPECT_EQ(versionText(0xFFFF), std::string("?.??p")); // digits past 9 run on in the character set
}

TEST(BoardAnswers, ChannelStatus)
{
    // After the status byte come two 24-bit values, each read high byte first.
    const Bytes a{0x7F, 0x07, 0x0A, 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF, 0x99, 0xFE};
    const ChannelStatus c = decodeChannelStatus(a.data());
    EXPECT_EQ(c.status, 0x0A);
    EXPECT_EQ(c.first, 0x123456u);
    EXPECT_EQ(c.second, 0xABCDEFu);
}

TEST(BoardAnswers, SamplesPerFrameAndGeometry)
{
    const Bytes a{0x7F, 0x03, 0xC5, 0x00, 0xFE};
    EXPECT_EQ(samplesPerFrame(a.data()), 5);
    // channelCount counts the set bits of the mask's low nibble, so 0xF1 counts one.
    EXPECT_EQ(channelCount(7), 3);
    EXPECT_EQ(channelCount(15), 4);
    EXPECT_EQ(channelCount(0xF1), 1);
    // The length is samples × channels × 2 plus 5 framing bytes: 63·4·2+5 = 509.
    EXPECT_EQ(dataFrameLength(63, 4), 509u);
    EXPECT_EQ(dataFrameLength(1, 3), 11u);
}

TEST(LinkStatus, DisplayRule)
{
    struct Case {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {0, "RESP_ReadOK"}, {1, "RESP_TimeOut"}, {2, "RESP_BadFrame"}, {3, "RESP_FatalError"},
        {4, "RESP_WriteFail"}, {5, "RESP_CounterTimeOut"}, {6, "RESP_WaitFailed"}, {7, "RESP_WaitAbandoned"},
        {8, "FT_Status error: 4"}, {22, "FT_Status error: 18"},
        {RESP_ParametersIncomplete, "RESP_ParametersIncomplete"}, {RESP_DurationTooLong, "RESP_DurationTooLong"},
        {-3, "-3"},
    };
    // Codes from 8 up are shown as the driver status, the code minus 4: 8 shows 4 and 22 shows 18.
    // Other unnamed codes print as plain numbers.
    for (const auto& c : cases)
        EXPECT_EQ(statusText(c.code), c.text);
}

TEST(LinkStatus, AnswerText)
{
    const Bytes b{0x7F, 0x0A, 0xFE};
    EXPECT_EQ(hexText(b.data(), b.size()), "7F 0A FE ");
    EXPECT_EQ(hexText(b.data(), 0), "");
}
