// The simulated board: its load model, its answers to valid frames and its silence on invalid ones.
#include "port/SimBoard.h"
#include "tests/support/BoardFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using port::SimBoard;

namespace {

// Total force and centre of pressure back from raw values, as the game screens compute them.
void centreOf(const SimBoard& b, const std::array<std::uint16_t, 4>& raw, int count, double& force, double& x, double& y)
{
    // Each sensor's block in board memory holds, little-endian, its signed x and y position at
    // bytes 0 to 3, a float gain at 4 to 7 and a zero offset at 12 to 13. Each sensor's force is
    // (raw - zero) × gain, and the centre is the force-weighted mean of the positions.
    force = x = y = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = b.memory().data() + SimBoard::kSensorBase + SimBoard::kSensorSize * i;
        const auto px = static_cast<std::int16_t>(p[0] | (p[1] << 8));
        const auto py = static_cast<std::int16_t>(p[2] | (p[3] << 8));
        float gain;
        std::memcpy(&gain, p + 4, 4);
        const int zero = p[12] | (p[13] << 8);
        const double f = (raw[i] - zero) * double(gain);
        force += f;
        x += f * px;
        y += f * py;
    }
    x /= force;
    y /= force;
}

} // namespace

// setLoad must choose raw values that give back the requested force within 0.5 and centre within 1
// unit, for boards of four and of three sensors.
TEST(SimBoard, LoadBecomesRawValuesThroughPositionsAndGains)
{
    struct Case {
        int sensors;
        double force, x, y;
    } cases[] = {{4, 700, 0, 0}, {4, 700, 80, -40}, {4, 300, -150, 120}, {3, 700, 0, 0}, {3, 900, 60, -90}};
    for (const auto& c : cases) {
        SimBoard b;
        b.setMemory(testsupport::boardMemory(c.sensors));
        b.setLoad(c.force, c.x, c.y);
        double f, x, y;
        centreOf(b, b.rawValues(0), c.sensors, f, x, y);
        EXPECT_NEAR(f, c.force, 0.5) << c.sensors << " " << c.x;
        EXPECT_NEAR(x, c.x, 1.0);
        EXPECT_NEAR(y, c.y, 1.0);
    }
    SimBoard unloaded;
    unloaded.setMemory(testsupport::boardMemory(4));
    const auto raw = unloaded.rawValues(0);
    // An unloaded board gives 1001 for the first sensor and 1004 for the fourth. By centreOf's
    // formula, zero force means each raw value equals that sensor's zero field.
    EXPECT_EQ(raw[0], 1001);
    EXPECT_EQ(raw[3], 1004);
}

// A frame runs from 0x7F to 0xFE. In the cases with data after the command byte, the byte before
// 0xFE equals the XOR of that data: 0x70^0x32^0x80^0x00 = 0xC2, so 0xC3 gets no answer, and
// 0x78^0x05 = 0x7D. Anything wrong gives no answer rather than an error frame, and bytes before a
// 0x7F are skipped.
TEST(SimBoard, AnswersValidFramesOnly)
{
    struct Case {
        std::vector<std::uint8_t> frame;
        std::size_t answerLength; // 0: no answer
    } cases[] = {
        {{0x7F, 0x01, 0xFE}, 9},
        {{0x7F, 0x03, 0x70, 0x32, 0x80, 0x00, 0xC2, 0xFE}, 5},
        {{0x7F, 0x03, 0x70, 0x32, 0x80, 0x00, 0xC3, 0xFE}, 0}, // bad check byte
        {{0x7F, 0x04, 0xFD}, 0},                               // bad end byte
        {{0x7F, 0x07, 0x01, 0x01, 0xFE}, 11},
        {{0x7F, 0x07, 0x01, 0x02, 0xFE}, 0},
        {{0x7F, 0x09, 0x78, 0x05, 0x7D, 0xFE}, 9},
        {{0x7F, 0x09, 0x78, 0x06, 0x7E, 0xFE}, 0},             // past the end of the memory
        {{0x7F, 0x08, 0x00, 0x01, 0x55, 0x54, 0xFE}, 3},
        {{0x7F, 0x0B, 0xFE}, 0},                               // unknown command
        {{0x00, 0x13, 0x7F, 0x0A, 0xFE}, 3},                   // noise before a frame
    };
    // A fresh board for each case, so unused bytes buffered from a rejected frame cannot join the
    // next one.
    for (const auto& c : cases) {
        SimBoard b;
        const auto answers = b.feed(c.frame.data(), c.frame.size());
        if (c.answerLength == 0) {
            EXPECT_TRUE(answers.empty()) << int(c.frame[1]);
        } else {
            ASSERT_EQ(answers.size(), 1u) << int(c.frame[1]);
            EXPECT_EQ(answers[0].bytes.size(), c.answerLength);
            EXPECT_EQ(answers[0].bytes[0], 0x7F);
            EXPECT_EQ(answers[0].bytes.back(), 0xFE);
        }
    }
    // A frame written in two pieces is answered once whole.
    SimBoard b;
    // feed keeps incomplete bytes between calls. The first piece alone answers nothing, and the
    // second completes the frame (check 0x08 for data 0x00 0x08).
    const std::uint8_t part1[] = {0x7F, 0x09, 0x00};
    const std::uint8_t part2[] = {0x08, 0x08, 0xFE};
    EXPECT_TRUE(b.feed(part1, 3).empty());
    EXPECT_EQ(b.feed(part2, 3).size(), 1u);
}

TEST(SimBoard, DataFramesAtTheConfiguredRate)
{
    SimBoard b;
    // The samples per frame are set before the configuration frame. Data frames then carry 5
    // samples at an effective rate of 50 per second, so one frame every 5 / 50 s = 100 ms.
    b.setSamplesPerFrame(5);
    const std::uint8_t config[] = {0x7F, 0x03, 0x70, 0x32, 0x80, 0x00, 0xC2, 0xFE};
    b.feed(config, sizeof config);
    EXPECT_EQ(b.effectiveRate(), 50u);
    EXPECT_DOUBLE_EQ(b.frameIntervalMs(), 100.0);
    const auto frame = b.nextFrame();
    // 2 × 5 × 3 + 5 = 35 bytes, and the sample index advances by the 5 samples the frame carried.
    EXPECT_EQ(frame.size(), 2u * 5 * 3 + 5);
    EXPECT_EQ(frame[1], 6);
    EXPECT_EQ(b.nextSampleIndex(), 5u);
}
