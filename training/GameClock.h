#pragma once
// The clock panel rule of the games that count whole seconds of measurement time (Chase, Maze, Static
// Pattern, Stepper): each game keeps a process-wide stamp of the last second it showed, and its clock moves
// when the measurement's elapsed time has gone on by at least a second since that stamp. Pure code.
#include <QString>

#include <cstdint>

struct GameClockTick {
    bool tick = false;             // the clock panel is updated
    std::uint32_t secondStart = 0; // the new stamp: timeMs truncated to a whole second (when tick)
    std::uint16_t seconds = 0;     // whole seconds of measurement time
    QString text;                  // "nn:ss"
};

// A tick when timeMs - lastSecondStart >= 1000 in unsigned arithmetic (so a measurement that started
// again ticks at once). Without a tick only `tick` is meaningful.
GameClockTick GameClock(std::uint32_t timeMs, std::uint32_t lastSecondStart);

// Minutes and seconds of a time of day at 0 hours: "nn:ss" (minutes wrap at 60).
QString MinutesSecondsText(int seconds);
