#pragma once
// How a finished game's result reads in the result windows. A free game's window shows it rounded to a
// whole number (fixed-point without decimals), a card game's window truncated toward zero, as the card
// keeps it. A game whose results are times in seconds (the Maze) shows them as its clock panel does,
// "nn:ss", so the number carries its unit. Pure code.
#include <QString>

#include <cstdint>
#include <optional>

enum class ResultRounding { Nearest, TowardZero };

QString ResultText(double result, ResultRounding rounding, bool isTime);

// The result as the card keeps it: truncated toward zero; none for a result without a 32-bit integer
// part (not finite, or beyond the range).
std::optional<std::int32_t> CardResult(double result);
