#include "tests/support/WavFile.h"

#include <sndfile.h>

#include <cmath>

namespace testsupport {

// Wraps libsndfile. writeWav and readWav store and load interleaved 16-bit samples, and makeTone
// builds samples for round-trip checks.
bool writeWav(const std::string& path, const WavData& data)
{
    SF_INFO info{};
    info.channels = data.channels;
    info.samplerate = data.sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    // Frames are samples divided by channels, so 10 samples in 2 channels make 5 frames, and a
    // trailing partial frame is dropped. The write succeeds only if every frame was written.
    const sf_count_t frames = static_cast<sf_count_t>(data.samples.size()) / data.channels;
    const bool ok = sf_writef_short(f, data.samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

WavData readWav(const std::string& path)
{
    WavData out;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return out;
    out.channels = info.channels;
    out.sampleRate = info.samplerate;
    // The buffer is sized from the header's frame count, then trimmed to the frames actually read.
    out.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(f, out.samples.data(), info.frames);
    out.samples.resize(static_cast<std::size_t>(got * info.channels));
    sf_close(f);
    return out;
}

WavData makeTone(int channels, int sampleRate, int frames)
{
    WavData d{channels, sampleRate, {}};
    // Amplitude 12000 stays within a short. Each channel gets its own frequency, and adding i % 7
    // - c breaks the pure sine: at i = 0, channel 0 gives 0 and channel 1 gives -1.
    d.samples.reserve(static_cast<std::size_t>(channels * frames));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            d.samples.push_back(static_cast<short>(
                std::lround(12000.0 * std::sin(0.031 * i * (c + 1))) + (i % 7) - c));
    return d;
}

} // namespace testsupport
