/*
 * Defines the process's card record, card image and their lock, and checks card bytes before use.
 * Checks run from the whole image down: EntriesFit checks the used length and the entry table,
 * EntryOwnedBySystem picks this system's entries, and EntryFieldsInImage bounds each entry's
 * parameter bytes and result slot. DecodeExercises and MarkResults build on these checks. As a
 * result, every byte decoded or written comes from an offset that has passed them.
 */
#include "card/Card.h"

#include "port/Cp1252.h"

#include <QtGlobal>

#include <cmath>
#include <cstring>

Card CardData;
CardImage CardImageData;
Mutex CardLock;

Card::Card() = default;

Card::~Card()
{
    Reset();
    Exercises.clear();
}

void Card::Reset()
{
    CardType = 3;
    Code.fill(0);
    Name.fill(0);
    Height = 0;
    Weight = 0.0f;
}

QString Card::CodeText() const
{
    return port::fromCp1252(std::string_view(Code.data(), ::strnlen(Code.data(), kCodeLength)));
}

QString Card::NameText() const
{
    return port::fromCp1252(std::string_view(Name.data(), ::strnlen(Name.data(), kNameLength)));
}

Training* Card::CurrentTraining()
{
    if (CurrentExercise < 0 || std::size_t(CurrentExercise) >= Exercises.size())
        return nullptr;
    return &Exercises[std::size_t(CurrentExercise)];
}

int CardImage::ParameterCount(int kind)
{
    switch (kind) {
    case EXERCISE_MAZE: return 1;
    case EXERCISE_CHASE: return 6;
    case EXERCISE_STATIC: return 3;
    case EXERCISE_TENNIS: return 2;
    default: return 0;
    }
}

bool CardImage::EntriesFit() const
{
    // EntryOffset(count) is where an entry after the last one would begin, which is where the
    // entries end. With 2 entries, 61 + 74 * 2 = 209 must not exceed the used length.
    if (!UsedLengthFits())
        return false;
    const int count = EntryCount();
    return count == 0 || EntryOffset(count) <= UsedLength();
}

bool CardImage::EntryOwnedBySystem(int index) const
{
    const int entry = EntryOffset(index);
    const int kind = Bytes[entry + kEntryKind];
    // Only entries with this system's device code and a kind from 1 to 6 are decoded, reported or
    // written.
    return Bytes[entry + kEntryDevice] == kOwnDeviceCode && kind >= EXERCISE_MAZE && kind <= EXERCISE_STEPPER;
}

bool CardImage::EntryFieldsInImage(int index) const
{
    const int entry = EntryOffset(index);
    const int parameters = ParameterCount(Bytes[entry + kEntryKind]);
    // Kinds that read no parameters skip the parameter check. A Chase entry with parameter offset
    // 16380 needs 16380 + 6 = 16386 bytes and is refused; a result slot may begin at 16380 at
    // most.
    if (parameters > 0 && Get16(entry + kEntryParameterOffset) + parameters > kSize)
        return false;
    return Get16(entry + kEntryResultOffset) + 4 <= kSize;
}

std::vector<CardImage::ByteRange> CardImage::FieldsBeyondUsedLength() const
{
    std::vector<ByteRange> ranges;
    const int used = UsedLength();
    const int count = EntryCount();
    for (int i = 0; i < count; ++i) {
        if (!EntryOwnedBySystem(i) || !EntryFieldsInImage(i))
            continue;
        const int entry = EntryOffset(i);
        const ByteRange fields[] = {{Get16(entry + kEntryParameterOffset), ParameterCount(Bytes[entry + kEntryKind])},
                                    {Get16(entry + kEntryResultOffset), 4}};
        // Weight and stepper entries read no parameters, so their parameter range has length 0 and
        // is never reported.
        for (const ByteRange& r : fields)
            if (r.length > 0 && r.offset + r.length > used)
                ranges.push_back(r);
    }
    return ranges;
}

bool CardImage::DecodeExercises(std::vector<Training>* exercises) const
{
    if (!EntriesFit())
        return false;
    const int count = EntryCount();
    std::vector<Training> list;
    for (int i = 0; i < count; ++i) {
        if (!EntryOwnedBySystem(i))
            continue;
        if (!EntryFieldsInImage(i)) {
            qWarning("card: exercise entry %d points outside the card memory and is left out", i);
            continue;
        }
        const int entry = EntryOffset(i);
        Training t;
        t.Kind = Bytes[entry + kEntryKind];
        // Kinds without parameters never look at their parameter offset.
        const std::uint8_t* p = ParameterCount(t.Kind) > 0 ? Bytes.data() + Get16(entry + kEntryParameterOffset) : nullptr;
        // EntryIndex counts every entry, skipped ones included, so each record still leads back to
        // its own entry when results are written.
        t.EntryIndex = i;
        // p is dereferenced only for kinds 1 to 4, whose parameter bytes were checked to lie in
        // the image. Maze stores 1 only when p[0] is 1; any other byte gives 0.
        switch (t.Kind) {
        case EXERCISE_MAZE:
            t.Size = p[0] == 1 ? 1 : 0;
            break;
        case EXERCISE_CHASE:
            t.Extra = p[0];
            t.Duration = p[1];
            t.Speed = p[3];
            t.Course = p[4];
            t.Size = p[5];
            break;
        case EXERCISE_STATIC:
            t.Duration = p[0];
            t.Course = p[2];
            break;
        case EXERCISE_TENNIS:
            t.Size = p[0];
            t.Speed = p[1];
            break;
        default:
            break;
        }
        t.Done = Bytes[entry + kEntryStatus] == kStatusDone ? 1 : 0;
        list.push_back(t);
    }
    *exercises = std::move(list);
    return true;
}

bool CardImage::StoreWeight(float kilograms)
{
    // The negated comparison also refuses NaN, for which every comparison is false.
    if (!(kilograms >= 0.0f))
        return false;
    const double grams = std::trunc(double(kilograms) * 1000.0);
    // The limit is the largest gram count whose hundreds still fit 16 bits. 6553599 g gives 65535
    // tenths, while 6553600 g is refused; 72.5 kg gives 72500 g and 725 tenths.
    if (grams > 65535.0 * 100.0 + 99.0)
        return false;
    const auto tenths = std::uint32_t(std::int64_t(grams) / 100);
    port::putLe16(Bytes.data() + kWeightOffset, std::uint16_t(tenths));
    return true;
}

bool CardImage::ResultSlotOf(const Training& exercise, int* slot) const
{
    if (!EntriesFit() || exercise.EntryIndex < 0 || exercise.EntryIndex >= EntryCount())
        return false;
    const int index = exercise.EntryIndex;
    const int entry = EntryOffset(index);
    // A record whose entry now holds another kind, or no longer belongs to this system, is
    // refused.
    if (!EntryOwnedBySystem(index) || Bytes[entry + kEntryKind] != exercise.Kind)
        return false;
    *slot = Get16(entry + kEntryResultOffset);
    return *slot + 4 <= kSize;
}

void CardImage::WriteResult(const Training& exercise, int slot)
{
    const int entry = EntryOffset(exercise.EntryIndex);
    const auto value = std::uint32_t(exercise.Result);
    // The result is written lowest byte first, so a result of 300 becomes 2C 01 00 00.
    for (int b = 0; b < 4; ++b)
        Bytes[std::size_t(slot + b)] = std::uint8_t(value >> (8 * b));
    Bytes[entry + kEntryResultWritten] = 1;
    Bytes[entry + kEntryStatus] = kStatusDone;
}

bool CardImage::MarkResult(const Training& exercise)
{
    int slot = 0;
    if (!ResultSlotOf(exercise, &slot))
        return false;
    WriteResult(exercise, slot);
    return true;
}

bool CardImage::MarkResults(const std::vector<Training>& exercises, std::vector<ByteRange>* beyondUsed)
{
    struct Marked {
        const Training* exercise;
        int slot;
    };
    std::vector<Marked> marked;
    for (const Training& exercise : exercises) {
        if (!exercise.HasResult)
            continue;
        int slot = 0;
        if (!ResultSlotOf(exercise, &slot)) {
            qWarning("card: the result of exercise entry %d does not fit its entry", exercise.EntryIndex);
            return false;
        }
        if (slot < kHeaderSize) {
            qWarning("card: the result slot of exercise entry %d lies in the header", exercise.EntryIndex);
            return false;
        }
        for (const Marked& other : marked) {
            // Slots are compared as 4-byte half-open ranges: slots 100 and 103 overlap, while 100
            // and 104 do not.
            if (slot < other.slot + 4 && other.slot < slot + 4) {
                qWarning("card: the result slots of exercise entries %d and %d overlap", other.exercise->EntryIndex,
                         exercise.EntryIndex);
                return false;
            }
        }
        marked.push_back({&exercise, slot});
    }
    // Every slot lies at 61 or beyond, so no write reaches the used-length bytes 58-59, and the
    // value read here holds through all the writes.
    const int used = UsedLength();
    for (const Marked& m : marked) {
        WriteResult(*m.exercise, m.slot);
        if (beyondUsed && m.slot + 4 > used)
            beyondUsed->push_back({m.slot, 4});
    }
    return true;
}
