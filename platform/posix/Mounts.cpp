/*
 * Turns the kernel's mount table into the list of drives offered to the user. The table is read as
 * text, each line is parsed into a mount, and a map keyed by mount point keeps the last mount at
 * each place. Only then are system mounts filtered out and the rest classified by file system
 * type, device flag and location. Labels and removable flags come in through callbacks, so the
 * parsing itself touches neither sysfs nor /dev. The label map is built before the parsing starts
 * and has to outlive it, because the label callback refers to it.
 */
#include "platform/Mounts.h"

#include "platform/posix/MountInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <map>

namespace platform {

bool IsAtOrUnder(std::string_view path, std::string_view folder) {
    // The root needs its own case: it already ends in the slash that the test below looks for
    // after the folder's name, so "/mnt" would be checked at its "m" and refused.
    if (folder == "/")
        return path.starts_with('/');
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

namespace {

// tmpfs and ramfs are absent on purpose of the later steps: one mounted under /mnt is offered as a
// RAM disk, while one at /run is dropped for its location.
constexpr std::array<std::string_view, 22> kPseudoTypes = {
    "proc",       "sysfs",   "cgroup",     "cgroup2",     "devpts", "devtmpfs",
    "debugfs",    "tracefs", "securityfs", "pstore",      "bpf",    "mqueue",
    "hugetlbfs",  "fusectl", "configfs",   "binfmt_misc", "autofs", "efivarfs",
    "rpc_pipefs", "nsfs",    "selinuxfs",  "nfsd"};

constexpr std::array<std::string_view, 16> kNetworkTypes = {
    "nfs",         "nfs4",      "cifs",   "smb3", "smbfs",      "ncpfs",          "afs",
    "ceph",        "glusterfs", "lustre", "coda", "fuse.sshfs", "fuse.glusterfs", "fuse.davfs2",
    "fuse.rclone", "fuse.s3fs"};

// Where the file systems that users mount for themselves live; anything else that is not the
// root or a network mount belongs to the system.
constexpr std::array<std::string_view, 5> kUserPlaces = {"/home", "/media", "/run/media", "/mnt",
                                                         "/srv"};

template <std::size_t N>
bool IsOneOf(std::string_view value, const std::array<std::string_view, N>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsUnderOneOf(std::string_view path, std::initializer_list<std::string_view> folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](std::string_view folder) { return IsAtOrUnder(path, folder); });
}

// The kernel writes space, tab, newline and backslash in mount points as \040, \011, \012, \134.
std::string DecodeOctalEscapes(std::string_view field) {
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a space. A backslash without three octal
        // digits after it is copied as it stands. Decoded output is not scanned again, so
        // "\134040" ends as the four characters "\040".
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            decoded += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                         (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        decoded += field[i];
    }
    return decoded;
}

// The views point into the caller's line and are valid only as long as it is. Runs of spaces
// produce no empty fields. Splitting has to come before the octal decoding, or a space in a mount
// point would cut it in two.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

struct Mount {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string type;
    std::string source;
};

// "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue":
// id, parent, major:minor, root, mount point, options, optional fields, "-", type, source, ...
bool ParseMountLine(std::string_view line, Mount& mount) {
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() < 7)
        return false;
    // The number of optional fields varies and may be zero, so the "-" is searched for from index
    // 6 on. In the example it stands at index 7. When it is missing, the distance is 0 and the
    // line is refused; otherwise type and source must follow it.
    const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
    if (std::distance(separator, fields.end()) < 3)
        return false;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos)
        return false;
    // stoul throws on text that is no number or is too large; such a line is skipped without
    // ending the whole listing.
    try {
        mount.major = static_cast<unsigned>(std::stoul(std::string(device.substr(0, colon))));
        mount.minor = static_cast<unsigned>(std::stoul(std::string(device.substr(colon + 1))));
    } catch (const std::exception&) {
        return false;
    }
    mount.mountPoint = DecodeOctalEscapes(fields[4]);
    mount.type = DecodeOctalEscapes(separator[1]);
    mount.source = DecodeOctalEscapes(separator[2]);
    return true;
}

// The order of the tests matters. The root is kept whatever its type, and a pseudo file system is
// refused even under /mnt. An nfs mount at /data passes by its type, whereas ext4 passes at
// /mnt/data but not at /data.
bool IsOffered(const Mount& mount) {
    if (mount.mountPoint == "/")
        return true;
    if (IsOneOf(mount.type, kPseudoTypes))
        return false;
    if (IsOneOf(mount.type, kNetworkTypes))
        return true;
    return std::any_of(kUserPlaces.begin(), kUserPlaces.end(), [&](std::string_view place) {
        return IsAtOrUnder(mount.mountPoint, place);
    });
}

Drive DriveOf(const Mount& mount, const BlockDeviceFacts& facts) {
    Drive drive;
    drive.root = mount.mountPoint;
    // A network mount returns early, so neither callback is asked about it; its source becomes the
    // remote name.
    if (IsOneOf(mount.type, kNetworkTypes)) {
        drive.kind = DriveKind::Network;
        drive.remoteName = mount.source;
        return drive;
    }
    if (mount.type == "iso9660" || mount.type == "udf")
        drive.kind = DriveKind::CdRom;
    else if (mount.type == "tmpfs" || mount.type == "ramfs")
        drive.kind = DriveKind::RamDisk;
    else if ((facts.removable && facts.removable(mount.major, mount.minor)) ||
             IsUnderOneOf(mount.mountPoint, {"/media", "/run/media"}))
        drive.kind = DriveKind::Removable;
    // A removable medium's label is not read, so that no medium is touched.
    if (drive.kind != DriveKind::Removable && facts.label)
        drive.label = facts.label(mount.major, mount.minor);
    return drive;
}

// The file's bytes, or nothing when it cannot be read. By plain reads: the C++ streams would
// set up their locale at start-up, a third of a megabyte of the library for a few lines.
std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    char buffer[4096];
    for (;;) {
        // Files under /proc and /sys do not announce their length, so reading goes on until a call
        // returns no bytes. A call interrupted by a signal is repeated.
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return bytes;
}

bool SysfsRemovable(unsigned major, unsigned minor) {
    const std::string device =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // A partition has no flag of its own; its disk, the folder above it, has.
    for (const std::string& flag : {device + "/removable", device + "/../removable"}) {
        const std::string text = ReadWholeFile(flag);
        const char* first = text.data();
        const char* const last = first + text.size();
        while (first < last && std::isspace(static_cast<unsigned char>(*first)))
            ++first;
        int value = 0;
        if (std::from_chars(first, last, value).ec == std::errc())
            return value == 1;
    }
    return false;
}

// udev writes unsafe bytes in link names as \xNN.
std::string DecodeHexEscapes(std::string_view name) {
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "My\x20Disk" becomes "My Disk". Checking both digits first keeps stoi from throwing, and
        // the casts keep bytes above 127 from reaching isxdigit as negative values.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            decoded +=
                static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16));
            i += 3;
            continue;
        }
        decoded += name[i];
    }
    return decoded;
}

std::map<dev_t, std::string> LabelsByDevice() {
    std::map<dev_t, std::string> labels;
    const std::string folder = "/dev/disk/by-label";
    DIR* links = ::opendir(folder.c_str());
    if (links == nullptr)
        return labels;
    while (const dirent* entry = ::readdir(links)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // stat follows the link to the device node, and st_rdev is the number of that device
        // itself; st_dev would name the file system holding the node.
        struct stat info {};
        if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            labels[info.st_rdev] = DecodeHexEscapes(name);
    }
    ::closedir(links);
    return labels;
}

}  // namespace

std::vector<Drive> DrivesFromMountInfo(std::string_view mountInfo, const BlockDeviceFacts& facts) {
    std::map<std::string, Mount> topmost;  // later lines are mounted over earlier ones
    std::size_t start = 0;
    while (start < mountInfo.size()) {
        const std::size_t end = std::min(mountInfo.find('\n', start), mountInfo.size());
        Mount mount;
        // Filtering waits until the whole table is read, so that a system mount placed over a
        // user's mount hides it. The map also yields the drives in mount-point order, with "/"
        // first.
        if (ParseMountLine(mountInfo.substr(start, end - start), mount))
            topmost[mount.mountPoint] = mount;
        start = end + 1;
    }
    std::vector<Drive> drives;
    for (const auto& [mountPoint, mount] : topmost) {
        if (IsOffered(mount))
            drives.push_back(DriveOf(mount, facts));
    }
    return drives;
}

std::vector<Drive> SystemDrives() {
    const std::string mountInfo = ReadWholeFile("/proc/self/mountinfo");
    if (mountInfo.empty())
        return {Drive{"/", DriveKind::Fixed, {}, {}}};  // the root is there, whatever else is
    const std::map<dev_t, std::string> labels = LabelsByDevice();
    BlockDeviceFacts facts;
    facts.removable = SysfsRemovable;
    facts.label = [&labels](unsigned major, unsigned minor) {
        // makedev joins the two numbers into the form st_rdev has, so they match the keys of the
        // map. A device without a label link gets an empty label.
        const auto found = labels.find(makedev(major, minor));
        return found == labels.end() ? std::string() : found->second;
    };
    return DrivesFromMountInfo(mountInfo, facts);
}

}  // namespace platform
