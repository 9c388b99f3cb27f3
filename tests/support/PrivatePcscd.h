#pragma once
// A pcscd of the test's own, for end-to-end tests of the card client on the real PC/SC stack.
//
// enterPrivateNamespace() moves the calling thread (the test's main thread; threads it starts later
// follow it) into a private mount and network namespace, once per process: mounts are made private, the
// loopback comes up. start() then mounts a fresh tmpfs over /run (so the client library finds only this
// daemon's socket), writes a reader configuration for the vsmartcard driver vpcd (or none) and starts
// `pcscd --foreground` on it; stop() ends exactly that process by its id and unmounts /run again.
// A test calls these from its fixture and skips with the returned reason when one is not empty.
#include <string>
#include <sys/types.h>

namespace testsupport {

class PrivatePcscd {
public:
    static constexpr const char* kPcscd = "/usr/sbin/pcscd";
    static constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
    static constexpr const char* kFirstReader = "Virtual PCD 00 00";   // vpcd slot on TCP port 35963

    // "" when the calling thread now runs in a private mount and network namespace; else why not.
    static std::string enterPrivateNamespace();

    PrivatePcscd() = default;
    ~PrivatePcscd();
    PrivatePcscd(const PrivatePcscd&) = delete;
    PrivatePcscd& operator=(const PrivatePcscd&) = delete;

    // Fresh /run only (no daemon): "" or why not.
    std::string prepareRun();
    // Fresh /run and a running daemon with the vpcd reader (withReader) or with no reader at all; returns
    // once the daemon answers (and lists the reader). "" or why not.
    std::string start(bool withReader);
    // Ends the daemon (SIGTERM, then SIGKILL after a bounded wait) and unmounts /run.
    void stop();

    pid_t pid() const { return pid_; }
    // What the daemon wrote (read before stop()).
    std::string log() const;

    // The first reader's state word as the running daemon gives it now (SCARD_STATE_...; 0 when it cannot
    // be asked), and a bounded wait until it shows `flag` (e.g. SCARD_STATE_EMPTY after a card was pulled).
    static unsigned long readerWord();
    static bool readerShows(unsigned long flag, int timeoutMs = 10000);

private:
    pid_t pid_ = -1;
    bool runMounted_ = false;
};

// Polls `condition` every few milliseconds until it holds (true) or `timeoutMs` has passed (false).
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 10000);

} // namespace testsupport

#include <chrono>
#include <thread>

template <typename Condition>
bool testsupport::waitFor(Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
