#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Mounts.h"

namespace platform {

// What the windows take from the system, passed in as values so that tests can give their own
// (the program reads no environment variables of its own). The start-up fills it from the
// system; the working folder is the process's own.
struct ProgramContext {
    std::string programFolder;                   // folder of the running executable
    std::function<LocalDateTime()> now;          // the local clock
    std::function<std::vector<Drive>()> drives;  // the drive selector's drives
};

}  // namespace platform
