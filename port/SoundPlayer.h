#pragma once
// Plays one sound file synchronously on the calling thread: libsndfile reads it, ALSA plays it.
// Every wait is bounded: the device is opened non-blocking, each write waits at most writeTimeoutMs
// for room, the drain at most the buffered time plus drainMarginMs. With no device, or a missing or
// unreadable file, a play is a quiet no-op (ALSA's own error printing is switched off).
#include <atomic>
#include <string>

namespace port {

class Clock;

class SoundPlayer {
public:
    enum class Result {
        Played,   // every frame went to the device and drained
        NoFile,   // missing, unreadable or not a sound file
        NoDevice, // the device could not be opened or configured
        Failed,   // the device failed or stalled part-way
        Aborted,  // the abort flag was raised part-way
    };

    struct Options {
        std::string device = "default";
        int writeTimeoutMs = 1000;  // longest wait for room in the device buffer
        int drainMarginMs = 500;    // extra time allowed for the drain beyond the buffered audio
        int latencyUs = 200000;     // requested device buffer time
    };

    SoundPlayer();
    explicit SoundPlayer(Options options, Clock* clock = nullptr);

    // Plays the file to its end. `abort` is checked between writes and at least every 50 ms
    // while waiting; raising it ends the play within that time.
    Result play(const std::string& path, const std::atomic<bool>& abort) const;

    const Options& options() const { return options_; }

    // Switches ALSA's error printing off for the process (done by the first player; idempotent).
    static void silenceAlsa();

private:
    Options options_;
    Clock* clock_;
};

} // namespace port
