#pragma once
// The simulated data-acquisition board: answers the board's command frames byte for byte, keeps its
// 125-byte parameter memory, and builds type-6 data frames from a load (total force and centre of
// pressure) split over its three or four sensors through their positions and gains. It knows no time
// and no threads; the simulated bridge (port/SimBridge.h) feeds it the host's bytes and paces its frames.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace port {

struct SimSensor {
    std::int16_t x = 0;  // millimetres from the platform centre
    std::int16_t y = 0;
    float gain = 0.0f;   // newtons per raw count
    std::uint16_t zero = 0; // raw value of the unloaded sensor
};

class SimBoard {
public:
    static constexpr int kMemorySize = 125;
    static constexpr int kSensorCountAddress = 41;
    static constexpr int kSensorBase = 69;
    static constexpr int kSensorSize = 14;
    using Memory = std::array<std::uint8_t, kMemorySize>;

    // A parameter memory with the given sensors (count at byte 41, records from byte 69, little-endian,
    // float gain); every other byte holds patternByte(address).
    static Memory makeMemory(const std::vector<SimSensor>& sensors);
    static std::uint8_t patternByte(int address) { return static_cast<std::uint8_t>(address * 37 + 11); }
    // A square platform of 4 sensors 400 by 400 mm, or 3 sensors, gain 0.05 N per count, zero 1000 + 100 i.
    static std::vector<SimSensor> defaultSensors(int count);

    SimBoard();

    struct Answer {
        std::uint8_t command = 0;
        std::vector<std::uint8_t> bytes;
    };
    // Takes bytes written by the host and answers every complete, valid command frame in them. Bytes that
    // do not form a valid frame (bad end byte, bad check byte, unknown command) are skipped.
    std::vector<Answer> feed(const std::uint8_t* data, std::size_t size);
    void clearInput() { input_.clear(); }

    // Streaming: on after 0x04, off after 0x05.
    bool streaming() const { return streaming_; }
    // Milliseconds between two data frames at the configured rate (0 when no rate is configured).
    double frameIntervalMs() const;
    // The next data frame: samples per frame samples of the active channels, big-endian.
    std::vector<std::uint8_t> nextFrame();
    // Index of the next sample the board will send (counted from the last 0x04).
    std::uint64_t nextSampleIndex() const { return sampleIndex_; }

    // What the host configured with 0x03.
    unsigned rate() const { return rate_; }             // R
    unsigned divider() const { return divider_; }
    unsigned mode() const { return mode_; }
    std::uint8_t channelMask() const { return mask_; }
    unsigned effectiveRate() const { return rate_ / (divider_ + 1); }

    // Board settings.
    void setSamplesPerFrame(int samples) { samplesPerFrame_ = samples & 0x3F; }
    int samplesPerFrame() const { return samplesPerFrame_; }
    void setKindByte(std::uint8_t kindByte) { kindByte_ = kindByte; }
    void setVersions(std::uint16_t version1, std::uint16_t version2) { version1_ = version1; version2_ = version2; }
    struct Channel { std::uint8_t status = 0; std::uint32_t first = 0; std::uint32_t second = 0; };
    void setChannelStatus(int channel, Channel status) { channels_.at(channel) = status; }

    const Memory& memory() const { return memory_; }
    void setMemory(const Memory& memory) { memory_ = memory; }

    // Load on the platform; the raw values follow from the sensors in the memory.
    void setLoad(double forceN, double copXmm, double copYmm);
    // Replaces the load model: raw values of the four channels for a sample index (for tests and benches).
    void setSampleSource(std::function<std::array<std::uint16_t, 4>(std::uint64_t sampleIndex)> source);
    std::array<std::uint16_t, 4> rawValues(std::uint64_t sampleIndex) const;

    int zeroCommands() const { return zeroCommands_; }
    int rejectedFrames() const { return rejectedFrames_; }

private:
    std::vector<std::uint8_t> answer(const std::uint8_t* frame, std::size_t length);
    std::array<std::uint16_t, 4> loadValues() const;

    std::vector<std::uint8_t> input_;
    Memory memory_{};
    bool streaming_ = false;
    unsigned rate_ = 0, divider_ = 0, mode_ = 0;
    std::uint8_t mask_ = 0;
    int samplesPerFrame_ = 1;
    std::uint8_t kindByte_ = 0x80;
    std::uint16_t version1_ = 0x2103, version2_ = 0x1010;
    std::array<Channel, 4> channels_{};
    double force_ = 0, copX_ = 0, copY_ = 0;
    std::function<std::array<std::uint16_t, 4>(std::uint64_t)> source_;
    std::uint64_t sampleIndex_ = 0;
    std::uint8_t frameCounter_ = 0;
    int zeroCommands_ = 0;
    int rejectedFrames_ = 0;
};

} // namespace port
