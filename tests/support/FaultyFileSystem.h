/*
 * Sits between the code under test and a real file system, and decides for each call whether it
 * goes through. Every override first reports to Faulted(), which counts the call by kind, adds it
 * to the trace and looks for a matching fault. On a match the override returns -1 with errno set,
 * as a failed system call would, and otherwise the base class passes the call on. A test sets its
 * faults with Fail() before the calls they are meant for, and afterwards reads Injected(), Calls()
 * and Trace() to learn what happened. Close and ExchangeUmask are the exceptions, since they reach
 * the base class even when a fault matches.
 */
#pragma once

// For tests: a file system that makes the N-th call of a chosen kind fail with a chosen error
// number, and keeps a trace of every call it saw (in the way of leveldb's fault-injection
// environment).

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace testsupport {

using platform::DefaultFileSystem;
using platform::FileCall;
using platform::FileCallName;
using platform::FileSystem;
using platform::FileSystemWrapper;

class FaultyFileSystem : public FileSystemWrapper {
  public:
    explicit FaultyFileSystem(FileSystem& target = DefaultFileSystem())
        : FileSystemWrapper(target) {}

    // The nth call (counting from 1) of call fails with error, once. Several faults may be set;
    // calls are counted from the construction.
    void Fail(FileCall call, int nth, int error) { faults_.push_back({call, nth, error}); }
    // True when at least one fault was injected.
    bool Injected() const { return injected_; }

    // Counts failed calls as well as those passed on. It searches with find() because operator[]
    // would add an entry, which a const method cannot do.
    int Calls(FileCall call) const {
        const auto found = counts_.find(call);
        return found == counts_.end() ? 0 : found->second;
    }
    // "Open /tmp/x", "Sync 7", ... in call order: for failure messages.
    const std::vector<std::string>& Trace() const { return trace_; }

    int Open(const std::string& path, int flags, mode_t mode) override {
        // A failing call stops here, so no file is created or truncated by it.
        if (Faulted(FileCall::Open, path))
            return -1;
        return FileSystemWrapper::Open(path, flags, mode);
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        if (Faulted(FileCall::Read, fd))
            return -1;
        return FileSystemWrapper::Read(fd, buffer, size);
    }
    ssize_t Write(int fd, const void* bytes, std::size_t size) override {
        // An injected failure writes nothing at all; a partial write is not imitated.
        if (Faulted(FileCall::Write, fd))
            return -1;
        return FileSystemWrapper::Write(fd, bytes, size);
    }
    int Sync(int fd) override {
        if (Faulted(FileCall::Sync, fd))
            return -1;
        return FileSystemWrapper::Sync(fd);
    }
    int Close(int fd) override {
        if (Faulted(FileCall::Close, fd)) {
            // Linux releases the descriptor whatever close reports.
            const int error = errno;
            // Calls the base class directly, so one Close is counted and traced once.
            FileSystemWrapper::Close(fd);
            // The real close may have changed errno, and the caller must see the injected number.
            errno = error;
            return -1;
        }
        return FileSystemWrapper::Close(fd);
    }
    int Stat(const std::string& path, struct stat* info) override {
        if (Faulted(FileCall::Stat, path))
            return -1;
        return FileSystemWrapper::Stat(path, info);
    }
    int LinkStat(const std::string& path, struct stat* info) override {
        if (Faulted(FileCall::LinkStat, path))
            return -1;
        return FileSystemWrapper::LinkStat(path, info);
    }
    int FileStat(int fd, struct stat* info) override {
        if (Faulted(FileCall::FileStat, fd))
            return -1;
        return FileSystemWrapper::FileStat(fd, info);
    }
    ssize_t ReadLink(const std::string& path, std::string* text) override {
        // On a fault, text is left as the caller passed it.
        if (Faulted(FileCall::ReadLink, path))
            return -1;
        return FileSystemWrapper::ReadLink(path, text);
    }
    int Link(int fd, const std::string& name) override {
        // The trace shows the new name, which says more in a failure message than the descriptor
        // would.
        if (Faulted(FileCall::Link, name))
            return -1;
        return FileSystemWrapper::Link(fd, name);
    }
    int Rename(const std::string& from, const std::string& to) override {
        // Both names go into one trace entry, separated by a space.
        if (Faulted(FileCall::Rename, from + " " + to))
            return -1;
        return FileSystemWrapper::Rename(from, to);
    }
    int Unlink(const std::string& path) override {
        if (Faulted(FileCall::Unlink, path))
            return -1;
        return FileSystemWrapper::Unlink(path);
    }
    int ChangeMode(int fd, mode_t mode) override {
        if (Faulted(FileCall::ChangeMode, fd))
            return -1;
        return FileSystemWrapper::ChangeMode(fd, mode);
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        if (Faulted(FileCall::ChangeOwner, fd))
            return -1;
        return FileSystemWrapper::ChangeOwner(fd, owner, group);
    }
    int Access(const std::string& path, int mode) override {
        if (Faulted(FileCall::Access, path))
            return -1;
        return FileSystemWrapper::Access(path, mode);
    }
    int GetFlags(int fd) override {
        if (Faulted(FileCall::GetFlags, fd))
            return -1;
        return FileSystemWrapper::GetFlags(fd);
    }
    int SetFlags(int fd, int flags) override {
        if (Faulted(FileCall::SetFlags, fd))
            return -1;
        return FileSystemWrapper::SetFlags(fd, flags);
    }
    int Truncate(int fd, off_t length) override {
        if (Faulted(FileCall::Truncate, fd))
            return -1;
        return FileSystemWrapper::Truncate(fd, length);
    }
    int ListFolder(const std::string& folder, std::vector<std::string>* names) override {
        if (Faulted(FileCall::ListFolder, folder))
            return -1;
        return FileSystemWrapper::ListFolder(folder, names);
    }
    mode_t ExchangeUmask(mode_t mask) override {
        // The result is dropped on purpose: the mask is exchanged even if a fault was set for this
        // kind.
        Faulted(FileCall::ExchangeUmask, std::to_string(mask));  // counted; umask cannot fail
        return FileSystemWrapper::ExchangeUmask(mask);
    }

  private:
    // Lets calls on a descriptor share the counting below, with the number as their trace text.
    bool Faulted(FileCall call, int fd) { return Faulted(call, std::to_string(fd)); }

    // Counts the call; true, with errno set, when it is the one to fail.
    bool Faulted(FileCall call, const std::string& what) {
        // A new entry starts at 0, so the first call of a kind counts as 1, in step with Fail().
        // After Fail(FileCall::Sync, 2, EIO) the first Sync passes, the second fails with EIO and
        // the third passes again, because the count never returns to 2.
        const int count = ++counts_[call];
        trace_.push_back(std::string(FileCallName(call)) + " " + what);
        const Fault* fault = nullptr;
        // The search runs to the end, so of two faults for the same kind and number the one set
        // last gives the error.
        for (const Fault& candidate : faults_)
            if (candidate.call == call && candidate.nth == count)
                fault = &candidate;
        if (fault == nullptr)
            return false;
        errno = fault->error;
        injected_ = true;
        // Marks the entry added above, which is still the last one.
        trace_.back() += " (failed)";
        return true;
    }

    struct Fault {
        FileCall call;
        int nth;
        int error;
    };
    // Faults stay here after they fire; the rising counts keep them from firing twice.
    std::vector<Fault> faults_;
    // Holds only the kinds called so far, each with its own count, so a Read does not bring a
    // Write fault nearer.
    std::map<FileCall, int> counts_;
    std::vector<std::string> trace_;
    bool injected_ = false;
};

}  // namespace testsupport
