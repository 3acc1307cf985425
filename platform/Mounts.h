#pragma once

#include <string>
#include <vector>

namespace platform {

// What the drive selector offers: a mounted file system that a user would pick.
enum class DriveKind { Removable, Fixed, CdRom, RamDisk, Network };

struct Drive {
    std::string mountPoint;  // "/", "/media/usb", ...
    DriveKind kind = DriveKind::Fixed;
    std::string label;   // file system label; empty when there is none or it is not read
    std::string source;  // for a network mount: "server:/export", "//server/share"
};

// The drives of this system in mount-point order, read from /proc/self/mountinfo.
std::vector<Drive> SystemDrives();

}  // namespace platform
