#pragma once
// The PC/SC smart-card service behind a thin seam. Pcsc mirrors the SCard* calls that the card
// client makes, so that tests can script the service; pcscLite() is the real one (pcsc-lite).
// Return codes stay in LONG (64-bit with pcsc-lite), as the service hands them out.
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <string>

namespace port {

class Pcsc {
public:
    virtual ~Pcsc() = default;

    virtual LONG EstablishContext(DWORD scope, SCARDCONTEXT* context) = 0;
    virtual LONG ReleaseContext(SCARDCONTEXT context) = 0;
    // Reader names of all groups as one multi-string ("a\0b\0\0"); the real service allocates the list
    // and frees it again before this returns, so the caller owns nothing but the copy.
    virtual LONG ListReaders(SCARDCONTEXT context, std::string* readers) = 0;
    virtual LONG GetStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count) = 0;
    virtual LONG Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols,
                         SCARDHANDLE* card, DWORD* activeProtocol) = 0;
    virtual LONG Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, const BYTE* send, DWORD sendLength,
                          BYTE* receive, DWORD* receiveLength) = 0;
    virtual LONG Disconnect(SCARDHANDLE card, DWORD disposition) = 0;
};

// The process-wide pcsc-lite service. Two answers of pcsc-lite are brought in line with what the card
// client expects of a PC/SC service (see adaptConnectResult and adaptStatusChange).
Pcsc& pcscLite();

// One console line on the card service the program uses: the PC/SC service with its first reader, the
// service without a reader yet, or no service at all (the card reader then reports its missing driver).
// Opens and releases a context of its own.
std::string describeCardService(Pcsc& service);

// Connecting to an empty reader: pcsc-lite answers SCARD_E_NO_SMARTCARD where the client expects the
// card-removed answer SCARD_W_REMOVED_CARD. Every other result passes unchanged.
LONG adaptConnectResult(LONG result);

// pcsc-lite does not flag every change of the reader's state word: after the client's own exclusive
// connect the word gains SCARD_STATE_EXCLUSIVE, yet the wait ends with a time-out and no
// SCARD_STATE_CHANGED. A wait that succeeded or timed out with an event word (without the changed bit)
// other than the current word is therefore reported as a success with SCARD_STATE_CHANGED set.
// Other failures pass unchanged.
LONG adaptStatusChange(LONG result, SCARD_READERSTATE* states, DWORD count);

} // namespace port
