#pragma once

#include <string>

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

// The date of the moment in the user's short date format, as the system's regional settings
// give it (GetDateFormatW with DATE_SHORTDATE on Windows, strftime's %x on POSIX), in UTF-16.
// The settings are read at the first call and kept for the run.
std::u16string ShortDate(const LocalDateTime& moment);

}  // namespace platform
