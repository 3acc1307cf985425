#pragma once

#include <string>

namespace platform {

// Full path of the running executable, as the system reports it.
std::string ExecutablePath();

// The process's current folder, as the system reports it (getcwd). Throws IoFailure.
std::string WorkingFolder();

// Makes path the process's current folder (chdir). Throws IoFailure with the system's code.
void ChangeWorkingFolder(const std::string& path);

// Gives every large block of memory a mapping of its own from now on (glibc's fixed mmap
// threshold), so that the room a growing buffer has not used yet takes no memory and a freed
// block goes back to the system at once. Otherwise glibc raises its threshold to the size of
// each large block freed, and serves the next ones from the heap that holds it.
void MapLargeBlocksAlone();

}  // namespace platform
