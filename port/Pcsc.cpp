/*
 * Adapts the pcsc-lite library to the Pcsc interface and adjusts two of its answers:
 * adaptConnectResult reports the no-card code as the removed-card code, and adaptStatusChange sets
 * the changed flag itself. PcscLite forwards each call to the SCard functions through these
 * adapters, and pcscLite() hands out one shared instance. describeCardService uses any Pcsc to
 * build a one-line status text.
 */
#include "port/Pcsc.h"

namespace port {

LONG adaptConnectResult(LONG result)
{
    // A connect with no card in the reader reports the removed-card code instead.
    return result == SCARD_E_NO_SMARTCARD ? SCARD_W_REMOVED_CARD : result;
}

LONG adaptStatusChange(LONG result, SCARD_READERSTATE* states, DWORD count)
{
    // Other errors pass through untouched; only success and timeout get the flag check.
    if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT)
        return result;
    bool changed = false;
    for (DWORD i = 0; i < count; ++i) {
        SCARD_READERSTATE& s = states[i];
        // A reader whose event state differs from the caller's current state, ignoring the changed
        // bit, gets SCARD_STATE_CHANGED set, so callers can rely on that bit alone.
        if ((s.dwEventState & ~DWORD(SCARD_STATE_CHANGED)) != (s.dwCurrentState & ~DWORD(SCARD_STATE_CHANGED)))
            s.dwEventState |= SCARD_STATE_CHANGED;
        if (s.dwEventState & SCARD_STATE_CHANGED)
            changed = true;
    }
    // Any changed reader turns a timeout into success.
    return changed ? SCARD_S_SUCCESS : result;
}

std::string describeCardService(Pcsc& service)
{
    SCARDCONTEXT context = 0;
    // A short-lived context just for listing readers; it is released before the answer is built.
    if (service.EstablishContext(SCARD_SCOPE_USER, &context) != SCARD_S_SUCCESS)
        return "Kelvo: no PC/SC service (pcscd) answers; the card reader stays unavailable until one runs";
    std::string readers;
    const LONG rv = service.ListReaders(context, &readers);
    service.ReleaseContext(context);
    // The reader list is a run of NUL-terminated names, so c_str() stops after the first; a failed
    // listing counts as no reader.
    const std::string first = rv == SCARD_S_SUCCESS ? std::string(readers.c_str()) : std::string();
    if (first.empty())
        return "Kelvo: card reader through the PC/SC service (pcsc-lite); no reader is connected yet";
    return "Kelvo: card reader \"" + first + "\" through the PC/SC service (pcsc-lite)";
}

namespace {

class PcscLite final : public Pcsc {
public:
    LONG EstablishContext(DWORD scope, SCARDCONTEXT* context) override
    {
        return SCardEstablishContext(scope, nullptr, nullptr, context);
    }
    LONG ReleaseContext(SCARDCONTEXT context) override { return SCardReleaseContext(context); }
    LONG ListReaders(SCARDCONTEXT context, std::string* readers) override
    {
        readers->clear();
        char* list = nullptr;
        // SCARD_AUTOALLOCATE makes the library allocate the list and store its pointer in list,
        // which SCardFreeMemory frees below. The NULs counted in length are kept in readers.
        DWORD length = SCARD_AUTOALLOCATE;
        const LONG rv = SCardListReaders(context, nullptr, reinterpret_cast<char*>(&list), &length);
        if (rv != SCARD_S_SUCCESS)
            return rv;
        if (list && length > 0)
            readers->assign(list, length);
        SCardFreeMemory(context, list);
        return rv;
    }
    LONG GetStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count) override
    {
        return adaptStatusChange(SCardGetStatusChange(context, timeoutMs, states, count), states, count);
    }
    LONG Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols, SCARDHANDLE* card,
                 DWORD* activeProtocol) override
    {
        return adaptConnectResult(SCardConnect(context, reader, shareMode, protocols, card, activeProtocol));
    }
    LONG Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, const BYTE* send, DWORD sendLength,
                  BYTE* receive, DWORD* receiveLength) override
    {
        // No receive PCI is requested.
        return SCardTransmit(card, sendPci, send, sendLength, nullptr, receive, receiveLength);
    }
    LONG Disconnect(SCARDHANDLE card, DWORD disposition) override { return SCardDisconnect(card, disposition); }
};

} // namespace

Pcsc& pcscLite()
{
    // One instance for the process, built on first use.
    static PcscLite service;
    return service;
}

} // namespace port
