#pragma once

#include <string>
#include <vector>

namespace platform {

// What the drive selector offers: a drive a user would pick. On Windows a drive letter, on
// POSIX a mounted file system that a user reaches (the root, removable media, network mounts).
enum class DriveKind { Removable, Fixed, CdRom, RamDisk, Network };

struct Drive {
    // The drive's root folder as the system writes it: "C:\" on Windows, "/" or "/media/usb"
    // on POSIX. Bytes in the system's code page, like every path.
    std::string root;
    DriveKind kind = DriveKind::Fixed;
    // The volume label; empty when the volume has none, the drive has no medium, or the drive
    // is removable (its label is not read, so that no medium is touched).
    std::string label{};
    // For a network drive, its connection's remote name ("\\server\share", "server:/export");
    // empty when it cannot be had.
    std::string remoteName{};

    bool operator==(const Drive&) const = default;
};

// The drives present now, in the order the selector lists them: letter order on Windows,
// mount-point order on POSIX. Reading the labels never brings up the system's prompt about a
// missing medium. Never throws; a system that reports nothing gives its root alone.
std::vector<Drive> SystemDrives();

}  // namespace platform
