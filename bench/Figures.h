#pragma once

// What every benchmark prints with its figures: the spread of the rounds behind each one, and
// the machine and load it came from, so that a rerun elsewhere can be compared with it.

#include <sched.h>
#include <sys/statfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

inline double Median(const std::vector<double>& values) {
    return SpreadOf(values).median;
}

// "12.3 [11.9-13.0]": the median, then the least and the most of the rounds.
inline std::string Shown(const Spread& spread, int decimals = 1) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, spread.median, decimals,
                  spread.low, decimals, spread.high);
    return text;
}

// The ratio of each round's figure to the reference of the same round.
inline Spread RatiosOf(const std::vector<double>& figures, const std::vector<double>& references) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < figures.size() && i < references.size(); ++i)
        ratios.push_back(references[i] > 0 ? figures[i] / references[i] : 0);
    return SpreadOf(ratios);
}

inline std::string LoadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The process's resident size now, in KiB (-1 when it cannot be read).
inline long ResidentKilobytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    long kilobytes = -1;
    char line[256];
    while (kilobytes < 0 && std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kilobytes = std::atol(line + 6);
    std::fclose(status);
    return kilobytes;
}

inline std::string FileSystemOf(const std::string& folder) {
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0)
        return "?";
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x01021994UL:
            return "tmpfs";
        case 0xEF53UL:
            return "ext4";
        case 0x9123683EUL:
            return "btrfs";
        case 0x58465342UL:
            return "xfs";
        case 0x794C7630UL:
            return "overlayfs";
        default: {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
            return hex;
        }
    }
}

// One line on the machine: processor, cores online and usable by this run, kernel, display.
inline void PrintMachine() {
    std::string model = "?";
    std::ifstream cpus("/proc/cpuinfo");
    for (std::string line; std::getline(cpus, line);)
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int allowed = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : -1;
    utsname system{};
    uname(&system);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    std::printf("machine: %s, %ld cores online, %d usable by this run; Linux %s; platform %s%s%s\n",
                model.c_str(), sysconf(_SC_NPROCESSORS_ONLN), allowed, system.release,
                platform ? platform : "default", display ? ", DISPLAY " : "", display ? display : "");
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
}

inline void PrintLoadAtEnd() {
    std::printf("load average at end: %s\n", LoadAverage().c_str());
}

}  // namespace bench
