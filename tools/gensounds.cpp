// Generates the program's seven sounds as 16-bit PCM mono WAV files at 22050 Hz:
//   kelvo_gensounds <output folder>
// Short, soft tones of our own, one distinct sound per file name that the sound thread plays.
#include "port/LittleEndian.h"
#include "services/SoundNumbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Samples per second, used for note timing, the header's sample rate and its byte rate.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// A note: sine partials with a short attack and an exponential decay, added into the buffer at `start`.
void addNote(Samples& out, double start, double length, double freq, double amplitude, double decay,
             const std::vector<std::pair<double, double>>& partials = {{1.0, 1.0}})
{
    // Start and length are in seconds and become sample counts; a note at 0.12 s starts at sample
    // 2646.
    const int first = int(start * kRate);
    const int count = int(length * kRate);
    // The buffer only grows, with silence, so notes can overlap and are mixed by addition.
    if (out.size() < size_t(first + count))
        out.resize(size_t(first + count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        // The attack rises over 5 ms, so at 2.5 ms a note plays at half its amplitude.
        const double attack = std::min(1.0, t / 0.005);
        const double release = std::min(1.0, (length - t) / 0.01); // no click at the end
        const double env = amplitude * attack * release * std::exp(-decay * t);
        double v = 0.0;
        for (const auto& [ratio, gain] : partials)
            v += gain * std::sin(2 * kPi * freq * ratio * t);
        out[size_t(first + i)] += env * v;
    }
}

// Equal-tempered pitch of a MIDI note number: 69 is 440 Hz and 12 steps double it, so 72 gives
// about 523.25 Hz.
double midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

Samples logon()
{
    Samples s;
    const int notes[] = {60, 64, 67, 72};
    // Notes start 0.12 s apart and each is 0.08 s shorter, 0.7 down to 0.46 s, so the last one
    // ends at 0.82 s.
    for (int i = 0; i < 4; ++i)
        addNote(s, i * 0.12, 0.7 - i * 0.08, midi(notes[i]), 0.22, 4.0, {{1, 1.0}, {2, 0.25}});
    return s;
}

Samples logoff()
{
    Samples s;
    const int notes[] = {72, 67, 64, 60};
    for (int i = 0; i < 4; ++i)
        addNote(s, i * 0.12, 0.7 - i * 0.08, midi(notes[i]), 0.22, 4.0, {{1, 1.0}, {2, 0.25}});
    return s;
}

Samples cowBell()
{
    Samples s;
    // The second partial sits at 1.48 times 540 Hz, not a whole multiple of it.
    addNote(s, 0.0, 0.45, 540.0, 0.3, 9.0, {{1, 1.0}, {1.48, 0.7}});
    return s;
}

Samples tada()
{
    Samples s;
    // A short chord at 0 s, then a longer four-note chord from 0.16 s, after the first has ended
    // at 0.14 s.
    for (int n : {67, 71, 74})
        addNote(s, 0.0, 0.14, midi(n), 0.13, 6.0, {{1, 1.0}, {2, 0.3}});
    for (int n : {72, 76, 79, 84})
        addNote(s, 0.16, 0.9, midi(n), 0.11, 2.5, {{1, 1.0}, {2, 0.3}, {3, 0.1}});
    return s;
}

Samples notify()
{
    Samples s;
    addNote(s, 0.0, 0.18, midi(81), 0.25, 10.0);
    // The second note starts at 0.11 s, while the first still sounds until 0.18 s.
    addNote(s, 0.11, 0.3, midi(88), 0.22, 9.0);
    return s;
}

Samples balloon() // the button click: a short soft blip
{
    Samples s;
    addNote(s, 0.0, 0.06, 1320.0, 0.3, 45.0);
    return s;
}

Samples drum()
{
    Samples s(size_t(0.35 * kRate), 0.0);
    std::uint32_t noise = 12345;
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        // The tone falls from 145 Hz at the start toward 55 Hz.
        const double freq = 55.0 + 90.0 * std::exp(-t * 25.0); // pitch drops like a struck skin
        phase += 2 * kPi * freq / kRate;
        // A fixed-seed linear congruential step, so every run writes the same file; its top 24
        // bits become noise in [-1, 1).
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / double(1u << 24)) * 2.0 - 1.0;
        const double attack = std::min(1.0, t / 0.002);
        s[i] = attack * (0.55 * std::sin(phase) * std::exp(-t * 9.0) + 0.12 * n * std::exp(-t * 40.0));
    }
    return s;
}

void put16(std::ofstream& f, std::uint16_t v)
{
    std::uint8_t b[2];
    port::putLe16(b, v);
    f.write(reinterpret_cast<const char*>(b), 2);
}

void put32(std::ofstream& f, std::uint32_t v)
{
    std::uint8_t b[4];
    port::putLe32(b, v);
    f.write(reinterpret_cast<const char*>(b), 4);
}

bool writeWav(const std::filesystem::path& path, const Samples& samples)
{
    // Writes to a .tmp file and renames it, so the final name only ever holds a complete file; the
    // inner scope closes the stream before the rename.
    const auto tmp = path.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            return false;
        const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
        f.write("RIFF", 4);
        // The RIFF size counts everything after its own field: the 36 header bytes that follow
        // plus the data.
        put32(f, 36 + dataBytes);
        f.write("WAVE", 4);
        f.write("fmt ", 4);
        put32(f, 16);
        put16(f, 1); // PCM
        put16(f, 1); // mono
        put32(f, kRate);
        put32(f, kRate * 2);
        put16(f, 2);
        put16(f, 16);
        f.write("data", 4);
        put32(f, dataBytes);
        for (double v : samples) {
            const double clipped = std::max(-1.0, std::min(1.0, v));
            // Clipped to [-1, 1] and scaled by 32767, so 0.5 becomes 16384; the int16 cast keeps
            // the sign bits that uint16 then writes.
            put16(f, std::uint16_t(std::int16_t(std::lround(clipped * 32767.0))));
        }
        if (!f.flush())
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvo_gensounds <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // One maker per sound number.
    const std::function<Samples()> makers[sound::kCount] = {logon, cowBell, logoff, tada, notify, balloon, drum};
    // The maker order must follow the sound numbers, since both arrays are indexed by id; the
    // first failure stops with 1, leaving earlier files written.
    for (int id = 0; id < sound::kCount; ++id) {
        const std::filesystem::path file = folder / sound::kFiles[id];
        if (!writeWav(file, makers[id]())) {
            std::fprintf(stderr, "kelvo_gensounds: cannot write %s\n", file.string().c_str());
            return 1;
        }
    }
    return 0;
}
