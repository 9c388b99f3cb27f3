#pragma once
// A memory card for tests. VirtualCardChip answers SELECT, READ BLOCK and WRITE BLOCK over 16384 bytes,
// logs every command and can fail on purpose; VirtualCard plugs a chip into the vsmartcard reader driver
// (vpcd) of a pcscd over TCP: 2-byte big-endian length, then the message; one-byte messages are control
// (0x00 power off, 0x01 power on, 0x02 reset, 0x04 ATR), longer ones are commands. Its ATR offers T=0.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

struct CardFault {
    enum Action {
        CloseBeforeAnswer,   // the card leaves during the command: no answer
        CloseAfterAnswer,    // the card answers, then leaves
        Refuse,              // status words only (6A 82): a read gets no data
        AnswerTooLong,       // the normal answer plus 8 bytes
    };
    Action action = CloseBeforeAnswer;
    std::uint8_t ins = 0xD2;   // instruction byte the fault waits for
    int skip = 0;              // matching commands that pass before the fault strikes
};

class VirtualCardChip {
public:
    static constexpr int kSize = 16384;
    static constexpr std::uint8_t kSelect = 0xA4, kRead = 0xB2, kWrite = 0xD2;

    explicit VirtualCardChip(Bytes memory = Bytes(kSize, 0));

    struct Answer {
        Bytes bytes;
        bool closeBefore = false;
        bool closeAfter = false;
    };
    // Logs the command and answers it (a one-shot fault applies when it matches).
    Answer process(const Bytes& apdu);

    Bytes memory() const;
    void setMemory(Bytes memory);
    std::vector<Bytes> log() const;
    void clearLog();
    std::size_t commandCount(std::uint8_t ins) const;   // logged commands with this instruction
    // Block numbers of the logged commands with this instruction, in order.
    std::vector<int> blocks(std::uint8_t ins) const;
    void addFault(const CardFault& fault);
    void clearFaults();   // drops the faults that have not struck

private:
    mutable std::mutex mutex_;
    Bytes memory_;
    std::vector<Bytes> log_;
    std::vector<CardFault> faults_;
};

class VirtualCard {
public:
    static constexpr std::uint16_t kDefaultPort = 35963;
    static inline const Bytes kAtr = {0x3B, 0x00};   // direct convention, protocol T=0, no historical bytes

    explicit VirtualCard(Bytes memory = Bytes(VirtualCardChip::kSize, 0), std::uint16_t port = kDefaultPort);
    ~VirtualCard();
    VirtualCard(const VirtualCard&) = delete;
    VirtualCard& operator=(const VirtualCard&) = delete;

    VirtualCardChip& chip() { return chip_; }

    // Inserts the card: connects to the reader driver on 127.0.0.1 (retrying until it listens, at most
    // `timeout`) and serves it on a thread. False when the driver never accepted.
    bool insert(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Takes the card out (closes the link) and joins the thread; harmless when not inserted.
    void remove();
    // True while the link is up (a fault that closes it ends it).
    bool linked() const;
    // Waits until the link is down (e.g. after a fault), at most `timeout`.
    bool waitUnlinked(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void serve(int fd);

    VirtualCardChip chip_;
    std::uint16_t port_;
    int fd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool linked_ = false;
};

} // namespace testsupport
