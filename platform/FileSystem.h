#pragma once

// The POSIX calls that the file layer (InputFile, Replacement) makes, behind one interface in
// the way of leveldb's Env, so that a test can pass its own and make any one of them fail.
// Each member does what the POSIX call it names does, returns what that returns and leaves
// its error in errno; none retries on EINTR, which is the caller's business.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class FileCall {
    Open,          // open
    Read,          // read
    Write,         // write
    Sync,          // fsync, of a file or of a folder
    Close,         // close
    Stat,          // stat
    LinkStat,      // lstat
    FileStat,      // fstat
    ReadLink,      // readlink
    Link,          // linkat of an open file to a name
    Rename,        // rename
    Unlink,        // unlink
    ChangeMode,    // fchmod
    ChangeOwner,   // fchown
    Access,        // access
    GetFlags,      // fcntl F_GETFL
    SetFlags,      // fcntl F_SETFL
    Truncate,      // ftruncate
    ListFolder,    // opendir, readdir, closedir
    ExchangeUmask  // umask
};

const char* FileCallName(FileCall call);

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
    virtual ssize_t Read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t Write(int fd, const void* bytes, std::size_t size) = 0;
    virtual int Sync(int fd) = 0;
    // As on Linux, the descriptor is released even when close reports a failure.
    virtual int Close(int fd) = 0;
    virtual int Stat(const std::string& path, struct stat* info) = 0;
    virtual int LinkStat(const std::string& path, struct stat* info) = 0;
    virtual int FileStat(int fd, struct stat* info) = 0;
    // The link's text into *text; returns its length.
    virtual ssize_t ReadLink(const std::string& path, std::string* text) = 0;
    // Gives the open file fd (an unnamed one included) the new name name.
    virtual int Link(int fd, const std::string& name) = 0;
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    virtual int Unlink(const std::string& path) = 0;
    virtual int ChangeMode(int fd, mode_t mode) = 0;
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
    virtual int Access(const std::string& path, int mode) = 0;
    virtual int GetFlags(int fd) = 0;
    virtual int SetFlags(int fd, int flags) = 0;
    virtual int Truncate(int fd, off_t length) = 0;
    // The names in folder, "." and ".." left out.
    virtual int ListFolder(const std::string& folder, std::vector<std::string>* names) = 0;
    virtual mode_t ExchangeUmask(mode_t mask) = 0;
};

// The operating system's own calls; what every caller gets unless a test passes its own.
FileSystem& DefaultFileSystem();

// Hands every call to another file system; a test overrides the calls it wants to change.
class FileSystemWrapper : public FileSystem {
  public:
    explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

    int Open(const std::string& path, int flags, mode_t mode) override {
        return target_.Open(path, flags, mode);
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        return target_.Read(fd, buffer, size);
    }
    ssize_t Write(int fd, const void* bytes, std::size_t size) override {
        return target_.Write(fd, bytes, size);
    }
    int Sync(int fd) override { return target_.Sync(fd); }
    int Close(int fd) override { return target_.Close(fd); }
    int Stat(const std::string& path, struct stat* info) override {
        return target_.Stat(path, info);
    }
    int LinkStat(const std::string& path, struct stat* info) override {
        return target_.LinkStat(path, info);
    }
    int FileStat(int fd, struct stat* info) override { return target_.FileStat(fd, info); }
    ssize_t ReadLink(const std::string& path, std::string* text) override {
        return target_.ReadLink(path, text);
    }
    int Link(int fd, const std::string& name) override { return target_.Link(fd, name); }
    int Rename(const std::string& from, const std::string& to) override {
        return target_.Rename(from, to);
    }
    int Unlink(const std::string& path) override { return target_.Unlink(path); }
    int ChangeMode(int fd, mode_t mode) override { return target_.ChangeMode(fd, mode); }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        return target_.ChangeOwner(fd, owner, group);
    }
    int Access(const std::string& path, int mode) override { return target_.Access(path, mode); }
    int GetFlags(int fd) override { return target_.GetFlags(fd); }
    int SetFlags(int fd, int flags) override { return target_.SetFlags(fd, flags); }
    int Truncate(int fd, off_t length) override { return target_.Truncate(fd, length); }
    int ListFolder(const std::string& folder, std::vector<std::string>* names) override {
        return target_.ListFolder(folder, names);
    }
    mode_t ExchangeUmask(mode_t mask) override { return target_.ExchangeUmask(mask); }

  private:
    FileSystem& target_;
};

}  // namespace platform
