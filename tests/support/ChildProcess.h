#pragma once

// Runs part of a test in a forked child, for what only a process of its own can show: a
// lowered descriptor limit, a setting read once per process, a system-call filter.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace testsupport {

// What the child handed back.
struct ChildReport {
    bool finished = false;  // the child ran its body to the end and exited normally
    std::string output;     // what the body returned
};

// Forks, runs body in the child and returns what body returned there, read through a pipe.
// A body that throws, or a child killed on the way, gives finished == false.
inline ChildReport RunInChild(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {false, std::string("cannot make a pipe: ") + std::strerror(errno)};
    // Buffered output would otherwise be written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return {false, std::string("cannot fork: ") + std::strerror(error)};
    }
    if (child == 0) {
        ::close(channel[0]);
        int status = 0;
        try {
            const std::string output = body();
            for (std::size_t done = 0; done < output.size();) {
                const ssize_t n = ::write(channel[1], output.data() + done, output.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    status = 2;
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
        } catch (...) {
            status = 3;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    ::close(channel[1]);
    ChildReport report;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    report.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return report;
}

}  // namespace testsupport
