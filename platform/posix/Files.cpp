#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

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

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

template <typename Call>
auto RetryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Follows symbolic links at path (not in its folders) so that the link itself survives a
// replacement. A dangling link gives the path it points at, which is then created.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0)
            throw FailureFromError(errno, path, FileStep::OpenForWriting);
        link.resize(static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : ParentFolder(current) + "/" + link;
    }
    throw FailureFromError(ELOOP, path, FileStep::OpenForWriting);
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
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

void SyncFolder(const std::string& folder, const std::string& path) {
    const int fd = RetryOnInterrupt(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        throw FailureFromError(errno, path, FileStep::Replace);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they allow.
    if (result != 0 && error != EINVAL && error != ENOTSUP)
        throw FailureFromError(error, path, FileStep::Replace);
}

}  // namespace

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

InputFile::InputFile(const std::string& path) : path_(path) {
    // Non-blocking, so that a FIFO of that name cannot hang the program; only regular files
    // are read.
    const int fd = RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0)
        throw FailureFromError(errno, path, FileStep::OpenForReading);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EACCES;
    if (error != 0) {
        ::close(fd);
        throw FailureFromError(error, path, FileStep::OpenForReading);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    handle_ = fd;
}

InputFile::~InputFile() {
    if (handle_ >= 0)
        ::close(Fd(handle_));
}

bool InputFile::CanOpen(const std::string& path) noexcept {
    try {
        InputFile file(path);
        file.Close();
        return true;
    } catch (...) {
        return false;
    }
}

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
    const ssize_t count = RetryOnInterrupt([&] { return ::read(Fd(handle_), buffer, capacity); });
    if (count < 0)
        throw FailureFromError(errno, path_, FileStep::Read);
    return static_cast<std::size_t>(count);
}

void InputFile::Close() {
    const int fd = Fd(handle_);
    handle_ = -1;
    // close is not retried: on Linux the descriptor is gone even when it reports EINTR.
    if (::close(fd) != 0 && errno != EINTR)
        throw FailureFromError(errno, path_, FileStep::Close);
}

Replacement::Replacement(const std::string& path) : path_(path) {
    target_ = FollowLinks(path);
    folder_ = ParentFolder(target_);

    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw FailureFromError(errno, path, FileStep::OpenForWriting);
    if (exists) {
        if (S_ISDIR(old.st_mode))
            throw FailureFromError(EISDIR, path, FileStep::OpenForWriting);
        // A file without any write bit is read-only for everyone, root included.
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0)
            throw FailureFromError(EACCES, path, FileStep::OpenForWriting);
        if (::access(target_.c_str(), W_OK) != 0)
            throw FailureFromError(errno, path, FileStep::OpenForWriting);
    } else if (!IsFolder(folder_)) {
        // Name the missing folder's failure as open would, without creating anything.
        struct stat info {};
        const int error = ::stat(folder_.c_str(), &info) == 0 ? ENOTDIR : errno;
        throw FailureFromError(error, path, FileStep::OpenForWriting);
    }

    int fd = RetryOnInterrupt(
        [&] { return ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files on this file system: a hidden name of our own, created exclusively.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temporaryName_ = UniqueHiddenName(folder_, target_);
            fd = RetryOnInterrupt([&] {
                return ::open(temporaryName_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                              0666);
            });
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            temporaryName_.clear();
    }
    if (fd < 0)
        throw FailureFromError(errno, path, FileStep::OpenForWriting);
    handle_ = fd;

    // The new file takes the old one's mode and, where we may, its owner; a new file has
    // ordinary attributes (0666 less the umask).
    // The owner goes first, as a change of owner clears set-user-ID bits.
    if (exists && ::geteuid() == 0)
        (void)::fchown(fd, old.st_uid, old.st_gid);
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        Discard();
        throw FailureFromError(error, path, FileStep::OpenForWriting);
    }
}

Replacement::~Replacement() {
    Discard();
}

void Replacement::Discard() noexcept {
    if (handle_ >= 0)
        ::close(Fd(handle_));
    handle_ = -1;
    if (!temporaryName_.empty())
        ::unlink(temporaryName_.c_str());
    temporaryName_.clear();
}

void Replacement::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count =
            RetryOnInterrupt([&] { return ::write(Fd(handle_), bytes.data(), bytes.size()); });
        if (count < 0) {
            const int error = errno;
            Discard();
            throw FailureFromError(error, path_, FileStep::Write);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void Replacement::Commit() {
    const int fd = Fd(handle_);
    auto fail = [&](int error) {
        Discard();
        throw FailureFromError(error, path_, FileStep::Replace);
    };
    // The content must be on the disk before the name points at it.
    if (::fsync(fd) != 0)
        fail(errno);
    if (temporaryName_.empty()) {
        // An unnamed file gets a hidden name first; rename then puts it in place at once.
        const std::string name = UniqueHiddenName(folder_, target_);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            fail(errno);
        temporaryName_ = name;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        handle_ = -1;
        fail(errno);
    }
    handle_ = -1;
    if (::rename(temporaryName_.c_str(), target_.c_str()) != 0)
        fail(errno);
    temporaryName_.clear();
    SyncFolder(folder_, path_);
}

}  // namespace platform
