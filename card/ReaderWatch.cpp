#include "card/ReaderWatch.h"

namespace {

constexpr DWORD kChanged = SCARD_STATE_CHANGED;

} // namespace

ReaderWatch::Events ReaderWatch::TakeEvents()
{
    const Events events = m_events;
    m_events = Events{};
    return events;
}

bool ReaderWatch::StillHolds(DWORD seen)
{
    if (m_context == 0 || m_reader.empty() || !(seen & SCARD_STATE_PRESENT) || (seen & SCARD_STATE_EMPTY))
        return false;
    SCARD_READERSTATE state{};
    state.szReader = m_reader.c_str();
    state.dwCurrentState = m_known;
    const LONG rv = m_service.GetStatusChange(m_context, 0, &state, 1);
    DWORD now = m_known;
    if (rv == SCARD_S_SUCCESS) {
        if (state.dwEventState & kChanged)
            now = state.dwEventState & ~kChanged;
    } else if (rv != SCARD_E_TIMEOUT) {
        return false;
    }
    return (now & SCARD_STATE_PRESENT) && !(now & SCARD_STATE_EMPTY) && EventCount(now) == EventCount(seen);
}

LONG ReaderWatch::EstablishContext(DWORD scope, SCARDCONTEXT* context)
{
    const LONG rv = m_service.EstablishContext(scope, context);
    m_context = rv == SCARD_S_SUCCESS ? *context : 0;
    m_reader.clear();
    m_known = 0;
    return rv;
}

LONG ReaderWatch::ReleaseContext(SCARDCONTEXT context)
{
    if (context == m_context) {
        m_context = 0;
        m_known = 0;
    }
    return m_service.ReleaseContext(context);
}

LONG ReaderWatch::ListReaders(SCARDCONTEXT context, std::string* readers)
{
    return m_service.ListReaders(context, readers);
}

LONG ReaderWatch::GetStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count)
{
    const LONG rv = m_service.GetStatusChange(context, timeoutMs, states, count);
    if (rv != SCARD_S_SUCCESS || count < 1 || !(states[0].dwEventState & kChanged))
        return rv;
    const SCARD_READERSTATE& s = states[0];
    const DWORD before = s.dwCurrentState & ~kChanged;
    const DWORD after = s.dwEventState & ~kChanged;
    if (s.szReader)
        m_reader = s.szReader;
    if (after & SCARD_STATE_EMPTY) {
        m_events.removed = true;
    } else if ((after & SCARD_STATE_PRESENT) && before != SCARD_STATE_UNAWARE && !(before & SCARD_STATE_EMPTY)) {
        // Seen present before and after: any card event in between was a removal and a new insertion.
        if (EventCount(after) != EventCount(before)) {
            m_events.swapped = true;
            // The "in use exclusively" bits still belong to the client's handle on the old card, which it
            // drops before connecting to the new one: the client sees the new card as a fresh insertion,
            // so that it notices its own exclusive connection as the next change, as it does then.
            states[0].dwEventState &= ~DWORD(SCARD_STATE_EXCLUSIVE | SCARD_STATE_INUSE);
        }
    }
    m_known = s.dwEventState & ~kChanged;
    return rv;
}

LONG ReaderWatch::Connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols,
                          SCARDHANDLE* card, DWORD* activeProtocol)
{
    return m_service.Connect(context, reader, shareMode, protocols, card, activeProtocol);
}

LONG ReaderWatch::Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, const BYTE* send, DWORD sendLength,
                           BYTE* receive, DWORD* receiveLength)
{
    return m_service.Transmit(card, sendPci, send, sendLength, receive, receiveLength);
}

LONG ReaderWatch::Disconnect(SCARDHANDLE card, DWORD disposition)
{
    return m_service.Disconnect(card, disposition);
}
