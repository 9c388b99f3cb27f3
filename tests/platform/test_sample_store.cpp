// Decoding data frames into the sample rings and taking the newest sample set.
#include "platform/QDConnectionData.h"

#include <gtest/gtest.h>

namespace {

// A store set up as the configuration and start commands leave it.
struct Store {
    // Fills activeChannels from the mask in ascending channel order, so mask 0x0A gives channels 1
    // and 3 and a count of 2. Every one of the rings gets ringSize zeros, and a writeIndex of -1
    // means no sample has been stored yet.
    Store(std::uint8_t mask, int samplesPerFrame, std::uint32_t ringSize, std::uint32_t rate = 50)
    {
        int n = 0;
        // Only the low four bits of the mask are looked at.
        for (std::uint32_t ch = 0; ch < 4; ++ch)
            if (mask & (1u << ch))
                d.activeChannels[n++] = ch;
        d.channelsPerSample = static_cast<std::uint8_t>(n);
        d.samplesPerFrame = static_cast<std::uint8_t>(samplesPerFrame);
        d.sampleRate = rate;
        for (auto& r : d.rings)
            r.assign(ringSize, 0);
        d.writeIndex = -1;
    }
    // Puts a data frame whose value for sample s, active channel k is base + 16 s + k into the buffer.
    void frame(std::uint16_t base, std::uint8_t type = 6)
    {
        auto& b = d.receiveBuffer;
        b[0] = 0x7F;
        b[1] = type;
        b[2] = 0x00;
        std::size_t p = 3;
        for (int s = 0; s < d.samplesPerFrame; ++s)
            for (int k = 0; k < d.channelsPerSample; ++k) {
                // For base 0x1200, sample 1 and active channel 2 this gives 0x1200 + 16 + 2 =
                // 0x1212, so each value shows where it came from.
                const auto v = static_cast<std::uint16_t>(base + 16 * s + k);
                b[p++] = static_cast<std::uint8_t>(v >> 8);
                b[p++] = static_cast<std::uint8_t>(v);
            }
        b[p++] = 0x00;
        b[p++] = 0xFE;
    }
    QDConnectionData d;
};

} // namespace

TEST(SampleStore, DecodesThreeAndFourChannelsAndSeveralSamplesPerFrame)
{
    struct Case {
        std::uint8_t mask;
        int samples;
    } cases[] = {{7, 1}, {15, 1}, {7, 5}, {15, 63}, {0x0A, 3}};
    for (const auto& c : cases) {
        Store st(c.mask, c.samples, 200);
        st.frame(0x1200);
        ASSERT_TRUE(st.d.DecodeFrame());
        // writeIndex points at the last sample written, not at the next free slot.
        EXPECT_EQ(st.d.writeIndex, c.samples - 1);
        for (int s = 0; s < c.samples; ++s)
            for (int k = 0; k < st.d.channelsPerSample; ++k)
                EXPECT_EQ(st.d.rings[st.d.activeChannels[k]][s], 0x1200 + 16 * s + k) << int(c.mask) << "/" << s;
        std::uint32_t ms = 99;
        std::uint16_t v[4];
        ASSERT_TRUE(st.d.GetLatest(ms, v));
        // The elapsed time is writeIndex × 1000 / rate; at 50 samples per second each index is 20
        // ms, so 5 samples give index 4 and 80 ms.
        EXPECT_EQ(ms, static_cast<std::uint32_t>((c.samples - 1) * 20));
        const int last = 16 * (c.samples - 1);
        for (int k = 0; k < st.d.channelsPerSample; ++k)
            EXPECT_EQ(v[st.d.activeChannels[k]], 0x1200 + last + k);
    }
}

TEST(SampleStore, BigEndianValues)
{
    Store st(1, 1, 10);
    auto& b = st.d.receiveBuffer;
    b[0] = 0x7F;
    b[1] = 6;
    b[3] = 0xAB;
    b[4] = 0xCD;
    ASSERT_TRUE(st.d.DecodeFrame());
    EXPECT_EQ(st.d.rings[0][0], 0xABCD);
}

TEST(SampleStore, RefusedFrameTypes)
{
    // Only type 6 is accepted; 0x86 is refused even though its low bits are 6.
    for (std::uint8_t type : {std::uint8_t(5), std::uint8_t(0x86), std::uint8_t(0x80), std::uint8_t(0), std::uint8_t(7)}) {
        Store st(15, 2, 50);
        st.frame(1, type);
        EXPECT_FALSE(st.d.DecodeFrame()) << int(type);
        // The frame type is recorded even when the frame is refused, and nothing is stored.
        EXPECT_EQ(st.d.lastFrameType, type);
        EXPECT_EQ(st.d.writeIndex, -1);
    }
}

TEST(SampleStore, DataFrameThatDoesNotBeginWithTheStartByteIsRefused)
{
    // A read that came out of step with the stream: its second byte may well be 6.
    for (std::uint8_t start : {std::uint8_t(0x00), std::uint8_t(0x06), std::uint8_t(0x7E), std::uint8_t(0xFE)}) {
        Store st(15, 2, 50);
        // Base 0x0606 fills the values with bytes that look like frame types.
        st.frame(0x0606);
        st.d.receiveBuffer[0] = start;
        EXPECT_FALSE(st.d.DecodeFrame()) << int(start);
        // The type is still taken from byte 1 even though the start byte is wrong.
        EXPECT_EQ(st.d.lastFrameType, 6);
        EXPECT_EQ(st.d.writeIndex, -1);
    }
}

TEST(SampleStore, WrapsAtTheRingSizeAndTheElapsedTimeRestarts)
{
    // A ring of 50000 slots with one sample per frame; after 50000 frames the index is 49999, and
    // 49999 × 20 gives 999980 ms.
    Store st(15, 1, 50000);
    std::uint32_t ms = 0;
    std::uint16_t v[4];
    for (int i = 0; i < 50000; ++i) {
        st.frame(static_cast<std::uint16_t>(i));
        ASSERT_TRUE(st.d.DecodeFrame());
    }
    EXPECT_EQ(st.d.writeIndex, 49999);
    ASSERT_TRUE(st.d.GetLatest(ms, v));
    EXPECT_EQ(ms, 999980u);
    st.frame(7);
    ASSERT_TRUE(st.d.DecodeFrame());
    // The next frame wraps to slot 0, and because the time comes from the index, the elapsed time
    // falls back to 0.
    EXPECT_EQ(st.d.writeIndex, 0);
    ASSERT_TRUE(st.d.GetLatest(ms, v));
    EXPECT_EQ(ms, 0u);
    EXPECT_EQ(v[0], 7);
}

TEST(SampleStore, WrapInsideAFrame)
{
    // Mask 3 gives 2 channels and 4 samples per frame on a 6-slot ring, so the second frame writes
    // slots 4, 5, 0 and 1.
    Store st(3, 4, 6);
    st.frame(100);
    ASSERT_TRUE(st.d.DecodeFrame()); // indices 0..3
    st.frame(200);
    ASSERT_TRUE(st.d.DecodeFrame()); // 4, 5, then 0, 1
    EXPECT_EQ(st.d.writeIndex, 1);
    // Slot 5 holds sample 1 of the second frame, 200 + 16; slot 0 of channel 1 holds sample 2, 200
    // + 32 + 1.
    EXPECT_EQ(st.d.rings[0][5], 200 + 16);
    EXPECT_EQ(st.d.rings[1][0], 200 + 32 + 1);
}

TEST(SampleStore, NothingBeforeTheFirstSample)
{
    Store st(15, 1, 100);
    std::uint32_t ms = 5;
    std::uint16_t v[4] = {1, 2, 3, 4};
    // GetLatest fails and leaves ms untouched while writeIndex is -1.
    EXPECT_FALSE(st.d.GetLatest(ms, v));
    EXPECT_EQ(ms, 5u);
    st.d.writeIndex = 100; // not below the ring size
    EXPECT_FALSE(st.d.GetLatest(ms, v));
}

TEST(SampleStore, InactiveChannelsGiveWhatTheirRingHolds)
{
    Store st(7, 1, 10);
    // Channel 3 is not in mask 7, so its ring keeps what it held and GetLatest hands that back.
    st.d.rings[3][0] = 4321; // left from an earlier measurement
    st.frame(10);
    ASSERT_TRUE(st.d.DecodeFrame());
    std::uint32_t ms;
    std::uint16_t v[4];
    ASSERT_TRUE(st.d.GetLatest(ms, v));
    EXPECT_EQ(v[2], 12);
    EXPECT_EQ(v[3], 4321);
}

TEST(SampleStore, GuardsAgainstAStoreThatIsNotSetUp)
{
    Store noChannels(0, 1, 10);
    noChannels.frame(1);
    // A store with no active channels refuses the frame.
    EXPECT_FALSE(noChannels.d.DecodeFrame());
    Store noRings(15, 1, 0);
    noRings.frame(1);
    // Zero-length rings are refused as well.
    EXPECT_FALSE(noRings.d.DecodeFrame());
    Store noRate(15, 1, 10, 0);
    noRate.frame(1);
    // A rate of 0 still decodes the frame, and the elapsed time comes out as 0 rather than a
    // division by zero.
    ASSERT_TRUE(noRate.d.DecodeFrame());
    std::uint32_t ms = 9;
    std::uint16_t v[4];
    ASSERT_TRUE(noRate.d.GetLatest(ms, v));
    EXPECT_EQ(ms, 0u);
}
