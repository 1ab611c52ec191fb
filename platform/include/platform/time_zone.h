#pragma once

#include <ctime>

namespace platform {

// Broken-down local time of a moment, with the local offset from UTC in seconds
// (east positive), from the system's time-zone database.
struct LocalTime {
    std::tm Fields{};
    long OffsetSeconds = 0;
};

LocalTime ToLocalTime(std::time_t moment);

} // namespace platform
