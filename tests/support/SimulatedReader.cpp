/*
 * Keeps the simulated reader's whole state under one mutex, with one condition variable woken by
 * every change a blocked call could be waiting for: an insert or removal, a new status result, a
 * connect or disconnect, a gate entered or released. Status waits compare the caller's word with
 * wordLocked(); Connect hands out the one handle that Transmit and Disconnect check against; an
 * armed gate parks a Transmit thread until release(). Notifications are sent after the lock is
 * dropped, so woken threads do not block on the mutex at once.
 */
#include "tests/support/SimulatedReader.h"

#include <chrono>
#include <cstring>

namespace testsupport {

// Counting the event makes the word change even when one card replaces another (PRESENT stays
// set). Clearing the handle makes any earlier handle answer SCARD_W_REMOVED_CARD in Transmit.
void SimulatedReader::insert(VirtualCardChip* chip)
{
    {
        std::lock_guard lock(mutex_);
        chip_ = chip;
        ++events_;
        handle_ = 0;
    }
    changed_.notify_all();
}

void SimulatedReader::remove()
{
    {
        std::lock_guard lock(mutex_);
        chip_ = nullptr;
        ++events_;
        handle_ = 0;
    }
    changed_.notify_all();
}

void SimulatedReader::setEstablishResult(LONG rv)
{
    std::lock_guard lock(mutex_);
    establish_ = rv;
}

void SimulatedReader::setListResult(LONG rv)
{
    std::lock_guard lock(mutex_);
    list_ = rv;
}

// Notifies because status waiters treat a failing result as a change and return it at once; the
// establish and list results need no wake-up, since no call blocks on them.
void SimulatedReader::setStatusResult(LONG rv)
{
    {
        std::lock_guard lock(mutex_);
        status_ = rv;
    }
    changed_.notify_all();
}

void SimulatedReader::failNextConnect(LONG rv)
{
    std::lock_guard lock(mutex_);
    nextConnect_ = rv;
}

// gateIns_ is an int so that -1 matches no instruction byte; arming closes the gate and forgets an
// earlier entry.
void SimulatedReader::armGate(std::uint8_t ins)
{
    std::lock_guard lock(mutex_);
    gateIns_ = ins;
    gateEntered_ = false;
    gateOpen_ = false;
}

bool SimulatedReader::waitGateEntered(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return gateEntered_; });
}

// Disarms the gate as well, so later transmits of that instruction pass straight through until
// armGate runs again.
void SimulatedReader::release()
{
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = true;
        gateIns_ = -1;
    }
    changed_.notify_all();
}

DWORD SimulatedReader::word() const
{
    std::lock_guard lock(mutex_);
    return wordLocked();
}

// Example: a card inserted once and connected gives PRESENT | EXCLUSIVE | INUSE | (1 << 16). Only
// the low 16 bits of the event count are kept, so the count wraps after 65535 events.
DWORD SimulatedReader::wordLocked() const
{
    DWORD w = chip_ ? SCARD_STATE_PRESENT : SCARD_STATE_EMPTY;
    if (chip_ && handle_ != 0)
        w |= SCARD_STATE_EXCLUSIVE | SCARD_STATE_INUSE;
    return w | (DWORD(events_ & 0xFFFF) << 16);
}

// Any other name answers -1.
int SimulatedReader::calls(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    if (name == "Establish")
        return establishCalls_;
    if (name == "List")
        return listCalls_;
    if (name == "Wait")
        return waitCalls_;
    if (name == "Connect")
        return connectCalls_;
    if (name == "Transmit")
        return transmitCalls_;
    return -1;
}

LONG SimulatedReader::EstablishContext(DWORD, SCARDCONTEXT* context)
{
    std::lock_guard lock(mutex_);
    ++establishCalls_;
    *context = establish_ == SCARD_S_SUCCESS ? 11 : 0;
    return establish_;
}

LONG SimulatedReader::ReleaseContext(SCARDCONTEXT)
{
    return SCARD_S_SUCCESS;
}

LONG SimulatedReader::ListReaders(SCARDCONTEXT, std::string* readers)
{
    std::lock_guard lock(mutex_);
    ++listCalls_;
    readers->clear();
    if (list_ == SCARD_S_SUCCESS)
        *readers = std::string(kReaderName) + std::string(2, '\0');
    return list_;
}

LONG SimulatedReader::GetStatusChange(SCARDCONTEXT, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count)
{
    std::unique_lock lock(mutex_);
    ++waitCalls_;
    if (status_ != SCARD_S_SUCCESS)
        return status_;
    SCARD_READERSTATE& s = states[0];
    // The CHANGED bit is stripped so that a caller passing back the dwEventState it was given
    // compares equal to the unchanged word.
    const DWORD current = s.dwCurrentState & ~DWORD(SCARD_STATE_CHANGED);
    const auto differs = [&] { return status_ != SCARD_S_SUCCESS || wordLocked() != current; };
    // A zero time-out never waits; the predicate wait also absorbs spurious wake-ups. Example: the
    // caller holds the word with PRESENT and one event; remove() sets EMPTY and two events, so the
    // wait ends and the new word returns with CHANGED.
    if (!differs() && timeoutMs > 0)
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), differs);
    if (status_ != SCARD_S_SUCCESS)
        return status_;
    const DWORD now = wordLocked();
    if (now == current) {
        s.dwEventState = now;
        return SCARD_E_TIMEOUT;
    }
    s.dwEventState = now | SCARD_STATE_CHANGED;
    (void)count;
    return SCARD_S_SUCCESS;
}

LONG SimulatedReader::Connect(SCARDCONTEXT, const char*, DWORD, DWORD, SCARDHANDLE* card, DWORD* activeProtocol)
{
    {
        std::lock_guard lock(mutex_);
        ++connectCalls_;
        // Checks run in order: no card, a handle already held (only one exclusive client), then
        // the one-shot failure, which is consumed so the following connect succeeds.
        if (!chip_) {
            *card = 0;
            return SCARD_W_REMOVED_CARD;
        }
        if (handle_ != 0) {
            *card = 0;
            return SCARD_E_SHARING_VIOLATION;
        }
        if (nextConnect_ != SCARD_S_SUCCESS) {
            *card = 0;
            const LONG rv = nextConnect_;
            nextConnect_ = SCARD_S_SUCCESS;
            return rv;
        }
        // Handles count up from 501; the notify wakes status waiters because the word gains
        // EXCLUSIVE and INUSE.
        handle_ = *card = ++nextHandle_;
        *activeProtocol = SCARD_PROTOCOL_T0;
    }
    changed_.notify_all();
    return SCARD_S_SUCCESS;
}

LONG SimulatedReader::Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST*, const BYTE* send, DWORD sendLength,
                               BYTE* receive, DWORD* receiveLength)
{
    std::unique_lock lock(mutex_);
    ++transmitCalls_;
    // send[1] is the instruction byte of the command. The gate is tested before the handle, so
    // even a transmit with a stale handle waits; while it waits the mutex is free, and a card
    // removed meanwhile makes it answer SCARD_W_REMOVED_CARD once released.
    if (sendLength >= 2 && int(send[1]) == gateIns_ && !gateOpen_) {
        gateEntered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return gateOpen_; });
    }
    if (card == 0 || card != handle_ || !chip_)
        return SCARD_W_REMOVED_CARD;
    const VirtualCardChip::Answer answer = chip_->process(Bytes(send, send + sendLength));
    // *receiveLength comes in as the buffer size; when the answer does not fit, the buffer and the
    // length stay untouched.
    if (answer.bytes.size() > *receiveLength)
        return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(receive, answer.bytes.data(), answer.bytes.size());
    *receiveLength = DWORD(answer.bytes.size());
    return SCARD_S_SUCCESS;
}

LONG SimulatedReader::Disconnect(SCARDHANDLE card, DWORD)
{
    {
        std::lock_guard lock(mutex_);
        // A stale or unknown handle is ignored and still answers success; clearing the held handle
        // drops EXCLUSIVE and INUSE from the word, hence the notify.
        if (card == handle_)
            handle_ = 0;
    }
    changed_.notify_all();
    return SCARD_S_SUCCESS;
}

} // namespace testsupport
