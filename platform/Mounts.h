#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the drive selector offers: a mounted file system that a user would pick.
enum class DriveKind { Removable, Fixed, CdRom, RamDisk, Network };

struct Drive {
    std::string mountPoint;  // "/", "/media/usb", ...
    DriveKind kind = DriveKind::Fixed;
    std::string label{};   // file system label; empty when there is none or it is not read
    std::string source{};  // for a network mount: "server:/export", "//server/share"

    bool operator==(const Drive&) const = default;
};

// True when path is folder or lies inside it, both written out in full ("/" holds every full
// path): "/mnt/usb" is at or under "/mnt", "/mntx" is not.
bool IsAtOrUnder(std::string_view path, std::string_view folder);

// The drives of this system in mount-point order, read from /proc/self/mountinfo.
std::vector<Drive> SystemDrives();

// What the mount table alone does not say about a block device, asked by its device number.
struct BlockDeviceFacts {
    std::function<bool(unsigned major, unsigned minor)> removable;
    std::function<std::string(unsigned major, unsigned minor)> label;
};

// The drives among the lines of a mountinfo text (proc(5) format), in mount-point order: the
// root, and the file systems a user reaches (under /home, /media, /run/media, /mnt, /srv, and
// network mounts wherever they are); pseudo and system file systems are left out. When a mount
// point is mounted over, the topmost mount counts.
std::vector<Drive> DrivesFromMountInfo(std::string_view mountInfo, const BlockDeviceFacts& facts);

}  // namespace platform
