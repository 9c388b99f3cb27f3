#pragma once
// Builds card memory images for tests: a header and 74-byte exercise entries, each entry's parameter bytes
// and result slot placed after the entries. Every byte that the program does not interpret carries a
// pattern (patternByte), so a test that compares whole images sees any byte that changed.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::uint8_t patternByte(int offset);

// One exercise entry: the bytes the program reads from it and where its parameters and result slot lie.
struct CardEntryFields {
    std::uint8_t kind = 1;
    std::uint8_t device = 7;
    std::uint8_t status = 0;
    std::vector<std::uint8_t> parameters{};   // p[0], p[1], ...; 6 bytes are reserved for each entry
    // Offsets of the parameter bytes and the result slot; -1: placed by the builder after the entries.
    int parameterOffset = -1;
    int resultOffset = -1;
};

class CardImageBuilder {
public:
    static constexpr int kSize = 16384;

    CardImageBuilder();

    CardImageBuilder& code(const std::string& bytes) { code_ = bytes; return *this; }         // up to 5 bytes
    CardImageBuilder& name(const std::string& bytes) { name_ = bytes; return *this; }         // up to 30 bytes (Windows-1252)
    CardImageBuilder& cardType(std::uint8_t type) { type_ = type; return *this; }
    CardImageBuilder& height(std::uint8_t cm) { height_ = cm; return *this; }
    CardImageBuilder& weightTenths(std::uint16_t tenths) { weight_ = tenths; return *this; }
    CardImageBuilder& entry(const CardEntryFields& fields) { entries_.push_back(fields); return *this; }
    // Overrides of the header's count and used length (hostile images); otherwise taken from the entries.
    CardImageBuilder& entryCount(int count) { count_ = count; return *this; }
    CardImageBuilder& usedLength(int length) { used_ = length; return *this; }

    // The 16384-byte image.
    std::vector<std::uint8_t> build() const;

    // Where the builder places things (valid for the entries added so far).
    static int entryOffset(int index) { return 61 + 74 * index; }
    int parameterOffset(int index) const;
    int resultOffset(int index) const;
    int dataEnd() const;   // the used length the builder writes unless overridden

    // `memory` (an image of this builder) as the program leaves it after writing `result` for entry
    // `index`: the result in its slot (32 bits, little-endian) and the entry's two status bytes marked done.
    std::vector<std::uint8_t> withResult(std::vector<std::uint8_t> memory, int index, std::uint32_t result) const;

private:
    std::string code_ = "4711";
    std::string name_ = "Test Person";
    std::uint8_t type_ = 1;
    std::uint8_t height_ = 180;
    std::uint16_t weight_ = 700;
    std::vector<CardEntryFields> entries_;
    int count_ = -1;
    int used_ = -1;
};

} // namespace testsupport
