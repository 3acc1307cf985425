#pragma once

// For tests: a file system that makes a chosen step fail with a chosen system error number, or
// kills the process just before it, and keeps a trace of every step it saw (in the way of
// leveldb's fault-injection environment). A step is named by its kind and, where one kind of
// step is taken on several files, by a part of the path of the file it is taken on ("the
// page's sync", "the record's sync"), so that a fault stays where it is when a step is added.

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace testsupport {

using platform::DefaultFileSystem;
using platform::FileCall;
using platform::FileCallName;
using platform::FileHandle;
using platform::FileSystem;
using platform::FileSystemWrapper;
using platform::ReplaceTarget;
using platform::Status;

class FaultyFileSystem : public FileSystemWrapper {
  public:
    explicit FaultyFileSystem(FileSystem& target = DefaultFileSystem())
        : FileSystemWrapper(target) {}

    // The nth step of kind call (counting from 1) taken on a file whose path holds on fails
    // with error (errno, or GetLastError on Windows), once. Several faults may be set.
    void Fail(FileCall call, int error, std::string on = "", int nth = 1) {
        faults_.push_back({call, std::move(on), nth, error});
    }
    // The process kills itself with SIGKILL just before that step.
    void Kill(FileCall call, std::string on = "", int nth = 1) {
        faults_.push_back({call, std::move(on), nth, 0});
    }
    // Where the redo records go; the system's own state folder unless set.
    void SetStateFolder(std::string folder) { stateFolder_ = std::move(folder); }

    // True when at least one fault was injected.
    bool Injected() const { return injected_; }
    // How many steps of kind call were taken (on a file whose path holds on).
    int Calls(FileCall call, std::string_view on = "") const {
        int count = 0;
        for (const Step& step : steps_)
            if (step.call == call && step.path.find(on) != std::string::npos)
                ++count;
        return count;
    }
    // "SyncFile /tmp/x/000105.txt", ... in step order: for failure messages.
    std::vector<std::string> Trace() const {
        std::vector<std::string> trace;
        for (const Step& step : steps_)
            trace.push_back(std::string(FileCallName(step.call)) + " " + step.path +
                            (step.failed ? " (failed)" : ""));
        return trace;
    }

    Status OpenForReading(const std::string& path, FileHandle* file) override {
        if (const Status status = Faulted(FileCall::OpenForReading, path); !status.Ok())
            return status;
        const Status status = FileSystemWrapper::OpenForReading(path, file);
        if (status.Ok())
            open_[file->value] = path;
        return status;
    }
    Status Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
        if (const Status status = Faulted(FileCall::Read, PathOf(file)); !status.Ok())
            return status;
        return FileSystemWrapper::Read(file, buffer, capacity, count);
    }
    Status Close(FileHandle file) override {
        const std::string path = PathOf(file);
        open_.erase(file.value);
        const Status status = Faulted(FileCall::Close, path);
        const Status closed = FileSystemWrapper::Close(file);  // released whatever it reports
        return status.Ok() ? closed : status;
    }
    Status FindTarget(const std::string& path, ReplaceTarget* target) override {
        if (const Status status = Faulted(FileCall::FindTarget, path); !status.Ok())
            return status;
        return FileSystemWrapper::FindTarget(path, target);
    }
    Status CreateTemporary(const ReplaceTarget& target, FileHandle* file,
                           std::string* name) override {
        if (const Status status = Faulted(FileCall::CreateTemporary, target.path); !status.Ok())
            return status;
        const Status status = FileSystemWrapper::CreateTemporary(target, file, name);
        if (status.Ok())
            open_[file->value] = target.path;
        return status;
    }
    Status NameTemporary(FileHandle file, const std::string& name) override {
        if (const Status status = Faulted(FileCall::NameTemporary, PathOf(file)); !status.Ok())
            return status;
        return FileSystemWrapper::NameTemporary(file, name);
    }
    Status OpenInPlace(const ReplaceTarget& target, FileHandle* file) override {
        if (const Status status = Faulted(FileCall::OpenInPlace, target.path); !status.Ok())
            return status;
        const Status status = FileSystemWrapper::OpenInPlace(target, file);
        if (status.Ok())
            open_[file->value] = target.path;
        return status;
    }
    Status Write(FileHandle file, std::string_view bytes) override {
        if (const Status status = Faulted(FileCall::Write, PathOf(file)); !status.Ok())
            return status;
        return FileSystemWrapper::Write(file, bytes);
    }
    Status Truncate(FileHandle file, std::uint64_t length) override {
        if (const Status status = Faulted(FileCall::Truncate, PathOf(file)); !status.Ok())
            return status;
        return FileSystemWrapper::Truncate(file, length);
    }
    Status SyncFile(FileHandle file) override {
        if (const Status status = Faulted(FileCall::SyncFile, PathOf(file)); !status.Ok())
            return status;
        return FileSystemWrapper::SyncFile(file);
    }
    Status Rename(const std::string& from, const std::string& to) override {
        if (const Status status = Faulted(FileCall::Rename, to); !status.Ok())
            return status;
        return FileSystemWrapper::Rename(from, to);
    }
    Status SyncFolder(const std::string& folder) override {
        if (const Status status = Faulted(FileCall::SyncFolder, folder); !status.Ok())
            return status;
        return FileSystemWrapper::SyncFolder(folder);
    }
    Status Remove(const std::string& path) override {
        if (const Status status = Faulted(FileCall::Remove, path); !status.Ok())
            return status;
        return FileSystemWrapper::Remove(path);
    }
    Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
        if (const Status status = Faulted(FileCall::ListFolder, folder); !status.Ok())
            return status;
        return FileSystemWrapper::ListFolder(folder, names);
    }
    Status RemoveUnheld(const std::string& path, bool* removed) override {
        if (const Status status = Faulted(FileCall::RemoveUnheld, path); !status.Ok())
            return status;
        return FileSystemWrapper::RemoveUnheld(path, removed);
    }
    Status CreateFolder(const std::string& folder) override {
        if (const Status status = Faulted(FileCall::CreateFolder, folder); !status.Ok())
            return status;
        return FileSystemWrapper::CreateFolder(folder);
    }
    std::string StateFolder() override {
        return stateFolder_.empty() ? FileSystemWrapper::StateFolder() : stateFolder_;
    }

  private:
    // At once, as a power cut would stop it: nothing is flushed or closed on the way out.
    [[noreturn]] static void KillThisProcess() {
        for (;;) {
#ifdef _WIN32
            ::TerminateProcess(::GetCurrentProcess(), 137);
#else
            ::kill(::getpid(), SIGKILL);
            ::pause();
#endif
        }
    }

    std::string PathOf(FileHandle file) const {
        const auto found = open_.find(file.value);
        return found == open_.end() ? "?" : found->second;
    }

    // Records the step; the failure to return when it is the one to fail.
    Status Faulted(FileCall call, const std::string& path) {
        steps_.push_back({call, path, false});
        for (Fault& fault : faults_) {
            if (fault.call != call || fault.done || path.find(fault.on) == std::string::npos ||
                Calls(call, fault.on) != fault.nth)
                continue;
            fault.done = true;
            injected_ = true;
            if (fault.error == 0)
                KillThisProcess();
            steps_.back().failed = true;
            return platform::StatusOfError(fault.error);
        }
        return Status();
    }

    struct Fault {
        FileCall call;
        std::string on;
        int nth;
        int error;  // 0: a kill
        bool done = false;
    };
    struct Step {
        FileCall call;
        std::string path;
        bool failed;
    };
    std::vector<Fault> faults_;
    std::vector<Step> steps_;
    std::map<std::intptr_t, std::string> open_;
    std::string stateFolder_;
    bool injected_ = false;
};

}  // namespace testsupport
