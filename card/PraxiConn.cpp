#include "card/PraxiConn.h"

#include "port/Clock.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr BYTE kApduClass = 0x80;
constexpr BYTE kSelect[] = {kApduClass, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x01};
constexpr BYTE kReadBlock = 0xB2;
constexpr BYTE kWriteBlock = 0xD2;

} // namespace

PraxiConn::PraxiConn(Card* card)
    : PraxiConn(card, &CardImageData, &port::pcscLite(), &port::systemClock())
{
}

PraxiConn::PraxiConn(Card* card, CardImage* image, port::Pcsc* pcsc, port::Clock* clock)
    : m_card(card), m_image(image), m_pcsc(pcsc), m_clock(clock)
{
}

PraxiConn::~PraxiConn()
{
    DisconnectCard();
    if (m_context != 0) {
        m_pcsc->ReleaseContext(m_context);
        m_context = 0;
    }
    std::lock_guard lock(CardLock);
    m_readerName.clear();
    m_readerState.szReader = nullptr;
}

void PraxiConn::DisconnectCard()
{
    if (m_cardHandle != 0)
        m_pcsc->Disconnect(m_cardHandle, SCARD_LEAVE_CARD);
    m_cardHandle = 0;
}

void PraxiConn::ForgetCard()
{
    m_image->ClearReadFlags();
    m_listFromThisCard = false;
}

std::string PraxiConn::GetReaderName() const
{
    std::lock_guard lock(CardLock);
    return m_readerName;
}

bool PraxiConn::Reinit()
{
    {
        std::lock_guard lock(CardLock);
        m_card->Reset();
    }
    ForgetCard();
    DisconnectCard();
    if (m_context != 0)
        m_pcsc->ReleaseContext(m_context);
    m_context = 0;
    m_error = CE_NONE;

    SCARDCONTEXT context = 0;
    if (m_pcsc->EstablishContext(SCARD_SCOPE_USER, &context) != SCARD_S_SUCCESS) {
        m_state = CS_NOT_KNOWN;
        m_error = CE_NO_DRIVER;
        return false;
    }
    m_context = context;

    std::string readers;
    const LONG rv = m_pcsc->ListReaders(m_context, &readers);
    const std::string first = rv == SCARD_S_SUCCESS ? std::string(readers.c_str()) : std::string();
    if (rv == SCARD_E_NO_READERS_AVAILABLE || (rv == SCARD_S_SUCCESS && first.empty())) {
        m_state = CS_NOT_KNOWN;
        m_error = CE_NO_DEVICE;
        m_clock->sleepMs(kNoReaderSleepMs);
        return false;
    }
    if (rv != SCARD_S_SUCCESS) {
        m_state = CS_NOT_KNOWN;
        m_error = CE_NO_DRIVER;
        return false;
    }

    std::lock_guard lock(CardLock);
    m_readerName = first;
    m_readerState = SCARD_READERSTATE{};
    m_readerState.szReader = m_readerName.c_str();
    m_readerState.pvUserData = nullptr;
    m_readerState.dwCurrentState = SCARD_STATE_UNAWARE;
    m_readerState.dwEventState = 0;
    m_readerState.cbAtr = 0;
    return true;
}

bool PraxiConn::Poll()
{
    if (m_error == CE_NO_DEVICE || m_error == CE_NO_DRIVER) {
        m_state = CS_NOT_KNOWN;
        return false;
    }
    // Never initialised: there is no reader to wait on, as when the service is missing.
    const LONG rv = m_readerState.szReader == nullptr
                        ? SCARD_E_NO_SERVICE
                        : m_pcsc->GetStatusChange(m_context, kPollTimeoutMs, &m_readerState, 1);
    if (rv == SCARD_E_TIMEOUT)
        return true;
    if (rv != SCARD_S_SUCCESS) {
        m_state = CS_NOT_KNOWN;
        m_error = CE_NO_DRIVER;
        return false;
    }
    const DWORD event = m_readerState.dwEventState;
    if (!(event & SCARD_STATE_CHANGED))
        return true;
    m_readerState.dwCurrentState = event & ~DWORD(SCARD_STATE_CHANGED);

    if (event & SCARD_STATE_EMPTY) {
        DisconnectCard();
        ForgetCard();
        m_state = CS_NO_CARD;
        m_error = CE_NONE;
        return true;
    }
    if (!(event & SCARD_STATE_PRESENT))
        return true;

    DisconnectCard();
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    const LONG connected = m_pcsc->Connect(m_context, m_readerState.szReader, SCARD_SHARE_EXCLUSIVE,
                                           SCARD_PROTOCOL_T0, &handle, &protocol);
    if (connected == SCARD_W_REMOVED_CARD) {
        ForgetCard();
        m_state = CS_NO_CARD;
        m_error = CE_NONE;
        return true;
    }
    if (connected != SCARD_S_SUCCESS) {
        if (handle != 0)
            m_pcsc->Disconnect(handle, SCARD_LEAVE_CARD);
        ForgetCard();
        m_state = CS_CARD_NOT_RESPONDING;
        return true;
    }
    m_cardHandle = handle;
    m_state = CS_CARD_IN_READER;
    m_error = CE_NONE;
    BYTE answer[kSelectAnswerLength];
    if (!Transmit(kSelect, sizeof kSelect, answer, kSelectAnswerLength)) {
        m_error = CE_BAD_RESPONSE;
        return false;
    }
    return true;
}

bool PraxiConn::Transmit(const BYTE* send, DWORD sendLength, BYTE* answer, DWORD answerLength)
{
    if (m_cardHandle == 0)
        return false;
    DWORD received = answerLength;
    const LONG rv = m_pcsc->Transmit(m_cardHandle, SCARD_PCI_T0, send, sendLength, answer, &received);
    // A card pulled in the middle of a command can leave an empty answer behind a success.
    return rv == SCARD_S_SUCCESS && received >= answerLength;
}

int PraxiConn::ReadRange(std::uint16_t offset, std::uint16_t length)
{
    const int end = int(offset) + int(length);
    if (end > CardImage::kSize)
        return -1;
    const int first = offset / kBlockSize;
    const int last = end / kBlockSize;   // a range ending on a block boundary takes in the next block
    for (int n = first; n <= last && n < CardImage::kBlockCount; ++n) {
        if (m_image->ReadFlags[n])
            continue;
        const BYTE command[] = {kApduClass, kReadBlock, BYTE(n), 0x00, kReadLength};
        BYTE answer[kReadAnswerLength];
        if (!Transmit(command, sizeof command, answer, kReadAnswerLength))
            return -1;
        std::memcpy(m_image->Bytes.data() + n * kBlockSize, answer, kBlockSize);
        m_image->ReadFlags[n] = 1;
    }
    return 0;
}

bool PraxiConn::PlanRange(std::uint16_t offset, std::uint16_t length, std::vector<BlockWrite>* plan) const
{
    const int end = int(offset) + int(length);
    if (end > CardImage::kSize)
        return false;
    const int first = offset / kBlockSize;
    const int last = std::min(end / kBlockSize, CardImage::kBlockCount - 1);
    const int tail = end / kBlockSize > last ? kBlockSize : end % kBlockSize;
    // Only bytes read from this card go back to it; a block the image does not hold is never sent.
    for (int n = first; n <= last; ++n)
        if ((n < last || tail > 0) && !m_image->ReadFlags[n])
            return false;
    for (int n = first; n <= last; ++n)
        plan->push_back({n, n == last ? tail : kBlockSize});
    return true;
}

bool PraxiConn::SendBlock(const BlockWrite& write)
{
    BYTE command[5 + kBlockSize] = {kApduClass, kWriteBlock, BYTE(write.block), 0x00, BYTE(write.length)};
    std::memcpy(command + 5, m_image->Bytes.data() + write.block * kBlockSize, std::size_t(write.length));
    BYTE answer[kWriteAnswerLength];
    return Transmit(command, DWORD(5 + write.length), answer, kWriteAnswerLength);
}

int PraxiConn::WriteRange(std::uint16_t offset, std::uint16_t length)
{
    std::vector<BlockWrite> plan;
    if (!PlanRange(offset, length, &plan))
        return -1;
    for (const BlockWrite& write : plan)
        if (!SendBlock(write))
            return -1;
    return 0;
}

bool PraxiConn::ReadHeader()
{
    {
        std::lock_guard lock(CardLock);
        m_card->Reset();
    }
    ForgetCard();
    if (ReadRange(0, CardImage::kHeaderSize) != 0 || m_image->Bytes[CardImage::kNameOffset] == 0) {
        m_state = CS_READ_FAILED;
        return false;
    }
    {
        std::lock_guard lock(CardLock);
        m_card->CardType = m_image->CardType();
    }
    m_state = CS_HEADER_READ;
    return true;
}

bool PraxiConn::CopyHeader()
{
    // A header whose block could not be read leaves the record as the reset left it: the image may still
    // hold another card's bytes there.
    if (!m_image->ReadFlags[0])
        return true;
    std::lock_guard lock(CardLock);
    const std::uint8_t* bytes = m_image->Bytes.data();
    std::memcpy(m_card->Name.data(), bytes + CardImage::kNameOffset, Card::kNameLength);
    m_card->Name[Card::kNameLength] = 0;
    m_card->Code.fill(0);
    for (int i = 0; i < Card::kCodeLength && bytes[CardImage::kCodeOffset + i] != 0; ++i)
        m_card->Code[std::size_t(i)] = char(bytes[CardImage::kCodeOffset + i]);
    m_card->Height = bytes[CardImage::kHeightOffset];
    return true;
}

bool PraxiConn::ReadExercises()
{
    if (m_state != CS_HEADER_READ) {
        m_state = CS_READ_FAILED;
        return false;
    }
    std::lock_guard lock(CardLock);
    std::vector<Training> exercises;
    if (!ReadUsedRange() || !m_image->DecodeExercises(&exercises)) {
        m_state = CS_READ_FAILED;
        return false;
    }
    m_card->Exercises = std::move(exercises);
    m_listFromThisCard = true;
    m_state = CS_EXERCISES_READ;
    return true;
}

bool PraxiConn::ReadUsedRange()
{
    // The used length and the entry count are checked before anything further is read.
    if (!m_image->EntriesFit() || ReadRange(0, m_image->UsedLength()) != 0)
        return false;
    for (const CardImage::ByteRange& range : m_image->FieldsBeyondUsedLength())
        if (ReadRange(std::uint16_t(range.offset), std::uint16_t(range.length)) != 0)
            return false;
    return true;
}

bool PraxiConn::ReadSameCardAgain(const std::array<std::uint8_t, CardImage::kHeaderSize>& header)
{
    DisconnectCard();
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    const LONG connected = m_readerState.szReader == nullptr
                               ? SCARD_E_NO_SMARTCARD
                               : m_pcsc->Connect(m_context, m_readerState.szReader, SCARD_SHARE_EXCLUSIVE,
                                                 SCARD_PROTOCOL_T0, &handle, &protocol);
    if (connected != SCARD_S_SUCCESS) {
        if (handle != 0)
            m_pcsc->Disconnect(handle, SCARD_LEAVE_CARD);
        ForgetCard();
        return false;
    }
    m_cardHandle = handle;
    BYTE answer[kSelectAnswerLength];
    bool same = Transmit(kSelect, sizeof kSelect, answer, kSelectAnswerLength);
    std::lock_guard lock(CardLock);
    m_image->ClearReadFlags();
    same = same && ReadRange(0, CardImage::kHeaderSize) == 0
           && std::equal(header.begin(), header.end(), m_image->Bytes.begin()) && ReadUsedRange();
    if (!same) {
        ForgetCard();
        return false;
    }
    m_listFromThisCard = true;
    return true;
}

bool PraxiConn::StoreWeight()
{
    std::lock_guard lock(CardLock);
    // No weight measured since the header read: the card keeps the weight it holds. A weight that the two
    // bytes cannot hold (a badly zeroed platform) leaves it too; the results are written all the same.
    if (m_card->Weight != 0.0f && !m_image->StoreWeight(m_card->Weight))
        qWarning("card: the weight %g kg cannot be stored on the card; the card keeps its weight",
                 double(m_card->Weight));
    return true;
}

bool PraxiConn::MarkResults()
{
    std::lock_guard lock(CardLock);
    m_slotsBeyondUsed.clear();
    const bool any = std::any_of(m_card->Exercises.begin(), m_card->Exercises.end(),
                                 [](const Training& t) { return t.HasResult != 0; });
    if (!any)
        return true;
    // Results belong on the card their list was read from, and on entries of their own kind.
    if (!m_listFromThisCard) {
        qWarning("card: the results belong to a card that is no longer read; nothing is written");
        m_writeRefused = true;
    } else if (!m_image->MarkResults(m_card->Exercises, &m_slotsBeyondUsed)) {
        m_writeRefused = true;
    }
    return true;
}

bool PraxiConn::WriteCard()
{
    const bool refused = m_writeRefused;
    m_writeRefused = false;
    std::vector<CardImage::ByteRange> slots;
    slots.swap(m_slotsBeyondUsed);
    std::vector<BlockWrite> plan;
    bool planned = !refused && PlanRange(0, m_image->UsedLength(), &plan);
    for (const CardImage::ByteRange& slot : slots)
        planned = planned && PlanRange(std::uint16_t(slot.offset), std::uint16_t(slot.length), &plan);
    // Each block once, with the most bytes any range takes of it (every write starts at the block's first
    // byte), so the card ends up with the same bytes as range after range would leave. The blocks go from
    // the highest down: a result slot lies above its own entry (below it are the header and entries whose
    // bytes belong to others), so an entry's written flag and status reach the card only after its result,
    // and a card pulled half-way never claims a result it does not hold.
    std::sort(plan.begin(), plan.end(), [](const BlockWrite& a, const BlockWrite& b) {
        return a.block != b.block ? a.block > b.block : a.length > b.length;
    });
    plan.erase(std::unique(plan.begin(), plan.end(),
                           [](const BlockWrite& a, const BlockWrite& b) { return a.block == b.block; }),
               plan.end());
    bool written = planned;
    for (std::size_t i = 0; written && i < plan.size(); ++i)
        written = SendBlock(plan[i]);   // a failed block ends the write: later blocks are not sent
    if (!written) {
        m_state = CS_WRITE_FAILED;
        return false;
    }
    m_state = CS_WRITE_OK;
    return true;
}

bool PraxiConn::WriteExerciseEntry()
{
    const bool refused = m_writeRefused;
    m_writeRefused = false;
    m_slotsBeyondUsed.clear();
    int entryIndex = -1;
    {
        std::lock_guard lock(CardLock);
        if (const Training* current = m_card->CurrentTraining())
            entryIndex = current->EntryIndex;
    }
    if (refused || entryIndex < 0 || entryIndex >= 256)
        return false;
    return WriteRange(std::uint16_t(CardImage::EntryOffset(entryIndex)), CardImage::kEntrySize) == 0;
}

std::uint8_t PraxiConn::GetCardType() const
{
    return m_image->CardType();
}
