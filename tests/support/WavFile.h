#pragma once
// Small WAV helpers for sound tests: write 16-bit PCM frames to a file and read them back.
#include <string>
#include <vector>

namespace testsupport {

struct WavData {
    int channels = 0;
    int sampleRate = 0;
    std::vector<short> samples; // interleaved
};

// Writes a 16-bit PCM WAV file; answers false when it cannot.
bool writeWav(const std::string& path, const WavData& data);
// Reads any sound file libsndfile knows as 16-bit samples; channels 0 when it cannot.
WavData readWav(const std::string& path);
// A test tone: `frames` frames of a distinct, non-repeating pattern per channel.
WavData makeTone(int channels, int sampleRate, int frames);

} // namespace testsupport
