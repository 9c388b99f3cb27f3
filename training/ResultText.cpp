#include "training/ResultText.h"

#include "training/GameClock.h"

#include <cmath>

QString ResultText(double result, ResultRounding rounding, bool isTime)
{
    // Beyond seven digits (and for what is no number at all) the fixed-point text takes the exponent form.
    if (!std::isfinite(result))
        return QString::number(result);
    if (std::fabs(result) >= 1e7)
        return QString::number(result, 'E', 6);
    const qint64 whole = rounding == ResultRounding::Nearest ? std::llround(result) : qint64(std::trunc(result));
    if (isTime && whole >= 0)
        return MinutesSecondsText(int(whole));
    return QString::number(whole);
}

std::optional<std::int32_t> CardResult(double result)
{
    if (!std::isfinite(result) || result <= -2147483649.0 || result >= 2147483648.0)
        return std::nullopt;
    return static_cast<std::int32_t>(result);
}
