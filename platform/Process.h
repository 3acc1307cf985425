#pragma once

#include <string>

namespace platform {

// Full path of the running executable, as the system reports it.
std::string ExecutablePath();

// The process's current folder, as the system reports it: a full path, a drive root with its
// separator ("/", "C:\"), any other folder without a trailing one. Throws IoFailure.
std::string WorkingFolder();

// Makes path the process's current folder. A relative path is taken from the current folder;
// on Windows a drive alone ("D:") stands for that drive's current folder (see
// DriveWorkingFolder). Throws IoFailure with the system's code.
void ChangeWorkingFolder(const std::string& path);

// The folder the system keeps as the current folder of the drive whose root is given, for
// this process: on Windows the drive's own current folder (what "D:" resolves to), its root
// when the system remembers none; on POSIX, where drives have no current folder of their own,
// the root itself. Never throws.
std::string DriveWorkingFolder(const std::string& driveRoot);

}  // namespace platform
