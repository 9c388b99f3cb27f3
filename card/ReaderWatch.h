#pragma once
// Sits between the card client and the PC/SC service and watches what the service says about the reader,
// so that the card thread can tell whether the card in the reader is still the card whose record it holds.
//
// PC/SC counts the card events of a reader (insertions and removals) in the upper 16 bits of the reader's
// event state. When the reader is seen holding a card at two looks and the count moved in between, the card
// was taken out and another (or the same) card put in: the client only sees "a card is present" and would
// reconnect to it as if nothing had happened.
// Card thread only.
#include "port/Pcsc.h"

#include <string>

class ReaderWatch final : public port::Pcsc {
public:
    explicit ReaderWatch(port::Pcsc& service) : m_service(service) {}

    struct Events {
        bool removed = false;   // the reader was seen empty
        bool swapped = false;   // a card was removed and a card inserted between two looks
    };
    // What the status changes since the last call showed; clears them.
    Events TakeEvents();

    // The reader's state word as the client last saw it (0 before the first look on this context).
    DWORD Known() const { return m_known; }

    // Asks the service now (no wait) whether the reader still holds the card that the client saw with
    // `seen` (a word from Known()): present, and no card event since. False when the service cannot tell.
    bool StillHolds(DWORD seen);

    static unsigned EventCount(DWORD word) { return unsigned(word >> 16) & 0xFFFFu; }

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
    port::Pcsc& m_service;
    SCARDCONTEXT m_context = 0;
    std::string m_reader;
    DWORD m_known = 0;
    Events m_events;
};
