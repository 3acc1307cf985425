#pragma once

namespace platform {

// A moment in local time, as the user's clock shows it.
struct LocalDateTime {
    int year = 0;    // e.g. 2026
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
};

// The user's clock now.
LocalDateTime LocalNow();

// What the user's clock showed or shows at a moment given in seconds since 1970-01-01 UTC.
LocalDateTime LocalTimeAt(long long unixSeconds);

}  // namespace platform
