// The file system of a POSIX system (Linux): the seam's steps as system calls, and the one
// place where errno numbers become statuses and IoFailure codes.

#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/Files.h"

namespace platform {
namespace {

using Kind = Status::Kind;

// errno 5 (EIO) would clash with the fixed meaning of code 5, so it is reported with the
// number the original platform gives a device I/O error.
constexpr int kDeviceIoError = 1117;

template <typename Call>
auto RetryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

Status Errno() {
    return StatusOfError(errno);
}

int Fd(FileHandle file) {
    return static_cast<int>(file.value);
}

FileHandle Handle(int fd) {
    return FileHandle{fd};
}

std::string ParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return RetryOnInterrupt([&] { return ::stat(path.c_str(), &info); }) == 0 &&
           S_ISDIR(info.st_mode);
}

// A sticky folder that anyone may write, like /tmp: the kernel's protected_symlinks and
// protected_regular rules are about these.
bool IsSharedSticky(const struct stat& folder) {
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// The kernel's rules for shared folders, applied whatever the sysctls say: in a sticky folder
// that anyone may write, a link, or a file that is opened to be replaced, belongs to the user
// who follows or replaces it or to the folder's owner; anything else is refused, so that nobody
// can plant one there to have this user's text written to them or read from them. holder is
// the folder as stat gives it.
Status CheckOwnerInSharedFolder(const struct stat& holder, const struct stat& entry) {
    if (IsSharedSticky(holder) && entry.st_uid != ::geteuid() && entry.st_uid != holder.st_uid)
        return StatusOfError(EACCES);
    return Status();
}

Status CheckOwnerInSharedFolder(const std::string& path, const struct stat& entry) {
    struct stat holder {};
    if (RetryOnInterrupt([&] { return ::stat(ParentFolder(path).c_str(), &holder); }) != 0)
        return Errno();
    return CheckOwnerInSharedFolder(holder, entry);
}

// What the walk to a path learnt on its way, so that nothing is looked at twice.
struct Walk {
    bool missing = false;  // a folder on the way is not there, so neither is the path
    bool folderKnown = false;
    struct stat folder {};  // the path's folder, when folderKnown: a folder, not a link
};

// Every symbolic link on the way to path's folder (the folders named in path) passes the rule
// for links in shared folders.
Status CheckFoldersOnTheWay(const std::string& path, Walk* walk) {
    *walk = Walk{};
    std::string::size_type at = path.starts_with('/') ? 1 : 0;
    std::string::size_type last = path.find_last_of('/');
    for (std::string::size_type slash; (slash = path.find('/', at)) != std::string::npos;
         at = slash + 1) {
        if (slash == at)
            continue;
        const std::string part = path.substr(0, slash);
        struct stat info {};
        if (RetryOnInterrupt([&] { return ::lstat(part.c_str(), &info); }) != 0) {
            walk->missing = errno == ENOENT;
            return Status();  // the open names what is missing
        }
        if (S_ISLNK(info.st_mode))
            if (const Status status = CheckOwnerInSharedFolder(part, info); !status.Ok())
                return status;
        if (slash == last && S_ISDIR(info.st_mode)) {
            walk->folderKnown = true;
            walk->folder = info;
        }
    }
    return Status();
}

// What FollowLinks found at the end of the links.
struct Followed {
    std::string path;
    bool exists = false;
    struct stat info {};  // of path, when it exists: no link
    Walk walk;            // the way to path
};

// Follows symbolic links at path (not in its folders) so that the link itself survives a
// replacement. A dangling link gives the path it points at, which is then created.
Status FollowLinks(const std::string& path, Followed* found) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        Walk& walk = found->walk;
        if (const Status status = CheckFoldersOnTheWay(current, &walk); !status.Ok())
            return status;
        struct stat& info = found->info;
        if (walk.missing ||
            RetryOnInterrupt([&] { return ::lstat(current.c_str(), &info); }) != 0) {
            if (!walk.missing && errno != ENOENT)
                return Errno();
            found->path = current;
            found->exists = false;
            return Status();
        }
        if (!S_ISLNK(info.st_mode)) {
            found->path = current;
            found->exists = true;
            return Status();
        }
        if (const Status status = CheckOwnerInSharedFolder(current, info); !status.Ok())
            return status;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0)
            return Errno();
        link.resize(static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : ParentFolder(current) + "/" + link;
    }
    return StatusOfError(ELOOP);
}

// Opens path only when no symbolic link is on it (in its folders or at its end), through
// openat2; -1 with errno ENOENT when something on it is missing, and with another errno when
// there is a link or the kernel cannot tell (then the caller looks at the way itself).
int OpenWithoutLinks(const std::string& path, int flags) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = RetryOnInterrupt(
        [&] { return ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how); });
    return static_cast<int>(fd);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// The process's umask. Setting it to 0 and back would give files that other threads create
// meanwhile mode 0666, so the kernel's own record is read where there is one.
mode_t CurrentUmask() {
    const int fd =
        RetryOnInterrupt([] { return ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); });
    if (fd >= 0) {
        std::string status;
        char buffer[4096];
        for (ssize_t n;
             status.size() < 65536 &&
             (n = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); })) > 0;)
            status.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        const auto at = status.find("\nUmask:");
        if (at != std::string::npos) {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(status.c_str() + at + 7, &end, 8);
            if (end != status.c_str() + at + 7 && mask <= 0777)
                return static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Locks a hidden temporary just made under name. Another save's clean-up of leftovers may
// have taken it between its making and this lock, and removes it: false then, with *error
// left 0, and another name is to be taken. Any other failure to lock goes to *error.
bool LockedUnderItsName(int fd, const std::string& name, int* error) {
    if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        if (errno != EWOULDBLOCK)
            *error = errno;
        return false;
    }
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The old file's attributes in ReplaceTarget::attributes.
enum Attribute { kDevice, kInode, kOwner, kMode };

class PosixFileSystem final : public FileSystem {
  public:
    explicit PosixFileSystem(bool unnamedTemporaries) : unnamed_(unnamedTemporaries) {}

    Status OpenForReading(const std::string& path, FileHandle* file) override {
        // Non-blocking, so that a FIFO of that name cannot hang the program; only regular
        // files are read.
        constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
        // A path without any link on it passes the rules for links in shared folders as it is:
        // one call tells, where the kernel can.
        int fd = OpenWithoutLinks(path, kFlags);
        if (fd < 0 && errno == ENOENT)
            return Errno();
        if (fd < 0) {
            // Every link on the way, as for a save: the rules for links in shared folders.
            Followed found;
            if (const Status status = FollowLinks(path, &found); !status.Ok())
                return status;
            // Nothing there a moment ago: as the open would have said.
            if (!found.exists)
                return StatusOfError(ENOENT);
            fd = RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags); });
        }
        if (fd < 0)
            return Errno();
        struct stat info {};
        int error = 0;
        if (::fstat(fd, &info) != 0)
            error = errno;
        else if (S_ISDIR(info.st_mode))
            error = EISDIR;
        else if (!S_ISREG(info.st_mode))
            error = EACCES;
        // Of the flags F_SETFL sets, only O_NONBLOCK was given to the open.
        else if (::fcntl(fd, F_SETFL, 0) != 0)
            error = errno;
        if (error != 0) {
            ::close(fd);
            return StatusOfError(error);
        }
        *file = Handle(fd);
        return Status();
    }

    Status Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
        const ssize_t n = RetryOnInterrupt([&] { return ::read(Fd(file), buffer, capacity); });
        if (n < 0)
            return Errno();
        *count = static_cast<std::size_t>(n);
        return Status();
    }

    Status Close(FileHandle file) override {
        // Not retried: on Linux the descriptor is gone even when close reports EINTR.
        if (::close(Fd(file)) != 0 && errno != EINTR)
            return Errno();
        return Status();
    }

    Status FindTarget(const std::string& path, ReplaceTarget* target) override {
        *target = ReplaceTarget{};
        // The file is looked at once, by the lstat at the end of its links; its folder by the
        // lstat on the way, unless that was a link.
        Followed found;
        if (const Status status = FollowLinks(path, &found); !status.Ok())
            return status;
        target->path = found.path;
        target->folder = ParentFolder(target->path);
        target->exists = found.exists;
        const auto folder = [&](struct stat* info) {
            if (found.walk.folderKnown) {
                *info = found.walk.folder;
                return Status();
            }
            if (RetryOnInterrupt([&] { return ::stat(target->folder.c_str(), info); }) != 0)
                return Errno();
            return Status();
        };
        struct stat holder {};
        if (!target->exists) {
            // Name the missing folder's failure as open would, without creating anything.
            if (const Status status = folder(&holder); !status.Ok())
                return status;
            return S_ISDIR(holder.st_mode) ? Status() : StatusOfError(ENOTDIR);
        }
        const struct stat& old = found.info;
        if (S_ISDIR(old.st_mode))
            return StatusOfError(EISDIR);
        // A file without any write bit is read-only for everyone, root included.
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0)
            return StatusOfError(EACCES);
        // What the mode cannot tell: an immutable file, a read-only mount, an access list.
        if (RetryOnInterrupt([&] { return ::access(target->path.c_str(), W_OK); }) != 0)
            return Errno();
        // protected_regular: the file a save replaces in a shared sticky folder is this user's
        // or the folder owner's, or the page would become another user's file.
        if (const Status status = folder(&holder); !status.Ok())
            return status;
        if (const Status status = CheckOwnerInSharedFolder(holder, old); !status.Ok())
            return status;
        target->size = static_cast<std::uint64_t>(old.st_size);
        target->attributes[kDevice] = old.st_dev;
        target->attributes[kInode] = old.st_ino;
        target->attributes[kOwner] = (static_cast<std::uint64_t>(old.st_uid) << 32) | old.st_gid;
        target->attributes[kMode] = old.st_mode & 07777;
        return Status();
    }

    Status CreateTemporary(const ReplaceTarget& target, FileHandle* file,
                           std::string* name) override {
        name->clear();
        int fd = -1;
        errno = EOPNOTSUPP;
        if (unnamed_)
            fd = RetryOnInterrupt([&] {
                return ::open(target.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            });
        int error = 0;
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // No unnamed files on this file system: a hidden name of our own, made exclusively.
            for (int attempt = 0; attempt < 100 && fd < 0 && error == 0; ++attempt) {
                *name = HiddenTemporaryName(target);
                fd = RetryOnInterrupt([&] {
                    return ::open(name->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
                });
                if (fd < 0 && errno != EEXIST)
                    break;
                if (fd >= 0 && !LockedUnderItsName(fd, *name, &error)) {
                    ::close(fd);
                    fd = -1;
                }
            }
            if (fd < 0 && error != 0) {
                ::unlink(name->c_str());
                name->clear();
                return Status(Kind::Other, error);
            }
            if (fd < 0)
                name->clear();
        }
        if (fd < 0)
            return Errno();
        // Held while open, so that the clean-up of leftovers by another save leaves it alone
        // (a hidden one is locked already). The new file takes the old one's mode and, where we
        // may, its owner; a new file has ordinary attributes (0666 less the umask). The owner
        // goes first, as a change of owner clears set-user-ID bits. These failures are no
        // refusal of the folder: Kind::Other.
        if (name->empty() && RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
            error = errno;
        const std::uint64_t owner = target.attributes[kOwner];
        if (error == 0 && target.exists && ::geteuid() == 0 &&
            RetryOnInterrupt([&] {
                return ::fchown(fd, static_cast<uid_t>(owner >> 32),
                                static_cast<gid_t>(owner & 0xffffffffu));
            }) != 0)
            error = errno;
        const mode_t mode = target.exists ? static_cast<mode_t>(target.attributes[kMode])
                                          : (0666 & ~CurrentUmask());
        if (error == 0 && RetryOnInterrupt([&] { return ::fchmod(fd, mode); }) != 0)
            error = errno;
        if (error != 0) {
            ::close(fd);
            if (!name->empty())
                ::unlink(name->c_str());
            name->clear();
            return Status(Kind::Other, error);
        }
        *file = Handle(fd);
        return Status();
    }

    Status NameTemporary(FileHandle file, const std::string& name) override {
        const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
        if (RetryOnInterrupt([&] {
                return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            }) != 0)
            return Errno();
        return Status();
    }

    Status OpenInPlace(const ReplaceTarget& target, FileHandle* file) override {
        // Not through a link planted since the target was looked at, and only the same file.
        const int fd = RetryOnInterrupt([&] {
            return ::open(target.path.c_str(),
                          O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        });
        if (fd < 0)
            return Errno();
        struct stat info {};
        int error = 0;
        if (::fstat(fd, &info) != 0)
            error = errno;
        else if (!S_ISREG(info.st_mode) || info.st_dev != target.attributes[kDevice] ||
                 info.st_ino != target.attributes[kInode])
            error = EACCES;
        if (error != 0) {
            ::close(fd);
            return StatusOfError(error);
        }
        *file = Handle(fd);
        return Status();
    }

    Status Write(FileHandle file, std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t n =
                RetryOnInterrupt([&] { return ::write(Fd(file), bytes.data(), bytes.size()); });
            if (n < 0)
                return Errno();
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return Status();
    }

    Status Truncate(FileHandle file, std::uint64_t length) override {
        if (RetryOnInterrupt([&] { return ::ftruncate(Fd(file), static_cast<off_t>(length)); }) !=
            0)
            return Errno();
        return Status();
    }

    Status SyncFile(FileHandle file) override {
        if (RetryOnInterrupt([&] { return ::fsync(Fd(file)); }) != 0)
            return Errno();
        return Status();
    }

    Status Rename(const std::string& from, const std::string& to) override {
        if (RetryOnInterrupt([&] { return ::rename(from.c_str(), to.c_str()); }) != 0)
            return Errno();
        return Status();
    }

    Status SyncFolder(const std::string& folder) override {
        const int fd = RetryOnInterrupt(
            [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0) {
            // A folder its user may enter and write but not read cannot be opened for its
            // sync; the file is in place and nothing better can be done.
            if (errno == EACCES)
                return Status();
            return Errno();
        }
        const int result = RetryOnInterrupt([&] { return ::fsync(fd); });
        const int error = errno;
        ::close(fd);  // read-only: nothing of the folder can be lost here
        // Some file systems cannot sync a folder; the rename is then as durable as they allow.
        if (result != 0 && error != EINVAL && error != ENOTSUP)
            return StatusOfError(error);
        return Status();
    }

    Status Remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0)
            return Errno();
        return Status();
    }

    Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return Errno();
        names->clear();
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names->push_back(name);
        }
        const int error = errno;
        ::closedir(dir);
        return StatusOfError(error);
    }

    Status RemoveUnheld(const std::string& path, bool* removed) override {
        *removed = false;
        int fd = RetryOnInterrupt(
            [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); });
        if (fd < 0 && errno == EACCES)  // a temporary of a write-only page
            fd = RetryOnInterrupt([&] {
                return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            });
        if (fd < 0)
            return Errno();
        struct stat info {};
        struct stat named {};
        int error = 0;
        if (::fstat(fd, &info) != 0)
            error = errno;
        else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            error = EACCES;
        else if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
            error = errno;  // EWOULDBLOCK: a save is writing it
        // Only the file looked at: its name may have been renamed into place meanwhile.
        else if (::lstat(path.c_str(), &named) != 0)
            error = errno;
        else if (named.st_dev != info.st_dev || named.st_ino != info.st_ino)
            error = EEXIST;
        else if (::unlink(path.c_str()) != 0)
            error = errno;
        else
            *removed = true;
        ::close(fd);
        return StatusOfError(error);
    }

    Status CreateFolder(const std::string& folder) override {
        for (std::string::size_type at = 1; at <= folder.size(); ++at) {
            if (at != folder.size() && folder[at] != '/')
                continue;
            const std::string part = folder.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return Errno();
        }
        // Only a folder of this user that nobody else may write holds records that are
        // replayed over this user's files.
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0)
            return Errno();
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
            return StatusOfError(EACCES);
        return Status();
    }

    std::string StateFolder() override {
        // The XDG base directories: $XDG_STATE_HOME, else ~/.local/state.
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state != nullptr && state[0] == '/')
            return std::string(state) + "/tavro";
        const char* home = std::getenv("HOME");
        std::string base = home != nullptr && home[0] == '/' ? home : "";
        if (base.empty())
            if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir[0] == '/')
                base = entry->pw_dir;
        return base.empty() ? std::string() : base + "/.local/state/tavro";
    }

  private:
    bool unnamed_;
};

}  // namespace

Status StatusOfError(int error) {
    switch (error) {
        case 0:
            return Status();
        case ENOENT:   // nothing of that name
        case ENOTDIR:  // a file where the path needs a folder
            return Status(Kind::Missing, error);
        case EACCES:
        case EPERM:
        case EROFS:
            return Status(Kind::Denied, error);
        case EEXIST:
            return Status(Kind::Exists, error);
        case EOPNOTSUPP:
            return Status(Kind::Unsupported, error);
        default:
            return Status(Kind::Other, error);
    }
}

IoFailure FailureFromError(int error, const std::string& path, FileStep step) {
    switch (error) {
        case ENOENT:
            // A missing file in an existing folder is "not found"; a missing folder is a bad name.
            if (step == FileStep::OpenForReading && IsFolder(ParentFolder(path)))
                return IoFailure(2);
            return IoFailure(3);
        case ENOTDIR:  // a file where the path needs a folder
            return IoFailure(3);
        case EMFILE:
        case ENFILE:
            return IoFailure(4);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:  // a folder where a file is named
        case ETXTBSY:
            return IoFailure(5);
        case EIO:
            return IoFailure(kDeviceIoError);
        default:
            // No other failure may be mistaken for one of the four fixed codes.
            if (error >= 2 && error <= 5)
                return IoFailure(kDeviceIoError);
            return IoFailure(error);
    }
}

HeldFolder::HeldFolder(const std::string& folder) {
    const int fd = RetryOnInterrupt(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return;
    handle_ = fd;
    path_ = "/proc/self/fd/" + std::to_string(fd);
}

HeldFolder::~HeldFolder() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

FileSystem& DefaultFileSystem() {
    static PosixFileSystem system(true);
    return system;
}

FileSystem& FileSystemWithNamedTemporaries() {
    static PosixFileSystem system(false);
    return system;
}

}  // namespace platform
