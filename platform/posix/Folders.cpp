/*
 * Lists a folder's subfolders, tells whether a path names a file or a folder, and derives a
 * volume's case rule from its file system type. The listing throws when the folder can't be opened
 * or read; the other queries turn a failed system call into false or default flags. No state is
 * kept between calls.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>

#include "platform/Files.h"

namespace platform {
namespace {

// statfs(2) magic numbers of the volumes that ignore letter case. The kernel gives msdos and
// vfat the same number; msdos shows its short names in lower case itself.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;   // the old ntfs driver
constexpr long kNtfs3Magic = 0x7366746e;  // ntfs3

// Owns the open stream, so it is closed on return and on a throw alike. A copy would close it
// twice.
class FolderHandle {
  public:
    explicit FolderHandle(const std::string& folder) : handle_(::opendir(folder.c_str())) {
        if (handle_ == nullptr)
            throw FailureFromError(errno, folder, FileStep::OpenFolder);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() { ::closedir(handle_); }

    DIR* get() const { return handle_; }

  private:
    DIR* handle_;
};

}  // namespace

std::vector<std::string> VisibleSubfolders(const std::string& folder) {
    FolderHandle handle(folder);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0)
                throw FailureFromError(errno, folder, FileStep::Read);
            return names;
        }
        const std::string name = entry->d_name;
        // Also drops "." and "..".
        if (name.starts_with('.'))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems report no type. Flag 0 follows links: a link to a folder counts, a
        // dangling one doesn't.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(::dirfd(handle.get()), entry->d_name, &info, 0) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        if (isFolder)
            names.push_back(name);
    }
}

// Anything but a folder counts, a device or socket too.
bool NamesExistingFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool NamesExistingFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 0x4d44 gives caseSensitive = false; an unlisted type keeps the defaults.
CaseFlags CaseFlagsOfFileSystemType(long type) {
    switch (type) {
        case kMsdosMagic:
        case kExfatMagic:
        case kNtfsMagic:
        case kNtfs3Magic:
            return CaseFlags{.caseSensitive = false};
        default:
            return CaseFlags{};
    }
}

CaseFlags VolumeCaseFlags(const std::string& path) {
    struct statfs volume {};
    if (::statfs(path.c_str(), &volume) != 0)
        return CaseFlags{};
    return CaseFlagsOfFileSystemType(static_cast<long>(volume.f_type));
}

}  // namespace platform
