/*
 * Builds a 16384-byte card image: every byte first gets patternByte of its offset, then the header
 * and each entry's fields and parameter bytes are written over it. 74-byte entries follow the
 * 61-byte header, and after the last entry comes one 10-byte block per entry, 6 parameter bytes
 * then a 4-byte result slot, unless an entry sets its own offsets.
 */
#include "tests/support/CardImageBuilder.h"

#include <algorithm>

namespace testsupport {

namespace {

constexpr int kHeader = 61;
constexpr int kEntry = 74;
constexpr int kParameterArea = 6;
constexpr int kResultSlot = 4;

// Little-endian: 700 is written as 0xBC, then 0x02.
void put16(std::vector<std::uint8_t>& m, int offset, int value)
{
    m[std::size_t(offset)] = std::uint8_t(value & 0xFF);
    m[std::size_t(offset + 1)] = std::uint8_t((value >> 8) & 0xFF);
}

} // namespace

std::uint8_t patternByte(int offset)
{
    // Never 0, 1 or 2 (values the program writes: flags and status), and different from its neighbours.
    return std::uint8_t(0x30 + (offset * 37 + offset / 251) % 0xC0);
}

CardImageBuilder::CardImageBuilder() = default;

int CardImageBuilder::parameterOffset(int index) const
{
    const CardEntryFields& e = entries_[std::size_t(index)];
    if (e.parameterOffset >= 0)
        return e.parameterOffset;
    // The default place depends on the number of entries, so it moves when entries are added: with
    // two entries, entry 0's parameters lie at 61 + 148 = 209 and entry 1's at 219.
    return kHeader + kEntry * int(entries_.size()) + (kParameterArea + kResultSlot) * index;
}

int CardImageBuilder::resultOffset(int index) const
{
    const CardEntryFields& e = entries_[std::size_t(index)];
    if (e.resultOffset >= 0)
        return e.resultOffset;
    return kHeader + kEntry * int(entries_.size()) + (kParameterArea + kResultSlot) * index + kParameterArea;
}

std::vector<std::uint8_t> CardImageBuilder::withResult(std::vector<std::uint8_t> memory, int index,
                                                       std::uint32_t result) const
{
    const std::size_t slot = std::size_t(resultOffset(index));
    for (int b = 0; b < 4; ++b)
        memory[slot + std::size_t(b)] = std::uint8_t(result >> (8 * b));
    // Bytes 56 and 57 of the entry become 1 and 2; every other byte stays as passed in.
    memory[std::size_t(entryOffset(index) + 56)] = 1;
    memory[std::size_t(entryOffset(index) + 57)] = 2;
    return memory;
}

int CardImageBuilder::dataEnd() const
{
    // With two entries, 61 + 84 * 2 = 229, the end of entry 1's result slot.
    return kHeader + (kEntry + kParameterArea + kResultSlot) * int(entries_.size());
}

std::vector<std::uint8_t> CardImageBuilder::build() const
{
    std::vector<std::uint8_t> m(kSize);
    for (int i = 0; i < kSize; ++i)
        m[std::size_t(i)] = patternByte(i);

    // At most 5 code bytes are copied; a terminating 0 is written only when the code is shorter,
    // and the bytes after it keep the pattern.
    for (std::size_t i = 0; i < 5; ++i)
        if (i < code_.size())
            m[2 + i] = std::uint8_t(code_[i]);
        else if (i == code_.size())
            m[2 + i] = 0;
    m[7] = type_;
    for (std::size_t i = 0; i < 30; ++i)
        if (i < name_.size())
            m[8 + i] = std::uint8_t(name_[i]);
        else if (i == name_.size())
            m[8 + i] = 0;
    put16(m, 43, weight_);
    m[45] = height_;
    put16(m, 58, used_ >= 0 ? used_ : dataEnd());
    m[60] = std::uint8_t(count_ >= 0 ? count_ : int(entries_.size()));

    // Every added entry is written whatever the count override says; an entry that would end past
    // the image stops the loop, and parameter bytes past the image are dropped.
    for (int i = 0; i < int(entries_.size()); ++i) {
        const CardEntryFields& e = entries_[std::size_t(i)];
        const int at = entryOffset(i);
        if (at + kEntry > kSize)
            break;
        m[std::size_t(at + 50)] = e.kind;
        m[std::size_t(at + 53)] = e.device;
        m[std::size_t(at + 57)] = e.status;
        put16(m, at + 62, parameterOffset(i));
        put16(m, at + 66, resultOffset(i));
        const int p = parameterOffset(i);
        for (std::size_t k = 0; k < e.parameters.size() && p + int(k) < kSize; ++k)
            m[std::size_t(p) + k] = e.parameters[k];
    }
    return m;
}

} // namespace testsupport
