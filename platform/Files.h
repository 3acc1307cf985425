#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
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

// The one place per system where its error numbers (errno, GetLastError) become IoFailure codes.
IoFailure FailureFromError(int systemError, const std::string& path, FileStep step);

// A fresh hidden name beside target for its new content: ".<name>.<16 hex digits>.tmp". A save
// that dies before its rename leaves such a file, which a later save of the same file removes.
std::string HiddenTemporaryName(const ReplaceTarget& target);

// A file open for reading. The destructor releases it without reporting anything.
class InputFile {
  public:
    // Throws IoFailure.
    explicit InputFile(const std::string& path, FileSystem& files = DefaultFileSystem());
    // The same, except that a file that is not there opens nothing and throws nothing: then
    // Present() is false: one open tells both.
    struct IfPresent {};
    InputFile(const std::string& path, IfPresent, FileSystem& files = DefaultFileSystem());
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // True when path can be opened for reading now; leaves nothing open and never throws.
    static bool CanOpen(const std::string& path, FileSystem& files = DefaultFileSystem()) noexcept;

    bool Present() const { return handle_.Valid(); }

    // Reads up to capacity bytes; 0 only at the end of the file. Throws IoFailure.
    std::size_t Read(char* buffer, std::size_t capacity);

    // Throws IoFailure; the file is released either way.
    void Close();

  private:
    FileSystem& files_;
    std::string path_;
    FileHandle handle_;
};

// The new content of a file, written beside it and put in its place whole by Commit, so that
// readers only ever see the old or the new file. Until Commit the target is untouched; a
// replacement dropped without Commit leaves nothing behind.
// Where the folder refuses new files but the file itself may be written, the file is rewritten
// where it is instead, under a redo record: the new content is first kept whole and synced in
// the user's state folder, so that a failure or a crash on the way is mended by
// ReplayRewrites (at the next start, or before the next save of that file).
class Replacement {
  public:
    // Refuses (code 5) a target that is a folder, not a regular file, read-only, or in a
    // shared sticky folder another user's file or link (see FileSystem::FindTarget). A symbolic
    // link at the target is followed, and its target is what gets replaced. Throws IoFailure.
    explicit Replacement(const std::string& path, FileSystem& files = DefaultFileSystem());
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    void Write(std::string_view bytes);  // throws IoFailure
    void Commit();                       // throws IoFailure

  private:
    void Discard() noexcept;
    void PutInPlace(const ReplaceTarget& target);
    void CommitInPlace();
    void RemoveLeftovers(const ReplaceTarget& target) noexcept;

    FileSystem& files_;
    std::string path_;  // as the caller named it, for failures
    ReplaceTarget target_;
    std::string temporaryName_;  // empty while the new content is an unnamed file
    FileHandle handle_;
    bool inPlace_ = false;        // the new content goes into a redo record first
    ReplaceTarget recordTarget_;  // that record
    std::uint64_t written_ = 0;
    std::uint64_t sum_ = 14695981039346656037ull;  // the record's checksum of what was written
};

// Holds a folder open and names it, while the object lives, by a path of plain characters that
// leads to it (/proc/self/fd/N here): for a list of paths that is split at a character that the
// folder's own path may hold. Path() is empty when the folder cannot be held.
class HeldFolder {
  public:
    explicit HeldFolder(const std::string& folder);
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    const std::string& Path() const { return path_; }

  private:
    std::intptr_t handle_ = -1;
    std::string path_;
};

// Finishes every rewrite in place that a redo record in the state folder says was begun and
// not finished (a crash, a kill, a failure on the way): the file gets the record's content
// whole, or is left as it is when it holds that already; the record is then removed. A record
// that cannot be finished now is kept for the next time. Throws nothing.
void ReplayRewrites(FileSystem& files = DefaultFileSystem()) noexcept;

}  // namespace platform
