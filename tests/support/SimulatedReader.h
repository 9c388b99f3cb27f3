#pragma once
// A PC/SC service with one reader for threaded tests of the card thread: thread-safe, and shaped after
// pcsc-lite where the card client notices it. The reader's state word carries PRESENT or EMPTY, the
// EXCLUSIVE and INUSE bits while a client holds the card exclusively, and the count of card events in its
// upper 16 bits (insert and remove each count one). A status wait answers at once when the word differs
// from the caller's current word, else it waits (for real) until the word changes or the time-out passes.
// Transmits go to the inserted VirtualCardChip; a removal invalidates the card handle.
// Failure knobs answer every later call of that kind; a gate holds transmits of one instruction.
#include "port/Pcsc.h"
#include "tests/support/VirtualCard.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace testsupport {

class SimulatedReader final : public port::Pcsc {
public:
    static constexpr const char* kReaderName = "Simulated Reader 0";

    // Puts a card into the reader (the chip is borrowed) / takes it out.
    void insert(VirtualCardChip* chip);
    void remove();
    void setEstablishResult(LONG rv);
    void setListResult(LONG rv);
    void setStatusResult(LONG rv);   // SCARD_S_SUCCESS: normal status waits
    // The next connect to a present card answers rv (a card that does not answer its reset, say).
    void failNextConnect(LONG rv);

    // The gate: transmits with instruction `ins` wait at the gate until release() (once armed).
    void armGate(std::uint8_t ins);
    bool waitGateEntered(int timeoutMs = 10000);
    void release();

    DWORD word() const;
    int calls(const std::string& name) const;   // "Establish", "List", "Wait", "Connect", "Transmit"

    LONG EstablishContext(DWORD scope, SCARDCONTEXT* context) override;
    LONG ReleaseContext(SCARDCONTEXT context) override;
    LONG ListReaders(SCARDCONTEXT context, std::string* readers) override;
    LONG GetStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count) override;
    LONG Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols, SCARDHANDLE* card,
                 DWORD* activeProtocol) override;
    LONG Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, const BYTE* send, DWORD sendLength,
                  BYTE* receive, DWORD* receiveLength) override;
    LONG Disconnect(SCARDHANDLE card, DWORD disposition) override;

private:
    DWORD wordLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    VirtualCardChip* chip_ = nullptr;
    unsigned events_ = 0;
    SCARDHANDLE handle_ = 0;
    SCARDHANDLE nextHandle_ = 500;
    LONG establish_ = SCARD_S_SUCCESS;
    LONG list_ = SCARD_S_SUCCESS;
    LONG status_ = SCARD_S_SUCCESS;
    LONG nextConnect_ = SCARD_S_SUCCESS;
    int gateIns_ = -1;
    bool gateEntered_ = false;
    bool gateOpen_ = true;
    int establishCalls_ = 0, listCalls_ = 0, waitCalls_ = 0, connectCalls_ = 0, transmitCalls_ = 0;
};

} // namespace testsupport
