#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/IoFailure.h"

namespace platform {

class FileSystem;
FileSystem& DefaultFileSystem();  // see FileSystem.h

// The file step that failed; with the error number it decides the failure's code.
enum class FileStep {
    OpenForReading,
    Read,
    Close,
    OpenForWriting,
    Write,
    Replace,
    ChangeFolder,  // making a folder the working folder, or reading which one it is
    OpenFolder,    // opening a folder to list what it holds
};

// The one place where the system's error numbers become IoFailure codes.
IoFailure FailureFromError(int error, const std::string& path, FileStep step);

// A file open for reading. The destructor releases it without reporting anything.
class InputFile {
  public:
    // Throws IoFailure.
    explicit InputFile(const std::string& path, FileSystem& files = DefaultFileSystem());
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // True when path can be opened for reading now; leaves nothing open and never throws.
    static bool CanOpen(const std::string& path, FileSystem& files = DefaultFileSystem()) noexcept;

    // Whether path can be opened for reading now, telling a file that is not there apart from
    // a failure: false when it is missing, a folder, not readable or held by another program
    // (ENOENT, ENOTDIR, EISDIR, EACCES, EPERM); any other failure of the open, the checks or the
    // close is thrown as IoFailure. Leaves nothing open.
    static bool Probe(const std::string& path, FileSystem& files = DefaultFileSystem());

    // Reads up to capacity bytes; 0 only at the end of the file. Throws IoFailure.
    std::size_t Read(char* buffer, std::size_t capacity);

    // Throws IoFailure; the file is released either way.
    void Close();

  private:
    FileSystem& files_;
    std::string path_;
    std::intptr_t handle_ = -1;
};

// The new content of a file, written beside it and put in its place whole by Commit, so that
// readers only ever see the old or the new file. Until Commit the target is untouched; a
// replacement dropped without Commit leaves nothing behind.
// Where the folder refuses new files but the file itself may be written, the file is rewritten
// where it is instead (from its start, then cut to the new length and synced): a failure or
// a crash on the way can then leave it torn.
class Replacement {
  public:
    // Refuses (code 5) a target that is a folder, not a regular file, or read-only. A symbolic
    // link at the target is followed, and its target is what gets replaced; in a sticky folder
    // that anyone may write (like /tmp) only a link of the saving user or of the folder's owner
    // is followed, as the kernel does, and any other is refused (code 5). Throws IoFailure.
    explicit Replacement(const std::string& path, FileSystem& files = DefaultFileSystem());
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    void Write(std::string_view bytes);  // throws IoFailure
    void Commit();                       // throws IoFailure

  private:
    void OpenInPlace(unsigned long long device, unsigned long long inode);
    void Discard() noexcept;
    void RemoveLeftovers() noexcept;

    FileSystem& files_;
    std::string path_;    // as the caller named it, for failures
    std::string target_;  // the real file, symbolic links followed
    std::string folder_;
    std::string temporaryName_;  // empty while the new content is an unnamed file
    std::intptr_t handle_ = -1;
    bool inPlace_ = false;   // writing into the target itself
    long long written_ = 0;  // bytes written so far
};

}  // namespace platform
