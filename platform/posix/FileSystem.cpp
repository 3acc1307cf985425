/*
 * Carries out the file layer's calls directly on the operating system, through one shared object
 * that holds no state. Results and errno pass through as the system left them, except in reading a
 * link and listing a folder, where the system's buffers and streams are turned into strings and
 * errno needs care. Nothing here loops on EINTR or throws on a failed call.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {
namespace {

class PosixFileSystem final : public FileSystem {
  public:
    int Open(const std::string& path, int flags, mode_t mode) override {
        return ::open(path.c_str(), flags, mode);
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        return ::read(fd, buffer, size);
    }
    ssize_t Write(int fd, const void* bytes, std::size_t size) override {
        return ::write(fd, bytes, size);
    }
    int Sync(int fd) override { return ::fsync(fd); }
    int Close(int fd) override { return ::close(fd); }
    int Stat(const std::string& path, struct stat* info) override {
        return ::stat(path.c_str(), info);
    }
    int LinkStat(const std::string& path, struct stat* info) override {
        return ::lstat(path.c_str(), info);
    }
    int FileStat(int fd, struct stat* info) override { return ::fstat(fd, info); }
    ssize_t ReadLink(const std::string& path, std::string* text) override {
        // readlink writes no terminating NUL, so the string is first given PATH_MAX bytes and then
        // cut to the length returned; after a failure it is empty.
        text->assign(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), text->data(), text->size());
        text->resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        return length;
    }
    int Link(int fd, const std::string& name) override {
        // An unnamed file has no path to link from, so its entry under /proc stands in for one.
        // That entry is a symbolic link: without AT_SYMLINK_FOLLOW, linkat would try to link the
        // entry itself instead of the open file.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    }
    int Rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str());
    }
    int Unlink(const std::string& path) override { return ::unlink(path.c_str()); }
    int ChangeMode(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        return ::fchown(fd, owner, group);
    }
    int Access(const std::string& path, int mode) override { return ::access(path.c_str(), mode); }
    int GetFlags(int fd) override { return ::fcntl(fd, F_GETFL); }
    int SetFlags(int fd, int flags) override { return ::fcntl(fd, F_SETFL, flags); }
    int Truncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
    int ListFolder(const std::string& folder, std::vector<std::string>* names) override {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return -1;
        // Cleared only once the folder is open, so a failed opendir leaves the caller's list as it
        // was.
        names->clear();
        // readdir returns null both at the end and on an error, and only errno tells them apart; a
        // stale value from before would make a full listing look failed.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Other names beginning with a dot stay in the list; Replacement finds its hidden
            // leftovers among them.
            if (name != "." && name != "..")
                names->push_back(name);
        }
        // Saved because closedir may change errno. After a readdir error the result is -1, with
        // the names read up to then still in the list.
        const int error = errno;
        ::closedir(dir);
        errno = error;
        return error == 0 ? 0 : -1;
    }
    // umask cannot fail, and it changes the mask of the whole process, other threads included.
    mode_t ExchangeUmask(mode_t mask) override { return ::umask(mask); }
};

}  // namespace

const char* FileCallName(FileCall call) {
    // Without a default case, compilers can warn when a new FileCall has no name here.
    switch (call) {
        case FileCall::Open:
            return "Open";
        case FileCall::Read:
            return "Read";
        case FileCall::Write:
            return "Write";
        case FileCall::Sync:
            return "Sync";
        case FileCall::Close:
            return "Close";
        case FileCall::Stat:
            return "Stat";
        case FileCall::LinkStat:
            return "LinkStat";
        case FileCall::FileStat:
            return "FileStat";
        case FileCall::ReadLink:
            return "ReadLink";
        case FileCall::Link:
            return "Link";
        case FileCall::Rename:
            return "Rename";
        case FileCall::Unlink:
            return "Unlink";
        case FileCall::ChangeMode:
            return "ChangeMode";
        case FileCall::ChangeOwner:
            return "ChangeOwner";
        case FileCall::Access:
            return "Access";
        case FileCall::GetFlags:
            return "GetFlags";
        case FileCall::SetFlags:
            return "SetFlags";
        case FileCall::Truncate:
            return "Truncate";
        case FileCall::ListFolder:
            return "ListFolder";
        case FileCall::ExchangeUmask:
            return "ExchangeUmask";
    }
    return "?";
}

FileSystem& DefaultFileSystem() {
    // Built at the first call and then shared by all callers, so it is ready even when used during
    // static initialization.
    static PosixFileSystem system;
    return system;
}

}  // namespace platform
