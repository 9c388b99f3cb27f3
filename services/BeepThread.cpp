/*
 * Plays sounds on one detached worker thread that shares a State with its owner through a
 * shared_ptr. Play stores a path and moves the phase from Idle to Requested under the mutex. The
 * worker sets Playing, plays without holding the lock, then returns to Idle and wakes waiters. The
 * destructor raises abort and sets Stopping. The worker answers by setting Ended, which the
 * destructor waits for within a bound.
 */
#include "services/BeepThread.h"

#include "port/SoundPlayer.h"
#include "services/CQelSettings.h"

#include <QDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

} // namespace

struct BeepThread::State {
    enum class Phase { Idle, Requested, Playing, Stopping, Ended };

    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    std::string path;                // the file of the current request
    std::atomic<bool> abort{false};  // raised by the stop; the player checks it
    Player player;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // The predicate is checked again after every wakeup, so a spurious wakeup goes
            // straight back to waiting.
            changed.wait(lock, [this] { return phase == Phase::Requested || phase == Phase::Stopping; });
            if (phase == Phase::Stopping)
                break;
            phase = Phase::Playing;
            // The path is copied while the lock is still held, so the play reads nothing that
            // another thread may write.
            const std::string file = path;
            lock.unlock();
            if (!file.empty() && player) {
                try {
                    player(file, abort);
                } catch (...) {
                    // a failed sound is no reason to end the sound thread
                }
            }
            lock.lock();
            // A stop that arrives during a play wins over the return to Idle, so the loop ends
            // with Ended.
            if (phase == Phase::Stopping)
                break;
            phase = Phase::Idle;
            changed.notify_all();
        }
        phase = Phase::Ended;
        changed.notify_all();
    }
};

BeepThread::BeepThread(CQelSettings& settings, QString soundDir, std::string device)
    : BeepThread(settings, std::move(soundDir),
                 [player = port::SoundPlayer(port::SoundPlayer::Options{device})](
                     const std::string& path, const std::atomic<bool>& abort) { player.play(path, abort); })
{
}

BeepThread::BeepThread(CQelSettings& settings, QString soundDir, Player player)
    : m_settings(settings), m_soundDir(std::move(soundDir)), m_state(std::make_shared<State>())
{
    m_state->player = std::move(player);
    // The lambda holds its own shared_ptr, so State lives until run returns.
    std::thread([state = m_state] { state->run(); }).detach();
}

BeepThread::~BeepThread()
{
    std::unique_lock lock(m_state->mutex);
    m_state->abort = true;
    m_state->phase = State::Phase::Stopping;
    m_state->changed.notify_all();
    // The worker holds its own reference to the state, so a play that does not notice the stop
    // in time (a device that hangs inside the driver) cannot outlive anything it uses.
    m_state->changed.wait_for(lock, std::chrono::milliseconds(m_stopWaitMs),
                              [this] { return m_state->phase == State::Phase::Ended; });
}

void BeepThread::Play(int id)
{
    if (!m_settings.GetSounds())
        return;
    const QString path = SoundPath(id);
    if (path.isEmpty())
        return; // no sound has this id
    std::lock_guard lock(m_state->mutex);
    // A second Play before the worker takes the first also lands here, so only the first path
    // plays.
    if (m_state->phase != State::Phase::Idle)
        return;
    // Converts the path to the local 8-bit file-name encoding.
    m_state->path = QFile::encodeName(path).toStdString();
    m_state->phase = State::Phase::Requested;
    m_state->changed.notify_all();
}

bool BeepThread::IsIdle() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->phase == State::Phase::Idle;
}

bool BeepThread::WaitIdle(int timeoutMs) const
{
    std::unique_lock lock(m_state->mutex);
    // A negative timeout becomes 0, which only checks the phase once.
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                     [this] { return m_state->phase == State::Phase::Idle; });
}

QString BeepThread::SoundFileName(int id)
{
    // Negative ids and ids at or past kSoundCount give an empty name, which Play treats as no
    // sound.
    if (id < 0 || id >= kSoundCount)
        return {};
    return QString::fromLatin1(sound::kFiles[id]);
}

QString BeepThread::SoundPath(int id) const
{
    const QString name = SoundFileName(id);
    return name.isEmpty() ? QString() : QDir(m_soundDir).filePath(name);
}
