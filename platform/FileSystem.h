#pragma once

// The file steps that the file layer above (reading a file, replacing one, the redo record of
// a rewrite in place) takes, behind one interface in the way of leveldb's Env: OS-neutral calls
// that each return a Status, one implementation per system (posix/FileSystem.cpp,
// windows/FileSystem.cpp), so that a test can pass its own and make any one step fail.
//
// Paths are byte strings in the system's code page. An open file is an opaque FileHandle. A
// failure carries the system's own error number (errno, GetLastError), which FailureFromError
// (Files.h) turns into the IoFailure the user is shown. Every call retries on its own what the
// system asks to be retried (EINTR), and writes or reads as much as the system lets it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The outcome of one step: success, or the system's own error number with the kind of failure
// that the layer above decides on.
class Status {
  public:
    enum class Kind {
        Ok,
        Missing,      // nothing of that name (a missing file or folder on the way)
        Denied,       // no permission, or a read-only place
        Exists,       // a file of that name is there already
        Unsupported,  // the file system cannot do it
        Other,
    };

    Status() = default;  // success
    Status(Kind kind, int systemError) : kind_(kind), error_(systemError) {}

    bool Ok() const { return kind_ == Kind::Ok; }
    Kind What() const { return kind_; }
    bool Is(Kind kind) const { return kind_ == kind; }
    int SystemError() const { return error_; }  // 0 on success

  private:
    Kind kind_ = Kind::Ok;
    int error_ = 0;
};

// The status of a system error number of this system (errno here); 0 gives success. The one
// place per system that sorts its numbers into kinds.
Status StatusOfError(int systemError);

// An open file of the implementation; an invalid handle is never open.
struct FileHandle {
    std::intptr_t value = -1;
    bool Valid() const { return value != -1; }
};

// The steps, each named once, so that a test can name the one it makes fail.
enum class FileCall {
    OpenForReading,   // open a file to read it (only regular files are read)
    Read,             // read from an open file
    Close,            // close an open file
    FindTarget,       // look up the file that a replacement of a path writes
    CreateTemporary,  // the new content's file beside the target, not yet under its name
    NameTemporary,    // give an unnamed temporary its hidden name
    OpenInPlace,      // open the target itself to rewrite it
    Write,            // write to an open file
    Truncate,         // cut an open file to a length
    SyncFile,         // the file's sync: its content and size on the disk
    Rename,           // put a file in another's place, at once
    SyncFolder,       // the folder's sync: its names on the disk
    Remove,           // remove a file
    ListFolder,       // the names in a folder
    RemoveUnheld,     // remove a leftover temporary that no process holds
    CreateFolder,     // make a folder (and the folders on its way)
};

const char* FileCallName(FileCall call);

// What FindTarget learns of the file that a replacement writes.
struct ReplaceTarget {
    std::string path;    // the real file, symbolic links followed
    std::string folder;  // its folder
    bool exists = false;
    std::uint64_t size = 0;  // of the old file
    // The old file's attributes that the new one keeps (owner, mode, identity), in the
    // implementation's own terms; the layer above only hands them back.
    std::uint64_t attributes[4] = {};
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Opens a regular file for reading; a folder or a device is refused as access denied.
    virtual Status OpenForReading(const std::string& path, FileHandle* file) = 0;
    // Up to capacity bytes into buffer; *count is 0 only at the end of the file.
    virtual Status Read(FileHandle file, char* buffer, std::size_t capacity,
                        std::size_t* count) = 0;
    // The file is released even when closing reports a failure.
    virtual Status Close(FileHandle file) = 0;

    // The file that a replacement of path writes: path, or where the symbolic links at it lead
    // (as far as the system's rules for shared folders allow). Refuses as access denied what
    // may not be replaced: a folder, a file that is not regular, a read-only file, and in a
    // shared folder that anyone may write a file of another user.
    virtual Status FindTarget(const std::string& path, ReplaceTarget* target) = 0;
    // A new file in target.folder for the new content, with the old file's attributes (or
    // those of a new file), held while it is open so that RemoveUnheld leaves it alone. *name
    // is its hidden name, or empty while it has none (NameTemporary gives it one).
    virtual Status CreateTemporary(const ReplaceTarget& target, FileHandle* file,
                                   std::string* name) = 0;
    virtual Status NameTemporary(FileHandle file, const std::string& name) = 0;
    // The target itself, for writing from its start; only the file that FindTarget found.
    virtual Status OpenInPlace(const ReplaceTarget& target, FileHandle* file) = 0;

    // Writes all of bytes.
    virtual Status Write(FileHandle file, std::string_view bytes) = 0;
    virtual Status Truncate(FileHandle file, std::uint64_t length) = 0;
    virtual Status SyncFile(FileHandle file) = 0;
    // Puts from in to's place at once: readers see the old file or the new one, never neither.
    virtual Status Rename(const std::string& from, const std::string& to) = 0;
    // Makes the folder's names durable; success where the system cannot or need not do it.
    virtual Status SyncFolder(const std::string& folder) = 0;
    virtual Status Remove(const std::string& path) = 0;
    // The names in folder, "." and ".." left out.
    virtual Status ListFolder(const std::string& folder, std::vector<std::string>* names) = 0;
    // Removes path when it is a regular file of this user that no process holds open as a
    // temporary; *removed tells whether it did.
    virtual Status RemoveUnheld(const std::string& path, bool* removed) = 0;
    // Makes folder, with the folders on its way, for this user alone; success when it exists.
    virtual Status CreateFolder(const std::string& folder) = 0;

    // The folder where this user's program state lives (the redo records of rewrites in
    // place), whether or not it exists yet; empty when there is none.
    virtual std::string StateFolder() = 0;
};

// The operating system's own file system; what every caller gets unless a test passes its own.
FileSystem& DefaultFileSystem();

// The same, taking the way of a file system that cannot make unnamed files (every temporary
// has its hidden name from the start): for tests of that way on a system that has them.
FileSystem& FileSystemWithNamedTemporaries();

// Hands every call to another file system; a test overrides the calls it wants to change.
class FileSystemWrapper : public FileSystem {
  public:
    explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

    Status OpenForReading(const std::string& path, FileHandle* file) override {
        return target_.OpenForReading(path, file);
    }
    Status Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
        return target_.Read(file, buffer, capacity, count);
    }
    Status Close(FileHandle file) override { return target_.Close(file); }
    Status FindTarget(const std::string& path, ReplaceTarget* target) override {
        return target_.FindTarget(path, target);
    }
    Status CreateTemporary(const ReplaceTarget& target, FileHandle* file,
                           std::string* name) override {
        return target_.CreateTemporary(target, file, name);
    }
    Status NameTemporary(FileHandle file, const std::string& name) override {
        return target_.NameTemporary(file, name);
    }
    Status OpenInPlace(const ReplaceTarget& target, FileHandle* file) override {
        return target_.OpenInPlace(target, file);
    }
    Status Write(FileHandle file, std::string_view bytes) override {
        return target_.Write(file, bytes);
    }
    Status Truncate(FileHandle file, std::uint64_t length) override {
        return target_.Truncate(file, length);
    }
    Status SyncFile(FileHandle file) override { return target_.SyncFile(file); }
    Status Rename(const std::string& from, const std::string& to) override {
        return target_.Rename(from, to);
    }
    Status SyncFolder(const std::string& folder) override { return target_.SyncFolder(folder); }
    Status Remove(const std::string& path) override { return target_.Remove(path); }
    Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
        return target_.ListFolder(folder, names);
    }
    Status RemoveUnheld(const std::string& path, bool* removed) override {
        return target_.RemoveUnheld(path, removed);
    }
    Status CreateFolder(const std::string& folder) override { return target_.CreateFolder(folder); }
    std::string StateFolder() override { return target_.StateFolder(); }

  private:
    FileSystem& target_;
};

}  // namespace platform
