/*
 * Computes one clock panel step from the elapsed measurement time and the last shown second, and
 * formats seconds as zero-padded minutes and seconds.
 */
#include "training/GameClock.h"

GameClockTick GameClock(std::uint32_t timeMs, std::uint32_t lastSecondStart)
{
    GameClockTick step;
    if (std::uint32_t(timeMs - lastSecondStart) < 1000u)
        return step;
    step.tick = true;
    // Example: 3470 ms gives stamp 3000 and 3 seconds.
    step.secondStart = timeMs - timeMs % 1000u;
    step.seconds = static_cast<std::uint16_t>(timeMs / 1000u);
    step.text = MinutesSecondsText(step.seconds);
    return step;
}

QString MinutesSecondsText(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
