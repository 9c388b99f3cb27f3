#pragma once
// The client of the PC/SC smart-card service: watches the first reader, connects to an inserted card
// exclusively with T=0, selects its file and moves the card memory in 64-byte blocks between the card and
// the card image, with a per-block read cache. Every operation leaves a card state and a card error
// (card/CardCodes.h) behind. Runs on the card thread only.
#include "card/Card.h"
#include "card/CardCodes.h"
#include "port/Pcsc.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace port { class Clock; }

class PraxiConn {
public:
    static constexpr int kBlockSize = CardImage::kBlockSize;
    static constexpr std::uint8_t kReadLength = 0x40;
    static constexpr DWORD kPollTimeoutMs = 100;
    static constexpr int kNoReaderSleepMs = 1000;
    static constexpr DWORD kSelectAnswerLength = 2;
    static constexpr DWORD kReadAnswerLength = kBlockSize + 2;
    static constexpr DWORD kWriteAnswerLength = 2;

    // The client of the process: the card record CardData, the image CardImageData, pcsc-lite, the system clock.
    explicit PraxiConn(Card* card);
    // For tests: another record, image, service and clock (the clock serves the sleep after "no reader").
    PraxiConn(Card* card, CardImage* image, port::Pcsc* pcsc, port::Clock* clock);
    ~PraxiConn();
    PraxiConn(const PraxiConn&) = delete;
    PraxiConn& operator=(const PraxiConn&) = delete;

    bool Reinit();
    bool Poll();
    bool ReadHeader();
    bool CopyHeader();
    bool ReadExercises();
    bool StoreWeight();
    bool MarkResults();
    bool WriteCard();
    bool WriteExerciseEntry();
    // The reader's card was taken out and a card put in since the header read, or the client lost the
    // card's image (a connect that failed): connects to the card now in the reader and, when it is the
    // same card (its header bytes equal `header`, the header of the record's list), reads it again into
    // the image, keeping the record with this session's results and weight; its list then counts as read
    // from this card. False, with the image's blocks dropped, when no card answers, another card is in the
    // reader or a read fails. The state word is left as it was.
    bool ReadSameCardAgain(const std::array<std::uint8_t, CardImage::kHeaderSize>& header);
    // 0, or -1 when a transmit failed or the range reaches beyond the card memory.
    int ReadRange(std::uint16_t offset, std::uint16_t length);
    int WriteRange(std::uint16_t offset, std::uint16_t length);
    std::uint8_t GetCardType() const;

    // The image holds the card now connected, with the exercise list read from it.
    bool HoldsListOfConnectedCard() const { return m_listFromThisCard; }

    int GetState() const { return m_state; }
    int GetError() const { return m_error; }
    // The reader in use (empty before the first successful Reinit). Copy taken under CardLock.
    std::string GetReaderName() const;

private:
    // One write command: a block and how many of its bytes, counted from the block's first byte.
    struct BlockWrite {
        int block = 0;
        int length = 0;
    };
    // Appends the write commands of a range (the rules of WriteRange). False when the range reaches beyond
    // the card memory or takes bytes of a block the image does not hold; nothing is appended then.
    bool PlanRange(std::uint16_t offset, std::uint16_t length, std::vector<BlockWrite>* plan) const;
    bool SendBlock(const BlockWrite& write);
    void DisconnectCard();
    // The card may have changed: the image no longer holds its blocks, the list is not its list.
    void ForgetCard();
    // Reads the used range and the fields of this system's entries that lie past it (under CardLock).
    bool ReadUsedRange();
    // Sends one command; true only when the service accepted it and the answer has the full length.
    bool Transmit(const BYTE* send, DWORD sendLength, BYTE* answer, DWORD answerLength);

    SCARDCONTEXT m_context = 0;
    SCARDHANDLE m_cardHandle = 0;
    SCARD_READERSTATE m_readerState{};
    int m_state = CS_NOT_KNOWN;
    int m_error = CE_NONE;
    Card* m_card;
    CardImage* m_image;
    port::Pcsc* m_pcsc;
    port::Clock* m_clock;
    std::string m_readerName;   // guarded by CardLock
    // The exercise list was read from the card now connected (results may be marked on its image).
    bool m_listFromThisCard = false;
    // A result could not be put into the image: the next write must not report success.
    bool m_writeRefused = false;
    // Result slots marked past the used length: the next full write writes them too.
    std::vector<CardImage::ByteRange> m_slotsBeyondUsed;
};
