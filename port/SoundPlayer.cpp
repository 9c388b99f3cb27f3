/*
 * Plays one sound file: libsndfile decodes it in chunks of 1024 frames into signed 16-bit
 * interleaved samples, and a non-blocking ALSA playback handle takes them. When the device is
 * full, play waits for room in 50 ms slices and checks the abort flag between them. It gives up
 * once writeTimeoutMs passes without a written frame. It then drains the device, bounded by the
 * buffered time plus drainMarginMs. The first constructed player installs a do-nothing ALSA error
 * handler for the whole process.
 */
#include "port/SoundPlayer.h"

#include "port/Clock.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace port {

namespace {

// Has the signature of ALSA's error-handler callback and discards every message.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

constexpr int kSliceMs = 50;          // longest single wait before the abort flag is looked at again
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 384000;
constexpr sf_count_t kChunkFrames = 1024;

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct PcmCloser {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); } // non-blocking: drops what is left
};

} // namespace

void SoundPlayer::silenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsaError); });
}

SoundPlayer::SoundPlayer() : SoundPlayer(Options{}) {}

SoundPlayer::SoundPlayer(Options options, Clock* clock)
    : options_(std::move(options)), clock_(clock ? clock : &systemClock())
{
    silenceAlsa();
}

SoundPlayer::Result SoundPlayer::play(const std::string& path, const std::atomic<bool>& abort) const
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        return Result::NoFile;
    // A file that opens but has zero, too many channels or an out-of-range rate is reported as
    // NoFile, the same as a missing one.
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > kMaxRate)
        return Result::NoFile;
    if (abort.load())
        return Result::Aborted;

    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, options_.device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 || !raw)
        return Result::NoDevice;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
    // Enables ALSA's software resampling and requests a latency of at least 1000 µs, whatever
    // latencyUs holds.
    if (snd_pcm_set_params(raw, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(info.channels), static_cast<unsigned>(info.samplerate),
                           1, static_cast<unsigned>(std::max(1000, options_.latencyUs))) < 0)
        return Result::NoDevice;

    const int channels = info.channels;
    // Sized for one chunk of interleaved samples: with 2 channels, 1024 frames need 2048 shorts.
    std::vector<short> buffer(static_cast<std::size_t>(kChunkFrames * channels));
    std::int64_t lastProgress = clock_->nowMs();

    for (;;) {
        const sf_count_t got = sf_readf_short(file.get(), buffer.data(), kChunkFrames);
        if (got <= 0)
            break;
        const short* p = buffer.data();
        snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(got);
        while (left > 0) {
            if (abort.load())
                return Result::Aborted;
            const snd_pcm_sframes_t n = snd_pcm_writei(raw, p, left);
            if (n > 0) {
                // n counts frames, so the pointer moves n times channels samples.
                p += n * channels;
                left -= static_cast<snd_pcm_uframes_t>(n);
                lastProgress = clock_->nowMs();
                continue;
            }
            // The stall limit counts from the last write that took frames, so repeated empty
            // writes and short waits add up towards it.
            if (clock_->nowMs() - lastProgress >= options_.writeTimeoutMs)
                return Result::Failed; // the device takes nothing: stalled
            // In non-blocking mode a full buffer gives -EAGAIN or 0; the wait for room is capped
            // at one slice so abort is checked again soon.
            if (n == 0 || n == -EAGAIN) {
                const int w = snd_pcm_wait(raw, kSliceMs);
                if (w < 0 && snd_pcm_recover(raw, w, 1) < 0)
                    return Result::Failed;
                continue;
            }
            // Other errors, such as an underrun, go through snd_pcm_recover silently; only a
            // failed recovery ends the play.
            if (snd_pcm_recover(raw, static_cast<int>(n), 1) < 0)
                return Result::Failed;
        }
    }

    // Let the buffered frames play out, at most for their own length plus a margin.
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(raw, &delay) < 0 || delay < 0)
        delay = 0;
    // With 4800 buffered frames at 48000 Hz the drain gets 100 ms plus the 500 ms default margin,
    // so 600 ms.
    const std::int64_t deadline =
        clock_->nowMs() + delay * 1000 / info.samplerate + options_.drainMarginMs;
    // On a non-blocking handle the drain may return -EAGAIN while frames remain, so the state is
    // polled afterwards.
    int rc = snd_pcm_drain(raw);
    if (rc < 0 && rc != -EAGAIN)
        return Result::Failed;
    while (snd_pcm_state(raw) == SND_PCM_STATE_DRAINING) {
        if (abort.load())
            return Result::Aborted;
        if (clock_->nowMs() >= deadline) {
            // The remaining frames are discarded before Failed is returned.
            snd_pcm_drop(raw);
            return Result::Failed;
        }
        clock_->sleepMs(5);
    }
    return Result::Played;
}

} // namespace port
