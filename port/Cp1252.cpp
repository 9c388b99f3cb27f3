/*
 * Converts between Windows-1252 bytes and UTF-16 code units with one 32-entry table for
 * 0x80..0x9F; all other byte values equal their code point. Decoding indexes the table directly.
 * Encoding first tests the two ranges that pass through unchanged, then searches the table
 * linearly.
 */
#include "port/Cp1252.h"

#include <array>

namespace port {
namespace {

// 0x80..0x9F; everything else is the Latin-1 value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char16_t cp1252ToUnicode(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int unicodeToCp1252(char16_t ch)
{
    // Code units 0x80..0x9F are not passed through but searched in the table like any other
    // character.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == ch)
            return static_cast<int>(0x80 + i);
    return -1;
}

QString fromCp1252(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    // One QChar per byte, so the text length equals the byte count.
    for (char c : bytes)
        out.append(QChar(cp1252ToUnicode(static_cast<std::uint8_t>(c))));
    return out;
}

std::string toCp1252(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // Iterates UTF-16 code units, so a character outside the BMP becomes two '?' bytes.
    for (QChar c : text) {
        const int b = unicodeToCp1252(c.unicode());
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

} // namespace port
