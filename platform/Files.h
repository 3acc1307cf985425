#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/IoFailure.h"

namespace platform {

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
    explicit InputFile(const std::string& path);  // throws IoFailure
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // True when path can be opened for reading now; leaves nothing open and never throws.
    static bool CanOpen(const std::string& path) noexcept;

    // Reads up to capacity bytes; 0 only at the end of the file. Throws IoFailure.
    std::size_t Read(char* buffer, std::size_t capacity);

    // Throws IoFailure; the file is released either way.
    void Close();

  private:
    std::string path_;
    std::intptr_t handle_ = -1;
};

// The new content of a file, written beside it and put in its place whole by Commit, so that
// readers only ever see the old or the new file. Until Commit the target is untouched; a
// replacement dropped without Commit leaves nothing behind.
class Replacement {
  public:
    // Refuses (code 5) a target that is a folder, not a regular file, or read-only. A symbolic
    // link at the target is followed, and its target is what gets replaced. Throws IoFailure.
    explicit Replacement(const std::string& path);
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    void Write(std::string_view bytes);  // throws IoFailure
    void Commit();                       // throws IoFailure

  private:
    void Discard() noexcept;

    std::string path_;    // as the caller named it, for failures
    std::string target_;  // the real file, symbolic links followed
    std::string folder_;
    std::string temporaryName_;  // empty while the new content is an unnamed file
    std::intptr_t handle_ = -1;
};

}  // namespace platform
