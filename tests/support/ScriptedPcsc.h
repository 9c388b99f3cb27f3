#pragma once
// A PC/SC service for unit tests: results are scripted, every call is logged, and an optional
// VirtualCardChip answers the transmits of a connected card. A chip fault that closes the link behaves as
// pcsc-lite does with a card pulled mid-command: the command answers success with 0 bytes, and later
// commands on that handle answer SCARD_W_REMOVED_CARD.
#include "port/Pcsc.h"
#include "tests/support/VirtualCard.h"

#include <deque>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedPcsc final : public port::Pcsc {
public:
    struct StatusEvent {
        LONG result = SCARD_S_SUCCESS;
        DWORD eventState = 0;
    };

    LONG establishResult = SCARD_S_SUCCESS;
    LONG listResult = SCARD_S_SUCCESS;
    std::string readers = std::string("Reader A\0Reader B\0\0", 19);
    std::deque<StatusEvent> statusEvents;   // an empty queue answers SCARD_E_TIMEOUT
    std::deque<LONG> connectResults;        // an empty queue answers success
    VirtualCardChip* chip = nullptr;

    std::vector<std::string> calls;         // "Establish", "List", "Wait", "Connect", "Transmit", "Disconnect", "Release"
    std::vector<DWORD> currentStates;       // dwCurrentState of every wait
    std::vector<DWORD> connectModes;        // share mode, then protocols, of every connect
    std::vector<SCARDHANDLE> disconnected;

    std::size_t count(const std::string& call) const;

    LONG EstablishContext(DWORD scope, SCARDCONTEXT* context) override;
    LONG ReleaseContext(SCARDCONTEXT context) override;
    LONG ListReaders(SCARDCONTEXT context, std::string* list) override;
    LONG GetStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count) override;
    LONG Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols, SCARDHANDLE* card,
                 DWORD* activeProtocol) override;
    LONG Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, const BYTE* send, DWORD sendLength,
                  BYTE* receive, DWORD* receiveLength) override;
    LONG Disconnect(SCARDHANDLE card, DWORD disposition) override;

private:
    SCARDHANDLE nextHandle_ = 100;
    SCARDHANDLE liveHandle_ = 0;
    bool cardGone_ = false;
};

} // namespace testsupport
