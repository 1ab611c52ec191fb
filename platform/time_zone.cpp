/*
 * Fills local calendar fields with POSIX localtime_r and keeps tm_gmtoff, the offset east of UTC
 * in seconds.
 */
#include "platform/time_zone.h"

namespace platform {

LocalTime ToLocalTime(std::time_t moment) {
    LocalTime result;
    localtime_r(&moment, &result.Fields);
    result.OffsetSeconds = result.Fields.tm_gmtoff;
    return result;
}

} // namespace platform
