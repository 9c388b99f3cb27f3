/*
 * Checks Windows-1252 to UTF-16 conversion both ways, byte by byte and for whole strings, with
 * unmappable characters and embedded NUL bytes as the edge cases.
 */
#include "port/Cp1252.h"

#include <gtest/gtest.h>

namespace {

struct Cp1252Case {
    unsigned char byte;
    char16_t unicode;
};

TEST(Cp1252, BytesMapToUnicodeAndBack)
{
    const Cp1252Case cases[] = {
        {0x41, u'A'}, {0x00, 0x0000}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x8A, 0x0160},
        {0x99, 0x2122}, {0x9F, 0x0178}, {0x81, 0x0081}, {0x9D, 0x009D}, {0xA0, 0x00A0},
        {0xE4, 0x00E4}, {0xFF, 0x00FF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port::cp1252ToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(port::unicodeToCp1252(c.unicode), c.byte) << int(c.byte);
    }
}

TEST(Cp1252, StringsRoundTripAndUnmappableBecomesQuestionMark)
{
    const std::string bytes = "J\xE4rvi \x80 \x96";
    const QString text = port::fromCp1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("Järvi € –"));
    EXPECT_EQ(port::toCp1252(text), bytes);
    // A character with no Windows-1252 byte is written as '?', so this direction can lose text.
    EXPECT_EQ(port::toCp1252(QString::fromUtf8("a\u4E2Db")), "a?b");
    // The explicit length keeps the leading NUL byte, and the conversion does not stop at it.
    EXPECT_EQ(port::fromCp1252(std::string_view("\0x", 2)).size(), 2);
}

} // namespace
