#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Mounts.h"

// How Linux's mount table becomes the drive selector's drives.
namespace platform {

// True when path is folder or lies inside it, both written out in full ("/" holds every full
// path): "/mnt/usb" is at or under "/mnt", "/mntx" is not.
bool IsAtOrUnder(std::string_view path, std::string_view folder);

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
