/*
 * Plays the board's side of the serial protocol: feed buffers host bytes, cuts them into frames
 * that begin with 0x7F and whose length frameLength reads from the command byte, and hands each
 * frame to answer, which checks its end and check bytes, updates configuration, memory or
 * streaming state and builds the reply. nextFrame packs rawValues of the channels in the mask into
 * type-6 data frames. rawValues comes from a scripted source or from loadValues, which splits the
 * set load over the sensor records held in the parameter memory, so memory writes through command
 * 0x08 change the simulated sensors.
 */
#include "port/SimBoard.h"

#include "port/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace port {
namespace {

// Length of a host frame from its command byte (0 for an unknown command, -1 when more bytes are needed).
int frameLength(const std::vector<std::uint8_t>& in)
{
    // Reads in[1], so at least two bytes are needed; feed only calls it when two remain after the
    // start byte.
    switch (in[1]) {
    case 0x01: case 0x04: case 0x05: case 0x0A: return 3;
    case 0x03: return 8;
    case 0x07: return 5;
    case 0x09: return 6;
    case 0x08:
        if (in.size() < 4)
            return -1;
        // A 0x08 frame holds start, command, address, count n, n data bytes, check byte and end
        // byte, so n + 6 bytes; n = 2 gives 8. A count outside 1..8 makes the frame unknown.
        return in[3] >= 1 && in[3] <= 8 ? in[3] + 6 : 0;
    default: return 0;
    }
}

std::uint8_t xorOf(const std::uint8_t* p, std::size_t n)
{
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i)
        x ^= p[i];
    return x;
}

} // namespace

SimBoard::Memory SimBoard::makeMemory(const std::vector<SimSensor>& sensors)
{
    Memory m{};
    for (int a = 0; a < kMemorySize; ++a)
        m[a] = patternByte(a);
    m[kSensorCountAddress] = static_cast<std::uint8_t>(sensors.size());
    // At most four 14-byte records are written: x and y at offsets 0 and 2, the float gain's bytes
    // at 4, the zero at 12; offsets 8..11 keep their pattern bytes. Negative coordinates are
    // stored as their 16-bit two's complement.
    for (std::size_t i = 0; i < sensors.size() && i < 4; ++i) {
        std::uint8_t* p = m.data() + kSensorBase + kSensorSize * i;
        putLe16(p, static_cast<std::uint16_t>(sensors[i].x));
        putLe16(p + 2, static_cast<std::uint16_t>(sensors[i].y));
        std::memcpy(p + 4, &sensors[i].gain, 4);
        putLe16(p + 12, sensors[i].zero);
    }
    return m;
}

std::vector<SimSensor> SimBoard::defaultSensors(int count)
{
    if (count == 3)
        return {{-200, -200, 0.05f, 1000}, {200, -200, 0.05f, 1100}, {0, 200, 0.05f, 1200}};
    return {{-200, -200, 0.05f, 1000}, {200, -200, 0.05f, 1100}, {200, 200, 0.05f, 1200}, {-200, 200, 0.05f, 1300}};
}

SimBoard::SimBoard() : memory_(makeMemory(defaultSensors(4))) {}

std::vector<SimBoard::Answer> SimBoard::feed(const std::uint8_t* data, std::size_t size)
{
    input_.insert(input_.end(), data, data + size);
    std::vector<Answer> answers;
    std::size_t pos = 0;
    for (;;) {
        // Skips to the next start byte 0x7F, so noise between frames is dropped.
        while (pos < input_.size() && input_[pos] != 0x7F)
            ++pos;
        // With fewer than two bytes the command is not known yet, so the rest waits for more
        // input.
        if (input_.size() - pos < 2)
            break;
        // Copies from the start byte to the end of the buffer, so frameLength and answer see the
        // candidate frame from its first byte.
        std::vector<std::uint8_t> head(input_.begin() + pos, input_.end());
        const int len = frameLength(head);
        if (len < 0)
            break;
        // For an unknown command or a rejected frame only the start byte is skipped, so a 0x7F
        // inside the bad bytes can still begin the next frame.
        if (len == 0) {
            ++rejectedFrames_;
            ++pos;
            continue;
        }
        // An incomplete frame stays buffered: the erase below removes only the bytes before pos.
        if (head.size() < static_cast<std::size_t>(len))
            break;
        std::vector<std::uint8_t> bytes = answer(head.data(), len);
        if (bytes.empty()) {
            ++rejectedFrames_;
            ++pos;
            continue;
        }
        answers.push_back({head[1], std::move(bytes)});
        pos += len;
    }
    input_.erase(input_.begin(), input_.begin() + pos);
    return answers;
}

std::vector<std::uint8_t> SimBoard::answer(const std::uint8_t* f, std::size_t len)
{
    // Every frame must end with 0xFE; this is checked before its command is looked at.
    if (f[len - 1] != 0xFE)
        return {};
    const std::uint8_t cmd = f[1];
    switch (cmd) {
    case 0x01: {
        // Identification reply: kind byte, version2 and version1 high byte first, a zero byte and
        // the end byte.
        return {0x7F, 0x01, kindByte_, static_cast<std::uint8_t>(version2_ >> 8), static_cast<std::uint8_t>(version2_),
                static_cast<std::uint8_t>(version1_ >> 8), static_cast<std::uint8_t>(version1_), 0x00, 0xFE};
    }
    case 0x03: {
        // f[2..5] are checked against their XOR in f[6]. The high nibble of f[2] is the channel
        // mask, its low nibble with f[3] the 12-bit rate, and f[4] holds mode and divider; f[2] =
        // 0xF1 and f[3] = 0xF4 give mask 15 and rate 0x1F4 = 500.
        if (xorOf(f + 2, 4) != f[6])
            return {};
        mask_ = f[2] >> 4;
        rate_ = ((f[2] & 0x0F) << 8) | f[3];
        mode_ = f[4] >> 4;
        divider_ = f[4] & 0x0F;
        return {0x7F, 0x03, static_cast<std::uint8_t>(samplesPerFrame_ & 0x3F), 0x00, 0xFE};
    }
    case 0x04:
        streaming_ = true;
        // Starting a stream restarts the sample numbering that nextSampleIndex and a sample source
        // see.
        sampleIndex_ = 0;
        return {0x7F, 0x04, 0xFE};
    case 0x05:
        streaming_ = false;
        return {0x7F, 0x05, 0xFE};
    case 0x07: {
        // The channel number must appear twice and lie in 0..3; the reply carries its status and
        // two 24-bit values, high byte first.
        if (f[2] != f[3] || f[2] > 3)
            return {};
        const Channel& c = channels_[f[2]];
        return {0x7F, 0x07, c.status,
                static_cast<std::uint8_t>(c.first >> 16), static_cast<std::uint8_t>(c.first >> 8), static_cast<std::uint8_t>(c.first),
                static_cast<std::uint8_t>(c.second >> 16), static_cast<std::uint8_t>(c.second >> 8), static_cast<std::uint8_t>(c.second),
                0x00, 0xFE};
    }
    case 0x08: {
        const std::uint8_t a = f[2], n = f[3];
        // The check byte at f[4 + n] is the XOR of address, count and data, and the written range
        // must lie inside the 125-byte memory; the sum is taken in int, so it cannot wrap.
        if (xorOf(f + 2, 2 + n) != f[4 + n] || a + n > kMemorySize)
            return {};
        std::memcpy(memory_.data() + a, f + 4, n);
        return {0x7F, 0x08, 0xFE};
    }
    case 0x09: {
        const std::uint8_t a = f[2], n = f[3];
        // A read's check byte is address XOR count; the reply carries the n bytes followed by
        // their XOR.
        if (n < 1 || n > 8 || (a ^ n) != f[4] || a + n > kMemorySize)
            return {};
        std::vector<std::uint8_t> out{0x7F, 0x09};
        out.insert(out.end(), memory_.begin() + a, memory_.begin() + a + n);
        out.push_back(xorOf(memory_.data() + a, n));
        out.push_back(0xFE);
        return out;
    }
    case 0x0A:
        // The zero command is only counted, so tests can see that it was sent.
        ++zeroCommands_;
        return {0x7F, 0x0A, 0xFE};
    default:
        return {};
    }
}

double SimBoard::frameIntervalMs() const
{
    const unsigned r = effectiveRate();
    // Rate 500, divider 0 and 10 samples per frame give 10 * 1000 / 500 = 20 ms; a divider of d
    // divides the rate by d + 1.
    return r ? samplesPerFrame_ * 1000.0 / r : 0.0;
}

std::vector<std::uint8_t> SimBoard::nextFrame()
{
    int channels[4];
    int c = 0;
    // The active channels are listed in ascending order from the mask bits, and each sample's
    // values are written in that order.
    for (int i = 0; i < 4; ++i)
        if (mask_ & (1 << i))
            channels[c++] = i;
    std::vector<std::uint8_t> frame;
    frame.reserve(2 * samplesPerFrame_ * c + 5);
    frame.push_back(0x7F);
    frame.push_back(0x06);
    // The one-byte counter wraps after 255.
    frame.push_back(frameCounter_++);
    for (int s = 0; s < samplesPerFrame_; ++s) {
        const auto values = rawValues(sampleIndex_++);
        for (int k = 0; k < c; ++k) {
            frame.push_back(static_cast<std::uint8_t>(values[channels[k]] >> 8));
            frame.push_back(static_cast<std::uint8_t>(values[channels[k]]));
        }
    }
    // The check byte is the XOR of the counter and all sample bytes; the start and type bytes are
    // left out.
    frame.push_back(xorOf(frame.data() + 2, frame.size() - 2));
    frame.push_back(0xFE);
    return frame;
}

void SimBoard::setLoad(double forceN, double copXmm, double copYmm)
{
    force_ = forceN;
    copX_ = copXmm;
    copY_ = copYmm;
}

void SimBoard::setSampleSource(std::function<std::array<std::uint16_t, 4>(std::uint64_t)> source)
{
    source_ = std::move(source);
}

std::array<std::uint16_t, 4> SimBoard::rawValues(std::uint64_t sampleIndex) const
{
    return source_ ? source_(sampleIndex) : loadValues();
}

std::array<std::uint16_t, 4> SimBoard::loadValues() const
{
    // Forces f_i with sum f_i = F, sum f_i x_i = F cx, sum f_i y_i = F cy; with four sensors the smallest
    // such forces (f = A^T (A A^T)^-1 b), with three the one solution.
    const int n = std::clamp<int>(memory_[kSensorCountAddress], 0, 4);
    double x[4] = {}, y[4] = {}, gain[4] = {};
    std::uint16_t zero[4] = {};
    // All four records are read even when fewer sensors are counted; only the first n take part.
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* p = memory_.data() + kSensorBase + kSensorSize * i;
        // The int16 cast restores negative coordinates stored as unsigned 16-bit values.
        x[i] = static_cast<std::int16_t>(le16(p));
        y[i] = static_cast<std::int16_t>(le16(p + 2));
        float g;
        std::memcpy(&g, p + 4, 4);
        gain[i] = g;
        zero[i] = le16(p + 12);
    }
    double f[4] = {};
    // m sums a * a^T over the sensors with a = (1, x, y), b holds the force and its moments,
    // Cramer's rule solves m z = b and f_i = z · a_i. On the default square, m is diagonal (4,
    // 160000, 160000), and 100 N at (0, 0) gives z = (25, 0, 0), so 25 N per sensor.
    if (n > 0) {
        double m[3][3] = {};
        for (int i = 0; i < n; ++i) {
            const double a[3] = {1.0, x[i], y[i]};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[r][c] += a[r] * a[c];
        }
        const double b[3] = {force_, force_ * copX_, force_ * copY_};
        auto det3 = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det3(m);
        // A near-zero determinant, as with collinear sensors or fewer than three, makes the system
        // unsolvable, so the force is shared evenly.
        if (std::fabs(d) > 1e-9) {
            double z[3];
            for (int k = 0; k < 3; ++k) {
                double mk[3][3];
                std::memcpy(mk, m, sizeof m);
                for (int r = 0; r < 3; ++r)
                    mk[r][k] = b[r];
                z[k] = det3(mk) / d;
            }
            for (int i = 0; i < n; ++i)
                f[i] = z[0] + z[1] * x[i] + z[2] * y[i];
        } else {
            for (int i = 0; i < n; ++i)
                f[i] = force_ / n;
        }
    }
    std::array<std::uint16_t, 4> out{};
    // raw = zero + force / gain, rounded and clamped to 0..65535; 25 N at gain 0.05 over zero 1000
    // gives 1500. Sensors beyond n or with zero gain report their zero value.
    for (int i = 0; i < 4; ++i) {
        double raw = zero[i];
        if (i < n && gain[i] != 0.0)
            raw += f[i] / gain[i];
        out[i] = static_cast<std::uint16_t>(std::clamp(std::lround(raw), 0L, 65535L));
    }
    return out;
}

} // namespace port
