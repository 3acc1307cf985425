#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

// The Windows benchmarks' clock and their one figure of a set of rounds.
namespace winbench {

// Seconds on the performance counter.
inline double Now() {
    static const double perSecond = [] {
        LARGE_INTEGER frequency{};
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / perSecond;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace winbench
