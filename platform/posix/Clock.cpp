/*
 * Converts seconds since 1970 to local calendar fields; the current time takes the same path.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

LocalDateTime LocalNow() {
    return LocalTimeAt(static_cast<long long>(std::time(nullptr)));
}

LocalDateTime LocalTimeAt(long long unixSeconds) {
    const auto moment = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    ::localtime_r(&moment, &local);
    // tm counts years from 1900 and months from 0: 126 and 0 become 2026 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace platform
