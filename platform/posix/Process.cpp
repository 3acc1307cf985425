/*
 * Asks the kernel for the program's own path and for the process-wide working folder; a failed
 * folder call throws with errno, while a failed path lookup returns an empty string.
 */
#include "platform/Process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/Files.h"

namespace platform {

std::string ExecutablePath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0)
        return {};
    // readlink adds no terminator, so its count gives the length.
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::string WorkingFolder() {
    std::string folder(PATH_MAX, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            throw FailureFromError(errno, ".", FileStep::ChangeFolder);
        folder.resize(folder.size() * 2);
    }
    // The string is cut at getcwd's terminator, dropping the buffer's unused tail.
    folder.resize(folder.find('\0'));
    return folder;
}

void ChangeWorkingFolder(const std::string& path) {
    if (::chdir(path.c_str()) != 0)
        throw FailureFromError(errno, path, FileStep::ChangeFolder);
}

std::string DriveWorkingFolder(const std::string& driveRoot) {
    return driveRoot;
}

}  // namespace platform
