#pragma once
// The card in the reader, kept twice: CardImage, a byte copy of the card memory with one read flag per
// 64-byte block, and Card, the decoded record with the card's exercises as Training records.
//
// Card memory: a 61-byte header, then 74-byte exercise entries; integers little-endian.
// Card bytes come from outside: every offset and length taken from the image is checked against the
// image before anything is decoded or written, so nothing is ever read or written outside the 16384 bytes.
// Other programs write the card too: an entry's parameter offset is looked at only where its kind reads
// parameters, its fields may lie behind the used length, and an entry that points outside the image is
// left out on its own, the card's other exercises are kept.
#include "platform/Mutex.h"
#include "port/LittleEndian.h"

#include <QString>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

enum ExerciseKind : std::int32_t {
    EXERCISE_MAZE = 1,
    EXERCISE_CHASE = 2,
    EXERCISE_STATIC = 3,
    EXERCISE_TENNIS = 4,
    EXERCISE_WEIGHT = 5,
    EXERCISE_STEPPER = 6,
};

// One exercise of the card. A finished game sets Done, HasResult and Result.
struct Training {
    std::int32_t Kind = 0;
    std::int32_t Result = 0;
    std::int32_t Duration = 0;
    std::int32_t Size = 0;
    std::int32_t Extra = 0;
    std::int32_t Course = 0;
    std::int32_t Speed = 0;
    std::uint8_t Done = 0;
    std::int32_t EntryIndex = 0;   // position of the entry on the card (all entries counted)
    std::uint8_t HasResult = 0;

    bool operator==(const Training&) const = default;
};

// The record of the card in the reader. Read and written only under CardLock.
class Card {
public:
    static constexpr int kCodeLength = 5;
    static constexpr int kNameLength = 30;

    Card();
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // Card type 3; code, name, height and weight cleared. The current exercise and the list stay.
    void Reset();

    // Code and name as texts (Windows-1252 bytes up to the first zero).
    QString CodeText() const;
    QString NameText() const;
    // The exercise at CurrentExercise, or null when the index lies outside the list.
    Training* CurrentTraining();

    std::uint8_t CardType = 0;
    std::array<char, kCodeLength + 1> Code{};   // zero-terminated
    std::array<char, kNameLength + 1> Name{};   // header bytes 8-37; the last byte stays zero
    std::uint8_t Height = 0;                    // centimetres
    float Weight = 0.0f;                        // kilograms; 0 = none measured since the header read
    std::int32_t CurrentExercise = 0;
    std::vector<Training> Exercises;
};

// The byte image of the card memory and its block cache, with the layout of header and entries.
class CardImage {
public:
    static constexpr int kSize = 16384;
    static constexpr int kBlockSize = 64;
    static constexpr int kBlockCount = 256;
    static constexpr int kHeaderSize = 61;
    static constexpr int kEntrySize = 74;

    // Header bytes.
    static constexpr int kCodeOffset = 2;
    static constexpr int kTypeOffset = 7;
    static constexpr int kNameOffset = 8;
    static constexpr int kWeightOffset = 43;   // 2 bytes, tenths of a kilogram
    static constexpr int kHeightOffset = 45;
    static constexpr int kUsedLengthOffset = 58;   // 2 bytes
    static constexpr int kEntryCountOffset = 60;

    // Entry bytes (from the entry's start).
    static constexpr int kEntryKind = 50;
    static constexpr int kEntryDevice = 53;
    static constexpr int kEntryResultWritten = 56;
    static constexpr int kEntryStatus = 57;
    static constexpr int kEntryParameterOffset = 62;   // 2 bytes: card offset of p[0], p[1], ...
    static constexpr int kEntryResultOffset = 66;      // 2 bytes: card offset of the 4-byte result slot

    static constexpr std::uint8_t kOwnDeviceCode = 7;
    static constexpr std::uint8_t kStatusDone = 2;

    // A run of card bytes.
    struct ByteRange {
        int offset = 0;
        int length = 0;
        bool operator==(const ByteRange&) const = default;
    };

    std::array<std::uint8_t, kSize> Bytes{};
    std::array<std::uint8_t, kBlockCount> ReadFlags{};   // 1: the block holds the card's bytes since the header read

    void ClearReadFlags() { ReadFlags.fill(0); }

    std::uint8_t CardType() const { return Bytes[kTypeOffset]; }
    std::uint16_t UsedLength() const { return Get16(kUsedLengthOffset); }
    std::uint8_t EntryCount() const { return Bytes[kEntryCountOffset]; }
    std::uint16_t WeightTenths() const { return Get16(kWeightOffset); }
    static constexpr int EntryOffset(int index) { return kHeaderSize + kEntrySize * index; }
    // Parameter bytes that an exercise kind reads (Maze p[0]; Chase p[0]..p[5]; Static p[0]..p[2]; Tennis p[0], p[1]).
    static int ParameterCount(int kind);

    // The used length lies within the image.
    bool UsedLengthFits() const { return UsedLength() <= kSize; }
    // Every entry of the count lies within the used length (and so within the image).
    bool EntriesFit() const;
    // The parameter bytes that the kind of entry `index` reads and its result slot lie inside the image.
    bool EntryFieldsInImage(int index) const;
    // The fields of this system's entries (parameter bytes its kind reads, result slots) that lie inside
    // the image but end past the used length, in entry order: the exercise read reads their blocks too.
    // Entries whose fields point outside the image are left out. Valid when EntriesFit().
    std::vector<ByteRange> FieldsBeyondUsedLength() const;
    // Decodes the entries into exercise records. Refuses (false, list untouched) a used length beyond the
    // image or entries beyond the used length. An entry of this system whose fields point outside the
    // image yields no record; the others are decoded.
    bool DecodeExercises(std::vector<Training>* exercises) const;
    // Header bytes 43-44 = the weight in tenths of a kilogram, truncated. Refuses (false, nothing written)
    // a weight that is negative, not a number or too large for the two bytes.
    bool StoreWeight(float kilograms);
    // Writes the result of one exercise: its result slot, result-written flag 1, status 2. Refuses (false,
    // nothing written) a record whose entry is not an entry of this system of the record's kind on this
    // card, or whose result slot lies outside the image.
    bool MarkResult(const Training& exercise);
    // Writes the results of every record with HasResult set, in list order. Every slot is taken from its
    // entry before any result is written, so that no result moves another's slot. Refuses (false, nothing
    // written) when a record does not match its entry (see MarkResult) or a slot overlaps the header or
    // another record's slot. `beyondUsed` receives the slots that end past the used length.
    bool MarkResults(const std::vector<Training>& exercises, std::vector<ByteRange>* beyondUsed = nullptr);

    std::uint16_t Get16(int offset) const { return port::le16(Bytes.data() + offset); }

private:
    bool EntryOwnedBySystem(int index) const;
    // The record's entry is an entry of this system of the record's kind, and its slot lies in the image.
    bool ResultSlotOf(const Training& exercise, int* slot) const;
    void WriteResult(const Training& exercise, int slot);
};

// The card of the process: the record, the image with its block cache and their lock.
extern Card CardData;
extern CardImage CardImageData;
extern Mutex CardLock; // re-entrant: the thread that holds it may take it again
