#pragma once

#include <string>

namespace platform {

// Full path of the running executable, as the system reports it.
std::string ExecutablePath();

// The process's current folder, as the system reports it (getcwd). Throws IoFailure.
std::string WorkingFolder();

// Makes path the process's current folder (chdir). Throws IoFailure with the system's code.
void ChangeWorkingFolder(const std::string& path);

}  // namespace platform
