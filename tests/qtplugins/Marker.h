#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

// Leaves "<this library's path>.loaded" behind as soon as the library is loaded, before Qt
// asks anything of the plugin in it.
namespace {

__attribute__((constructor)) void LeaveMarker() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LeaveMarker), &info) == 0 || info.dli_fname == nullptr)
        return;
    const std::string marker = std::string(info.dli_fname) + ".loaded";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace
