// Reading and replacing files over the file-system seam: the order of the steps, written once
// for every system.

#include "platform/Files.h"

#include "platform/PathSyntax.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using Kind = Status::Kind;

// Whether c separates folders here: '/' on every system, and the system's own joining
// separator (the backslash on Windows, which is one of a name's characters on POSIX).
bool IsSeparator(char c) {
    return c == '/' || c == NativePathSyntax().separators.front();
}

std::string BaseName(const std::string& path) {
    for (std::size_t at = path.size(); at > 0; --at) {
        if (IsSeparator(path[at - 1]))
            return path.substr(at);
    }
    return path;
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsSeparator(folder.back()))
        return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string HiddenTemporaryName(const ReplaceTarget& target) {
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return Joined(target.folder, "." + BaseName(target.path) + "." + suffix + ".tmp");
}

const char* FileCallName(FileCall call) {
    switch (call) {
        case FileCall::OpenForReading:
            return "OpenForReading";
        case FileCall::Read:
            return "Read";
        case FileCall::Close:
            return "Close";
        case FileCall::FindTarget:
            return "FindTarget";
        case FileCall::CreateTemporary:
            return "CreateTemporary";
        case FileCall::NameTemporary:
            return "NameTemporary";
        case FileCall::OpenInPlace:
            return "OpenInPlace";
        case FileCall::Write:
            return "Write";
        case FileCall::Truncate:
            return "Truncate";
        case FileCall::SyncFile:
            return "SyncFile";
        case FileCall::Rename:
            return "Rename";
        case FileCall::SyncFolder:
            return "SyncFolder";
        case FileCall::Remove:
            return "Remove";
        case FileCall::ListFolder:
            return "ListFolder";
        case FileCall::RemoveUnheld:
            return "RemoveUnheld";
        case FileCall::CreateFolder:
            return "CreateFolder";
    }
    return "?";
}

namespace {

// Whether name is one of our temporaries of the file base: ".<base>.<16 hex digits>.tmp".
bool IsTemporaryOf(const std::string& name, const std::string& base) {
    const std::string prefix = "." + base + ".";
    const std::string suffix = ".tmp";
    constexpr std::size_t kHexDigits = 16;
    if (name.size() != prefix.size() + kHexDigits + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    const std::string_view digits = std::string_view(name).substr(prefix.size(), kHexDigits);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

[[noreturn]] void Fail(const Status& status, const std::string& path, FileStep step) {
    throw FailureFromError(status.SystemError(), path, step);
}

// --- Redo records of rewrites in place ---------------------------------------------------
//
// A record is the new content followed by a trailer: "\n<magic>\0<path>\0<old size>\0<new
// size>\0<checksum>\0" and the trailer's length as 8 hex digits. It is put in place by a
// rename, so that it is there whole or not at all; the checksum guards against anything else.

constexpr std::string_view kRecordMagic = "TAVRO-REWRITE-1";
constexpr std::size_t kCopyBuffer = 64 * 1024;

std::uint64_t Checksum(std::string_view bytes, std::uint64_t sum = 14695981039346656037ull) {
    for (const unsigned char byte : bytes) {
        sum ^= byte;
        sum *= 1099511628211ull;  // 64-bit FNV-1a
    }
    return sum;
}

std::string Hex(std::uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// The record's name for a file: one per file, so that a later rewrite replaces an older one.
std::string RecordName(const std::string& target) {
    return "rewrite-" + Hex(Checksum(target), 16) + ".redo";
}

std::string Trailer(const std::string& target, std::uint64_t oldSize, std::uint64_t newSize,
                    std::uint64_t sum) {
    std::string trailer = "\n";
    trailer += kRecordMagic;
    trailer += '\0';
    trailer += target;
    trailer += '\0';
    trailer += std::to_string(oldSize) + '\0' + std::to_string(newSize) + '\0' + Hex(sum, 16);
    trailer += '\0';
    return trailer + Hex(trailer.size() + 8, 8);
}

struct Record {
    std::string target;
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::string content;
};

// Reads a whole file.
Status ReadWhole(FileSystem& files, const std::string& path, std::string* bytes) {
    FileHandle file;
    Status status = files.OpenForReading(path, &file);
    if (!status.Ok())
        return status;
    bytes->clear();
    std::string buffer(kCopyBuffer, '\0');
    for (std::size_t count = 0;
         (status = files.Read(file, buffer.data(), buffer.size(), &count)).Ok() && count > 0;)
        bytes->append(buffer.data(), count);
    const Status closed = files.Close(file);
    return status.Ok() ? closed : status;
}

bool ParseRecord(const std::string& bytes, Record* record) {
    if (bytes.size() < 8)
        return false;
    char* end = nullptr;
    const std::string lengthText = bytes.substr(bytes.size() - 8);
    const unsigned long long length = std::strtoull(lengthText.c_str(), &end, 16);
    if (end != lengthText.c_str() + 8 || length < 8 || length > bytes.size())
        return false;
    const std::size_t contentSize = bytes.size() - length;
    std::vector<std::string> fields;
    std::size_t at = contentSize;
    if (bytes[at++] != '\n')
        return false;
    while (fields.size() < 5) {
        const auto zero = bytes.find('\0', at);
        if (zero == std::string::npos || zero >= bytes.size() - 8)
            return false;
        fields.push_back(bytes.substr(at, zero - at));
        at = zero + 1;
    }
    if (at != bytes.size() - 8 || fields[0] != kRecordMagic || fields[1].empty())
        return false;
    record->target = fields[1];
    record->oldSize = std::strtoull(fields[2].c_str(), nullptr, 10);
    record->newSize = std::strtoull(fields[3].c_str(), nullptr, 10);
    record->content = bytes.substr(0, contentSize);
    return record->newSize == contentSize && Hex(Checksum(record->content), 16) == fields[4];
}

// Whether the file holds size bytes of the given checksum.
bool HoldsContent(FileSystem& files, const std::string& path, std::uint64_t size,
                  std::uint64_t sum) {
    std::string bytes;
    return ReadWhole(files, path, &bytes).Ok() && bytes.size() == size && Checksum(bytes) == sum;
}

// Writes content over the file in place, cuts it to its length and syncs it.
Status RewriteInPlace(FileSystem& files, const ReplaceTarget& target, std::string_view content) {
    FileHandle file;
    Status status = files.OpenInPlace(target, &file);
    if (!status.Ok())
        return status;
    status = files.Write(file, content);
    if (status.Ok())
        status = files.Truncate(file, content.size());
    if (status.Ok())
        status = files.SyncFile(file);
    const Status closed = files.Close(file);
    return status.Ok() ? closed : status;
}

// Finishes the rewrite that the record at recordPath describes, then removes the record; a
// record that is not there is success. A damaged record, or one whose file is gone or was since
// changed by someone else (a size the rewrite could not have left), is dropped and the file
// kept as it is. Where the file is whole and only the record's removal fails, that failure is
// returned only when removalMatters: a record left whose file holds its content is harmless
// until the file is next saved, and that save removes it first.
// A record that is not there gives its status in *missing when that is asked for.
Status FinishRewrite(FileSystem& files, const std::string& folder, const std::string& recordPath,
                     bool removalMatters, Status* missing = nullptr) {
    std::string bytes;
    Record record;
    Status status = ReadWhole(files, recordPath, &bytes);
    if (status.Is(Kind::Missing)) {
        if (missing != nullptr)
            *missing = status;
        return Status();
    }
    if (!status.Ok())
        return status;
    // Only records in a folder of this user's own that nobody else may write are applied.
    status = files.CreateFolder(folder);
    if (!status.Ok())
        return status;
    if (ParseRecord(bytes, &record)) {
        ReplaceTarget target;
        status = files.FindTarget(record.target, &target);
        if (!status.Ok())
            return status;
        const std::uint64_t low = std::min(record.oldSize, record.newSize);
        const std::uint64_t high = std::max(record.oldSize, record.newSize);
        std::string current;
        const bool done = target.size == record.newSize &&
                          ReadWhole(files, target.path, &current).Ok() && current == record.content;
        if (target.exists && !done && target.size >= low && target.size <= high) {
            status = RewriteInPlace(files, target, record.content);
            if (!status.Ok())
                return status;
        }
    }
    // Another instance may have finished and removed the same record meanwhile.
    status = files.Remove(recordPath);
    if (status.Is(Kind::Missing))
        return Status();
    if (status.Ok())
        status = files.SyncFolder(folder);
    return removalMatters ? status : Status();
}

}  // namespace

// --- Reading ----------------------------------------------------------------------------

InputFile::InputFile(const std::string& path, FileSystem& files) : files_(files), path_(path) {
    if (const Status status = files.OpenForReading(path, &handle_); !status.Ok())
        Fail(status, path, FileStep::OpenForReading);
}

InputFile::InputFile(const std::string& path, IfPresent, FileSystem& files)
    : files_(files), path_(path) {
    if (const Status status = files.OpenForReading(path, &handle_);
        !status.Ok() && !status.Is(Kind::Missing))
        Fail(status, path, FileStep::OpenForReading);
}

InputFile::~InputFile() {
    if (handle_.Valid())
        files_.Close(handle_);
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

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
    std::size_t count = 0;
    if (const Status status = files_.Read(handle_, buffer, capacity, &count); !status.Ok())
        Fail(status, path_, FileStep::Read);
    return count;
}

void InputFile::Close() {
    const FileHandle file = handle_;
    handle_ = FileHandle{};
    if (const Status status = files_.Close(file); !status.Ok())
        Fail(status, path_, FileStep::Close);
}

// --- Replacing --------------------------------------------------------------------------

Replacement::Replacement(const std::string& path, FileSystem& files) : files_(files), path_(path) {
    if (const Status status = files.FindTarget(path, &target_); !status.Ok())
        Fail(status, path, FileStep::OpenForWriting);

    // An unfinished rewrite of this file is finished first, so that this save starts from a
    // whole file and a later replay cannot undo it.
    std::string state;
    if (target_.exists && !(state = files.StateFolder()).empty()) {
        const std::string record = Joined(state, RecordName(target_.path));
        if (const Status status = FinishRewrite(files, state, record, true); !status.Ok())
            Fail(status, path, FileStep::OpenForWriting);
    }

    std::string name;
    const Status created = files.CreateTemporary(target_, &handle_, &name);
    if (created.Ok()) {
        temporaryName_ = name;
        return;
    }
    if (!target_.exists || !created.Is(Kind::Denied))
        Fail(created, path, FileStep::OpenForWriting);

    // The folder refuses new files but the file may be written (FindTarget checked): it is
    // rewritten where it is, under a redo record in the state folder. The content is gathered
    // in that record's temporary.
    if (state.empty())
        Fail(created, path, FileStep::OpenForWriting);
    ReplaceTarget record;
    Status status = files.CreateFolder(state);
    if (status.Is(Kind::Missing))  // no place for the record: the folder's refusal stands
        status = created;
    if (status.Ok())
        status = files.FindTarget(Joined(state, RecordName(target_.path)), &record);
    if (status.Ok())
        status = files.CreateTemporary(record, &handle_, &name);
    if (!status.Ok())
        Fail(status, path, FileStep::OpenForWriting);
    inPlace_ = true;
    temporaryName_ = name;
    recordTarget_ = record;
}

Replacement::~Replacement() {
    Discard();
}

void Replacement::Discard() noexcept {
    if (handle_.Valid())
        files_.Close(handle_);
    handle_ = FileHandle{};
    if (!temporaryName_.empty())
        files_.Remove(temporaryName_);
    temporaryName_.clear();
}

void Replacement::Write(std::string_view bytes) {
    if (const Status status = files_.Write(handle_, bytes); !status.Ok()) {
        Discard();
        Fail(status, path_, FileStep::Write);
    }
    written_ += bytes.size();
    if (inPlace_)
        sum_ = Checksum(bytes, sum_);
}

// Puts the open temporary in place of target: its content on the disk first, then its name.
void Replacement::PutInPlace(const ReplaceTarget& target) {
    auto fail = [&](const Status& status) {
        Discard();
        Fail(status, path_, FileStep::Replace);
    };
    // The content must be on the disk before the name points at it.
    if (const Status status = files_.SyncFile(handle_); !status.Ok())
        fail(status);
    if (temporaryName_.empty()) {
        // An unnamed file gets a hidden name first; the rename then puts it in place at once.
        std::string name;
        Status status;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = HiddenTemporaryName(target);
            status = files_.NameTemporary(handle_, name);
            if (!status.Is(Kind::Exists))
                break;
        }
        if (!status.Ok())
            fail(status);
        temporaryName_ = name;
    }
    // Renamed while still open, so that the clean-up of another save sees it held throughout.
    if (const Status status = files_.Rename(temporaryName_, target.path); !status.Ok())
        fail(status);
    temporaryName_.clear();
    const FileHandle file = handle_;
    handle_ = FileHandle{};
    if (const Status status = files_.Close(file); !status.Ok())
        fail(status);
}

void Replacement::Commit() {
    if (inPlace_) {
        CommitInPlace();
        return;
    }
    PutInPlace(target_);
    RemoveLeftovers(target_);
    if (const Status status = files_.SyncFolder(target_.folder); !status.Ok())
        Fail(status, path_, FileStep::Replace);
}

void Replacement::CommitInPlace() {
    // 1. The record, whole and durable: the new content, then what it is for.
    if (const Status status =
            files_.Write(handle_, Trailer(target_.path, target_.size, written_, sum_));
        !status.Ok()) {
        Discard();
        Fail(status, path_, FileStep::Write);
    }
    PutInPlace(recordTarget_);
    if (const Status status = files_.SyncFolder(recordTarget_.folder); !status.Ok())
        Fail(status, path_, FileStep::Replace);
    // 2. The rewrite itself, from the record; a failure on the way leaves the record to finish
    // it. 3. The record's removal, durable: a record left over is harmless, as the file then
    // holds its content already.
    Status missing;
    if (const Status status =
            FinishRewrite(files_, recordTarget_.folder, recordTarget_.path, false, &missing);
        !status.Ok())
        Fail(status, path_, FileStep::Replace);
    // Another instance finished a record of this file meanwhile and removed it: ours, or its
    // own renamed over ours. Only the first leaves this save's content in the file.
    if (!missing.Ok() && !HoldsContent(files_, target_.path, written_, sum_))
        Fail(missing, path_, FileStep::Replace);
    RemoveLeftovers(recordTarget_);
}

// A save killed between the temporary's name and the rename leaves the temporary behind. Each
// later save of the same file removes such leftovers: our exact name pattern, a regular file
// of this user that no process holds open (a running save holds its own). This is tidying
// only: what cannot be listed or removed is left for the next save.
void Replacement::RemoveLeftovers(const ReplaceTarget& target) noexcept {
    std::vector<std::string> names;
    if (!files_.ListFolder(target.folder, &names).Ok())
        return;
    const std::string base = BaseName(target.path);
    for (const std::string& name : names) {
        bool removed = false;
        if (IsTemporaryOf(name, base))
            files_.RemoveUnheld(Joined(target.folder, name), &removed);
    }
}

void ReplayRewrites(FileSystem& files) noexcept {
    const std::string state = files.StateFolder();
    std::vector<std::string> names;
    // Only records in a folder of this user's own that nobody else may write are replayed.
    if (state.empty() || !files.ListFolder(state, &names).Ok() || !files.CreateFolder(state).Ok())
        return;
    for (const std::string& name : names) {
        if (name.starts_with("rewrite-") && name.ends_with(".redo"))
            FinishRewrite(files, state, Joined(state, name), true);
    }
}

}  // namespace platform
