/*
 * Each call appends its name to calls, then answers from the scripted fields. Connect hands out
 * rising handles and keeps only the newest live; Transmit accepts only that handle and passes the
 * command to the chip. The card counts as gone after a status event showing it empty or a chip
 * answer that closes the link, until the next successful Connect.
 */
#include "tests/support/ScriptedPcsc.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

std::size_t ScriptedPcsc::count(const std::string& call) const
{
    return std::size_t(std::count(calls.begin(), calls.end(), call));
}

LONG ScriptedPcsc::EstablishContext(DWORD, SCARDCONTEXT* context)
{
    calls.push_back("Establish");
    *context = establishResult == SCARD_S_SUCCESS ? 7 : 0;
    return establishResult;
}

LONG ScriptedPcsc::ReleaseContext(SCARDCONTEXT)
{
    calls.push_back("Release");
    return SCARD_S_SUCCESS;
}

LONG ScriptedPcsc::ListReaders(SCARDCONTEXT, std::string* list)
{
    calls.push_back("List");
    list->clear();
    if (listResult == SCARD_S_SUCCESS)
        *list = readers;
    return listResult;
}

LONG ScriptedPcsc::GetStatusChange(SCARDCONTEXT, DWORD, SCARD_READERSTATE* states, DWORD)
{
    calls.push_back("Wait");
    // Logged before the queue is checked, so a timed-out wait is recorded too.
    currentStates.push_back(states[0].dwCurrentState);
    if (statusEvents.empty())
        return SCARD_E_TIMEOUT;
    const StatusEvent e = statusEvents.front();
    statusEvents.pop_front();
    states[0].dwEventState = e.eventState;
    if (e.eventState & SCARD_STATE_EMPTY)
        cardGone_ = true;
    return e.result;
}

LONG ScriptedPcsc::Connect(SCARDCONTEXT, const char*, DWORD shareMode, DWORD protocols, SCARDHANDLE* card,
                           DWORD* activeProtocol)
{
    calls.push_back("Connect");
    connectModes.push_back(shareMode);
    // Two entries per connect, so connect k's share mode sits at index 2k and its protocols at
    // 2k+1.
    connectModes.push_back(protocols);
    LONG rv = SCARD_S_SUCCESS;
    if (!connectResults.empty()) {
        rv = connectResults.front();
        connectResults.pop_front();
    }
    if (rv != SCARD_S_SUCCESS) {
        *card = 0;
        return rv;
    }
    *card = liveHandle_ = ++nextHandle_;
    *activeProtocol = SCARD_PROTOCOL_T0;
    cardGone_ = false;
    return rv;
}

LONG ScriptedPcsc::Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST*, const BYTE* send, DWORD sendLength,
                            BYTE* receive, DWORD* receiveLength)
{
    calls.push_back("Transmit");
    if (card == 0 || card != liveHandle_)
        return SCARD_E_INVALID_HANDLE;
    if (cardGone_ || !chip)
        return SCARD_W_REMOVED_CARD;
    const VirtualCardChip::Answer answer = chip->process(Bytes(send, send + sendLength));
    if (answer.closeBefore) {
        cardGone_ = true;
        *receiveLength = 0;
        return SCARD_S_SUCCESS;
    }
    if (answer.closeAfter)
        cardGone_ = true;
    // Like a real short buffer, the needed length is written back and nothing copied, though the
    // chip has already processed the command.
    if (answer.bytes.size() > *receiveLength) {
        *receiveLength = DWORD(answer.bytes.size());
        return SCARD_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(receive, answer.bytes.data(), answer.bytes.size());
    *receiveLength = DWORD(answer.bytes.size());
    return SCARD_S_SUCCESS;
}

LONG ScriptedPcsc::Disconnect(SCARDHANDLE card, DWORD)
{
    calls.push_back("Disconnect");
    disconnected.push_back(card);
    // Disconnecting an older handle leaves the live one working.
    if (card == liveHandle_)
        liveHandle_ = 0;
    return SCARD_S_SUCCESS;
}

} // namespace testsupport
