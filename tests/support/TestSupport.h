#pragma once

// Helpers shared by the plain C++ tests: private temporary folders, raw file bytes, folder
// listings, open descriptors, and the privileged set-ups (a private mount namespace, root
// without its permission override).

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/Outcome.h"

namespace testsupport {

// A fresh folder under /tmp, removed with everything in it (whatever its modes) at the end.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/tavro-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::system_error(errno, std::generic_category());
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        MakeWritable(path_);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    static void MakeWritable(const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    MakeWritable(path + "/" + name);
            }
            ::closedir(dir);
        }
    }

    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write fixture " + path);
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Every entry of a folder except "." and "..".
inline std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// While alive, the process's file-mode creation mask is mask.
class UmaskGuard {
  public:
    explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;
    ~UmaskGuard() { ::umask(saved_); }

  private:
    mode_t saved_;
};

inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path);
    return info.st_mode & 07777;
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The descriptors this process holds open now (the listing's own descriptor not counted).
inline std::vector<std::string> OpenDescriptorTargets() {
    std::vector<std::string> targets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return targets;
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || std::atoi(name.c_str()) == own)
            continue;
        char target[4096];
        const ssize_t length =
            ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        targets.push_back(length < 0 ? std::string() : std::string(target, length));
    }
    ::closedir(dir);
    return targets;
}

inline int OpenDescriptorCount() {
    return static_cast<int>(OpenDescriptorTargets().size());
}

inline std::string Printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

inline std::string Printable(const std::vector<std::string>& lines) {
    std::string out = "{";
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? ", \"" : "\"") + Printable(lines[i]) + "\"";
    return out + "}";
}

// While alive, the process loses the capabilities that let root read and write past a file's
// mode, so that a mode of 0000 denies reading to root as it does to everyone else. Nothing
// changes for a process without them.
class WithoutPermissionOverride {
  public:
    WithoutPermissionOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, saved_, sizeof lowered);
        const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        lowered[0].effective &= ~mask;
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    ~WithoutPermissionOverride() {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

inline bool WriteSmallFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Puts this process into a mount namespace of its own, where it may mount file systems that
// nobody else sees: directly as root, or else through a user namespace that maps this user to
// root. Returns false with the reason when neither is allowed. Done once per process.
inline bool EnterPrivateMountNamespace(std::string* reason) {
    static int state = 0;  // 0 not tried, 1 entered, -1 refused
    static std::string refusal;
    if (state == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWNS) != 0) {
            const int direct = errno;
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                refusal = std::string("cannot create a mount namespace: ") + std::strerror(direct) +
                          "; nor a user namespace: " + std::strerror(errno);
                state = -1;
            } else if (!WriteSmallFile("/proc/self/setgroups", "deny") ||
                       !WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                       !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                refusal = "cannot map this user into a user namespace";
                state = -1;
            }
        }
        if (state == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                refusal = std::string("cannot make the mounts private: ") + std::strerror(errno);
                state = -1;
            } else {
                state = 1;
            }
        }
    }
    if (state < 0 && reason != nullptr)
        *reason = refusal;
    return state > 0;
}

// A small tmpfs mounted on a fresh temporary folder inside a private mount namespace.
class SmallFileSystem {
  public:
    // Check Mounted() and Reason() before use.
    explicit SmallFileSystem(const std::string& size) {
        if (!EnterPrivateMountNamespace(&reason_))
            return;
        const std::string options = "size=" + size + ",mode=0777";
        if (::mount("tavro-test", root_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(root_.Path().c_str(), MNT_DETACH);
    }

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    const std::string& Path() const { return root_.Path(); }
    std::string operator/(const std::string& name) const { return root_ / name; }

    // Makes the whole file system read-only from now on.
    bool MakeReadOnly() {
        return ::mount(nullptr, root_.Path().c_str(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

  private:
    TempDir root_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace testsupport
