#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

// Run with TZ=EST5EDT,M3.2.0,M11.1.0 (see CMakeLists.txt), which wine takes as the system's zone:
// New York's, with summer time.
TEST(WindowsClockTest, LocalTimeAtFollowsTheSystemsZone) {
    const struct {
        long long unixSeconds;
        platform::LocalDateTime expected;
    } cases[] = {
        {0, {1969, 12, 31, 19, 0, 0}},            // a year back
        {951782400, {2000, 2, 28, 19, 0, 0}},     // 2000-02-29 00:00 UTC
        {1709251199, {2024, 2, 29, 18, 59, 59}},  // a leap day
        {1782907200, {2026, 7, 1, 8, 0, 0}},      // summer time: four hours behind
        {1768478400, {2026, 1, 15, 7, 0, 0}},     // winter: five
    };
    for (const auto& c : cases) {
        const platform::LocalDateTime local = platform::LocalTimeAt(c.unixSeconds);
        const auto& e = c.expected;
        EXPECT_TRUE(local.year == e.year && local.month == e.month && local.day == e.day &&
                    local.hour == e.hour && local.minute == e.minute && local.second == e.second)
            << c.unixSeconds << " gave " << local.year << "-" << local.month << "-" << local.day
            << " " << local.hour << ":" << local.minute << ":" << local.second;
    }
}

}  // namespace
