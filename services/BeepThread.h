#pragma once
// The sound thread: plays one WAV file per request without blocking the screens. It is idle between
// sounds; a request passes only while it is idle and while the settings have sounds on. There is no
// queue: a request while a sound plays is lost.
#include "services/SoundNumbers.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CQelSettings;

class BeepThread {
public:
    // Plays one file to its end, or until `abort` is raised (the thread's stop).
    using Player = std::function<void(const std::string& path, const std::atomic<bool>& abort)>;

    static constexpr int kSoundCount = sound::kCount;
    // Longest time the destructor waits for a play in progress to notice the stop.
    static constexpr int kStopWaitMs = 3000;

    // The program's thread: files under `soundDir` (relative to the working directory by default),
    // played on the ALSA device `device`.
    explicit BeepThread(CQelSettings& settings, QString soundDir = QStringLiteral("Sounds"),
                        std::string device = "default");
    // With a player of the caller's (tests).
    BeepThread(CQelSettings& settings, QString soundDir, Player player);
    ~BeepThread(); // stops a play in progress; waits at most kStopWaitMs
    BeepThread(const BeepThread&) = delete;
    BeepThread& operator=(const BeepThread&) = delete;

    // Plays sound `id` (0..6, see SoundNumbers.h) when idle and sounds are on; otherwise drops the request.
    void Play(int id);

    // True while no sound plays (the thread is waiting for a request).
    bool IsIdle() const;
    // Waits until idle, at most timeoutMs; answers whether it is idle.
    bool WaitIdle(int timeoutMs) const;

    // Changes the destructor's wait bound (kStopWaitMs by default).
    void SetStopWaitMs(int ms) { m_stopWaitMs = ms; }

    // File name of a sound id inside the sound folder, empty for an id outside 0..6.
    static QString SoundFileName(int id);
    // Full path of a sound id under this thread's folder, empty for an id outside 0..6.
    QString SoundPath(int id) const;

    struct State; // shared with the worker, which may outlive a stalled stop
private:
    CQelSettings& m_settings;
    QString m_soundDir;
    int m_stopWaitMs = kStopWaitMs;
    std::shared_ptr<State> m_state;
};
