#pragma once
// One point of a course: millimetres from the platform centre, positive y forward.
#include <cstdint>

struct TrackPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};
