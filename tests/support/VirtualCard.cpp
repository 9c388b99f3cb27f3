/*
 * Emulates a memory card on the far side of a TCP link to a card reader driver.
 * VirtualCard::insert connects to the loopback port and starts a thread running serve, which reads
 * length-prefixed messages, handles one-byte control messages itself and hands every longer
 * message to the chip. VirtualCardChip::process logs the command, builds the normal answer, then
 * lets the first queued fault with the same instruction change or cut it short. A write reaches
 * memory only when the final answer still ends in a 0x90 status byte. Each class guards the state
 * shared by the serving thread and the test thread with its own mutex, and the destructor calls
 * remove so the thread is joined.
 */
#include "tests/support/VirtualCard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {

namespace {

const Bytes kOk = {0x90, 0x00};
const Bytes kWrongLength = {0x67, 0x00};
const Bytes kNotFound = {0x6A, 0x82};
const Bytes kUnknownInstruction = {0x6D, 0x00};

// Acknowledges what has arrived at once. The reader driver sends a message's length and its body as two
// writes; with Nagle's rule on its side the body waits for the acknowledgement of the length, which a
// receiver that delays its acknowledgements (Linux: up to 40 ms) holds back, so every command would take a
// delayed-acknowledgement time. The kernel drops the quick mode again on its own, so it is set after every
// receive.
void acknowledgeAtOnce(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

// Returns true only after exactly `length` bytes have arrived, retrying after a signal interrupts
// recv. It returns false on an error or when the peer closes early (recv returns 0). Quick
// acknowledgement is set again after every chunk.
bool readAll(int fd, std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::recv(fd, data, length, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        acknowledgeAtOnce(fd);
        data += n;
        length -= std::size_t(n);
    }
    return true;
}

// Frames the body as a two-byte big-endian length followed by the body, so a 66-byte read answer
// goes out as 00 42 and then its 66 bytes. With MSG_NOSIGNAL, a peer that has gone turns into a
// failed send rather than SIGPIPE.
bool sendMessage(int fd, const Bytes& body)
{
    Bytes frame;
    frame.push_back(std::uint8_t(body.size() >> 8));
    frame.push_back(std::uint8_t(body.size() & 0xFF));
    frame.insert(frame.end(), body.begin(), body.end());
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

} // namespace

VirtualCardChip::VirtualCardChip(Bytes memory) : memory_(std::move(memory))
{
    // Pads a short image with zeros, or cuts a long one, to exactly kSize bytes.
    memory_.resize(kSize, 0);
}

VirtualCardChip::Answer VirtualCardChip::process(const Bytes& apdu)
{
    std::lock_guard lock(mutex_);
    log_.push_back(apdu);
    Answer answer;
    // A command shorter than two bytes gets instruction 0 and so the unknown-instruction answer.
    // Byte 2 is a block number of 64-byte blocks, so block 3 starts at offset 192.
    const std::uint8_t ins = apdu.size() >= 2 ? apdu[1] : 0;
    const int block = apdu.size() >= 3 ? apdu[2] : 0;
    switch (ins) {
    case kSelect:
        answer.bytes = kOk;
        break;
    case kRead:
        // A read answers the block's 64 bytes followed by 90 00, 66 bytes in all.
        answer.bytes.assign(memory_.begin() + block * 64, memory_.begin() + block * 64 + 64);
        answer.bytes.insert(answer.bytes.end(), kOk.begin(), kOk.end());
        break;
    case kWrite: {
        const std::size_t length = apdu.size() >= 5 ? apdu[4] : 0;
        // A write needs the 5-byte header, whose byte 4 gives the data length (at most 64),
        // followed by exactly that many bytes: writing 16 bytes takes 21. Nothing is stored yet,
        // so a fault can still stop the write.
        if (apdu.size() < 5 || length > 64 || apdu.size() != 5 + length) {
            answer.bytes = kWrongLength;
            break;
        }
        answer.bytes = kOk;
        break;
    }
    default:
        answer.bytes = kUnknownInstruction;
        break;
    }

    // Only the first fault whose instruction matches is looked at. While it has skips left, one is
    // used up and the command passes unchanged; otherwise the fault is removed, so it strikes
    // once.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->ins != ins)
            continue;
        if (it->skip > 0) {
            --it->skip;
            break;
        }
        const CardFault fault = *it;
        faults_.erase(it);
        switch (fault.action) {
        case CardFault::CloseBeforeAnswer:
            answer.closeBefore = true;
            return answer;   // nothing stored: the card left before it could
        case CardFault::CloseAfterAnswer:
            answer.closeAfter = true;
            break;
        // Returning here skips the store below, so a refused write leaves memory unchanged.
        case CardFault::Refuse:
            answer.bytes = kNotFound;
            return answer;
        case CardFault::AnswerTooLong:
            // The 8 extra bytes move the status word off the end, so a write hit by this fault is
            // answered but fails the store check below.
            answer.bytes.insert(answer.bytes.end(), 8, 0xEE);
            break;
        }
        break;
    }
    // CloseAfterAnswer keeps the ok status, so that write is stored before the link closes.
    if (ins == kWrite && answer.bytes.size() >= 2 && answer.bytes[answer.bytes.size() - 2] == 0x90) {
        const std::size_t length = apdu[4];
        std::copy(apdu.begin() + 5, apdu.begin() + 5 + std::ptrdiff_t(length), memory_.begin() + block * 64);
    }
    return answer;
}

Bytes VirtualCardChip::memory() const
{
    std::lock_guard lock(mutex_);
    return memory_;
}

void VirtualCardChip::setMemory(Bytes memory)
{
    std::lock_guard lock(mutex_);
    memory_ = std::move(memory);
    memory_.resize(kSize, 0);
}

std::vector<Bytes> VirtualCardChip::log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

void VirtualCardChip::clearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::size_t VirtualCardChip::commandCount(std::uint8_t ins) const
{
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(log_.begin(), log_.end(), [&](const Bytes& a) { return a.size() >= 2 && a[1] == ins; }));
}

std::vector<int> VirtualCardChip::blocks(std::uint8_t ins) const
{
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const Bytes& a : log_)
        if (a.size() >= 3 && a[1] == ins)
            out.push_back(a[2]);
    return out;
}

void VirtualCardChip::addFault(const CardFault& fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void VirtualCardChip::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

VirtualCard::VirtualCard(Bytes memory, std::uint16_t port) : chip_(std::move(memory)), port_(port) {}

VirtualCard::~VirtualCard()
{
    remove();
}

bool VirtualCard::insert(std::chrono::milliseconds timeout)
{
    // Drops any earlier link first, so only one serving thread exists at a time.
    remove();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // The driver writes length and body apart; answer without delay either way.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            acknowledgeAtOnce(fd);
            {
                std::lock_guard lock(mutex_);
                // The descriptor is published under the lock before the thread starts, so remove
                // on the test thread can always reach it.
                fd_ = fd;
                linked_ = true;
            }
            thread_ = std::thread([this, fd] { serve(fd); });
            return true;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The driver opens its port when pcscd loads the reader: try again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void VirtualCard::remove()
{
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = fd_;
    }
    // shutdown, not close, ends the serving thread's blocked recv with end of stream so serve
    // leaves its loop. The descriptor is closed only after the join, so the thread never uses a
    // number the system may already have handed out again.
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    linked_ = false;
}

bool VirtualCard::linked() const
{
    std::lock_guard lock(mutex_);
    return linked_;
}

bool VirtualCard::waitUnlinked(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // True when the link went down within the timeout. The predicate returns at once if it is
    // already down and guards against spurious wakeups.
    return cv_.wait_for(lock, timeout, [this] { return !linked_; });
}

void VirtualCard::serve(int fd)
{
    for (;;) {
        std::uint8_t header[2];
        if (!readAll(fd, header, 2))
            break;
        Bytes message(std::size_t(header[0] << 8 | header[1]));
        if (!readAll(fd, message.data(), message.size()))
            break;
        // Of the one-byte control messages, only 0x04 gets a reply: the ATR.
        if (message.size() == 1) {
            if (message[0] == 0x04 && !sendMessage(fd, kAtr))
                break;
            continue;   // power off, power on, reset: no answer
        }
        const VirtualCardChip::Answer answer = chip_.process(message);
        // Leaves without sending anything, so the driver sees the card vanish mid-command.
        if (answer.closeBefore)
            break;
        if (!sendMessage(fd, answer.bytes) || answer.closeAfter)
            break;
    }
    ::shutdown(fd, SHUT_RDWR);
    // serve only shuts the socket down and leaves closing it to remove. The notify wakes
    // waitUnlinked.
    std::lock_guard lock(mutex_);
    linked_ = false;
    cv_.notify_all();
}

} // namespace testsupport
