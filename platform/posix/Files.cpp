#include "platform/Files.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// errno 5 (EIO) would clash with the fixed meaning of code 5, so it is reported with the
// number the original platform gives a device I/O error.
constexpr int kDeviceIoError = 1117;

std::string ParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

template <typename Call>
auto RetryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

bool IsFolder(FileSystem& files, const std::string& path) {
    struct stat info {};
    return RetryOnInterrupt([&] { return files.Stat(path, &info); }) == 0 && S_ISDIR(info.st_mode);
}

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Follows symbolic links at path (not in its folders) so that the link itself survives a
// replacement. A dangling link gives the path it points at, which is then created.
std::string FollowLinks(FileSystem& files, const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (RetryOnInterrupt([&] { return files.LinkStat(current, &info); }) != 0) {
            if (errno == ENOENT)
                return current;
            throw FailureFromError(errno, path, FileStep::OpenForWriting);
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        // The kernel's rule for links in shared folders (fs.protected_symlinks): in a sticky
        // folder that anyone may write, only a link of the follower or of the folder's owner is
        // followed, so that nobody can plant a link there to a file of the saving user.
        struct stat holder {};
        if (RetryOnInterrupt([&] { return files.Stat(ParentFolder(current), &holder); }) != 0)
            throw FailureFromError(errno, path, FileStep::OpenForWriting);
        const bool shared = (holder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
        if (shared && info.st_uid != ::geteuid() && info.st_uid != holder.st_uid)
            throw FailureFromError(EACCES, path, FileStep::OpenForWriting);
        std::string link;
        if (RetryOnInterrupt([&] { return files.ReadLink(current, &link); }) < 0)
            throw FailureFromError(errno, path, FileStep::OpenForWriting);
        current = link.starts_with('/') ? link : ParentFolder(current) + "/" + link;
    }
    throw FailureFromError(ELOOP, path, FileStep::OpenForWriting);
}

// The process's umask. Setting it to 0 and back would give files that other threads create
// meanwhile mode 0666, so the kernel's own record is read where there is one.
mode_t CurrentUmask(FileSystem& files) {
    const int fd =
        RetryOnInterrupt([&] { return files.Open("/proc/self/status", O_RDONLY | O_CLOEXEC, 0); });
    if (fd >= 0) {
        std::string status;
        char buffer[4096];
        for (ssize_t n;
             status.size() < 65536 &&
             (n = RetryOnInterrupt([&] { return files.Read(fd, buffer, sizeof buffer); })) > 0;)
            status.append(buffer, static_cast<std::size_t>(n));
        files.Close(fd);
        const auto at = status.find("\nUmask:");
        if (at != std::string::npos) {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(status.c_str() + at + 7, &end, 8);
            if (end != status.c_str() + at + 7 && mask <= 0777)
                return static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = files.ExchangeUmask(0);
    files.ExchangeUmask(mask);
    return mask;
}

std::string UniqueHiddenName(const std::string& folder, const std::string& target) {
    static std::mt19937_64 random{std::random_device{}()};
    const auto slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return folder + "/." + base + "." + suffix + ".tmp";
}

void SyncFolder(FileSystem& files, const std::string& folder, const std::string& path) {
    const int fd =
        RetryOnInterrupt([&] { return files.Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (fd < 0) {
        // A folder its user may enter and write but not read cannot be opened for its sync;
        // the file is in place and nothing better can be done.
        if (errno == EACCES)
            return;
        throw FailureFromError(errno, path, FileStep::Replace);
    }
    const int result = RetryOnInterrupt([&] { return files.Sync(fd); });
    const int error = errno;
    files.Close(fd);  // read-only: nothing of the folder can be lost here
    // Some file systems cannot sync a folder; the rename is then as durable as they allow.
    if (result != 0 && error != EINVAL && error != ENOTSUP)
        throw FailureFromError(error, path, FileStep::Replace);
}

// Opens path for reading a regular file; 0 or the error number.
int OpenForReading(FileSystem& files, const std::string& path, int* opened) {
    // Non-blocking, so that a FIFO of that name cannot hang the program; only regular files
    // are read.
    const int fd = RetryOnInterrupt(
        [&] { return files.Open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0); });
    if (fd < 0)
        return errno;
    struct stat info {};
    int error = 0;
    int flags = 0;
    if (RetryOnInterrupt([&] { return files.FileStat(fd, &info); }) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EACCES;
    else if ((flags = RetryOnInterrupt([&] { return files.GetFlags(fd); })) == -1)
        error = errno;
    else if (RetryOnInterrupt([&] { return files.SetFlags(fd, flags & ~O_NONBLOCK); }) != 0)
        error = errno;
    if (error != 0) {
        files.Close(fd);
        return error;
    }
    *opened = fd;
    return 0;
}

}  // namespace

IoFailure FailureFromError(int error, const std::string& path, FileStep step) {
    switch (error) {
        case ENOENT:
            // A missing file in an existing folder is "not found"; a missing folder is a bad name.
            if (step == FileStep::OpenForReading &&
                IsFolder(DefaultFileSystem(), ParentFolder(path)))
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

InputFile::InputFile(const std::string& path, FileSystem& files) : files_(files), path_(path) {
    int fd = -1;
    if (const int error = OpenForReading(files, path, &fd); error != 0)
        throw FailureFromError(error, path, FileStep::OpenForReading);
    handle_ = fd;
}

InputFile::~InputFile() {
    if (handle_ >= 0)
        files_.Close(Fd(handle_));
}

bool InputFile::CanOpen(const std::string& path, FileSystem& files) noexcept {
    try {
        InputFile file(path, files);
        file.Close();
        return true;
    } catch (...) {
        return false;
    }
}

bool InputFile::Probe(const std::string& path, FileSystem& files) {
    int fd = -1;
    int error = OpenForReading(files, path, &fd);
    FileStep step = FileStep::OpenForReading;
    if (error == 0) {
        if (files.Close(fd) == 0 || errno == EINTR)
            return true;
        error = errno;
        step = FileStep::Close;
    }
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case EACCES:
        case EPERM:
            return false;
        default:
            throw FailureFromError(error, path, step);
    }
}

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
    const ssize_t count =
        RetryOnInterrupt([&] { return files_.Read(Fd(handle_), buffer, capacity); });
    if (count < 0)
        throw FailureFromError(errno, path_, FileStep::Read);
    return static_cast<std::size_t>(count);
}

void InputFile::Close() {
    const int fd = Fd(handle_);
    handle_ = -1;
    // close is not retried: on Linux the descriptor is gone even when it reports EINTR.
    if (files_.Close(fd) != 0 && errno != EINTR)
        throw FailureFromError(errno, path_, FileStep::Close);
}

Replacement::Replacement(const std::string& path, FileSystem& files) : files_(files), path_(path) {
    target_ = FollowLinks(files, path);
    folder_ = ParentFolder(target_);

    struct stat old {};
    const bool exists = RetryOnInterrupt([&] { return files.Stat(target_, &old); }) == 0;
    if (!exists && errno != ENOENT)
        throw FailureFromError(errno, path, FileStep::OpenForWriting);
    if (exists) {
        if (S_ISDIR(old.st_mode))
            throw FailureFromError(EISDIR, path, FileStep::OpenForWriting);
        // A file without any write bit is read-only for everyone, root included.
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0)
            throw FailureFromError(EACCES, path, FileStep::OpenForWriting);
        if (RetryOnInterrupt([&] { return files.Access(target_, W_OK); }) != 0)
            throw FailureFromError(errno, path, FileStep::OpenForWriting);
    } else {
        // Name the missing folder's failure as open would, without creating anything.
        struct stat info {};
        if (RetryOnInterrupt([&] { return files.Stat(folder_, &info); }) != 0)
            throw FailureFromError(errno, path, FileStep::OpenForWriting);
        if (!S_ISDIR(info.st_mode))
            throw FailureFromError(ENOTDIR, path, FileStep::OpenForWriting);
    }

    int fd = RetryOnInterrupt(
        [&] { return files.Open(folder_, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files on this file system: a hidden name of our own, created exclusively.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temporaryName_ = UniqueHiddenName(folder_, target_);
            fd = RetryOnInterrupt([&] {
                return files.Open(temporaryName_, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            });
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            temporaryName_.clear();
    }
    if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) {
        // The folder refuses new files but the file may be written (checked above): rewrite it
        // where it is, as durably as the place allows.
        OpenInPlace(old.st_dev, old.st_ino);
        return;
    }
    if (fd < 0)
        throw FailureFromError(errno, path, FileStep::OpenForWriting);
    handle_ = fd;

    // The new file takes the old one's mode and, where we may, its owner; a new file has
    // ordinary attributes (0666 less the umask).
    // The owner goes first, as a change of owner clears set-user-ID bits.
    auto fail = [&](int error) {
        Discard();
        throw FailureFromError(error, path, FileStep::OpenForWriting);
    };
    if (exists && ::geteuid() == 0 &&
        RetryOnInterrupt([&] { return files.ChangeOwner(fd, old.st_uid, old.st_gid); }) != 0)
        fail(errno);
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask(files));
    if (RetryOnInterrupt([&] { return files.ChangeMode(fd, mode); }) != 0)
        fail(errno);
}

void Replacement::OpenInPlace(unsigned long long device, unsigned long long inode) {
    // Not through a link planted since the target was looked at, and only the same file.
    const int fd = RetryOnInterrupt([&] {
        return files_.Open(target_, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0);
    });
    if (fd < 0)
        throw FailureFromError(errno, path_, FileStep::OpenForWriting);
    handle_ = fd;
    inPlace_ = true;
    struct stat info {};
    int error = 0;
    if (RetryOnInterrupt([&] { return files_.FileStat(fd, &info); }) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode) || info.st_dev != device || info.st_ino != inode)
        error = EACCES;
    if (error != 0) {
        Discard();
        throw FailureFromError(error, path_, FileStep::OpenForWriting);
    }
}

Replacement::~Replacement() {
    Discard();
}

void Replacement::Discard() noexcept {
    if (handle_ >= 0)
        files_.Close(Fd(handle_));
    handle_ = -1;
    if (!temporaryName_.empty())
        files_.Unlink(temporaryName_);
    temporaryName_.clear();
}

void Replacement::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count =
            RetryOnInterrupt([&] { return files_.Write(Fd(handle_), bytes.data(), bytes.size()); });
        if (count < 0) {
            const int error = errno;
            Discard();
            throw FailureFromError(error, path_, FileStep::Write);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
        written_ += count;
    }
}

void Replacement::Commit() {
    const int fd = Fd(handle_);
    auto fail = [&](int error) {
        Discard();
        throw FailureFromError(error, path_, FileStep::Replace);
    };
    if (inPlace_) {
        // The new bytes were written over the old from the start; cut what is left of the old.
        if (RetryOnInterrupt([&] { return files_.Truncate(fd, written_); }) != 0)
            fail(errno);
        if (RetryOnInterrupt([&] { return files_.Sync(fd); }) != 0)
            fail(errno);
        handle_ = -1;
        if (files_.Close(fd) != 0 && errno != EINTR)
            fail(errno);
        return;
    }
    // The content must be on the disk before the name points at it.
    if (RetryOnInterrupt([&] { return files_.Sync(fd); }) != 0)
        fail(errno);
    if (temporaryName_.empty()) {
        // An unnamed file gets a hidden name first; rename then puts it in place at once.
        const std::string name = UniqueHiddenName(folder_, target_);
        if (RetryOnInterrupt([&] { return files_.Link(fd, name); }) != 0)
            fail(errno);
        temporaryName_ = name;
    }
    handle_ = -1;
    if (files_.Close(fd) != 0 && errno != EINTR)
        fail(errno);
    if (RetryOnInterrupt([&] { return files_.Rename(temporaryName_, target_); }) != 0)
        fail(errno);
    temporaryName_.clear();
    RemoveLeftovers();
    SyncFolder(files_, folder_, path_);
}

// A save killed between the temporary's name and the rename leaves the temporary behind. Each
// later save of the same file removes such leftovers: our exact name pattern, a regular file
// of this user, older than a minute (a running save holds its own for milliseconds). This is
// tidying only: what cannot be listed or removed is left for the next save.
void Replacement::RemoveLeftovers() noexcept {
    std::vector<std::string> names;
    if (RetryOnInterrupt([&] { return files_.ListFolder(folder_, &names); }) != 0)
        return;
    const auto slash = target_.find_last_of('/');
    const std::string prefix =
        "." + (slash == std::string::npos ? target_ : target_.substr(slash + 1)) + ".";
    const std::string suffix = ".tmp";
    constexpr std::size_t kHexDigits = 16;
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names) {
        if (name.size() != prefix.size() + kHexDigits + suffix.size() ||
            !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size(), kHexDigits);
        if (digits.find_first_not_of("0123456789abcdef") != std::string_view::npos)
            continue;
        const std::string path = folder_ + "/" + name;
        struct stat info {};
        if (RetryOnInterrupt([&] { return files_.LinkStat(path, &info); }) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_mtime < now - 60)
            files_.Unlink(path);
    }
}

}  // namespace platform
