#pragma once
// Windows-1252 (the "ANSI" code page of Western-European Windows) to and from Unicode.
// Used for 8-bit texts: card name and code, password bytes, 8-bit database columns.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace port {

// The Unicode character of one Windows-1252 byte. The five undefined bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as Windows does.
char16_t cp1252ToUnicode(std::uint8_t byte);

// The Windows-1252 byte of a character, or -1 when the code page has none.
int unicodeToCp1252(char16_t ch);

QString fromCp1252(std::string_view bytes);

// Characters without a Windows-1252 byte become '?', as the platform's best-fit conversion does.
std::string toCp1252(const QString& text);

} // namespace port
