/*
 * Gathers from the running process what the bus rules look at: environment variables, a socket
 * test and, only on request, the machine id, a file reader and a process check. All of it goes
 * into one BusEnvironment of plain values and callables, through which the rules reach the system.
 * Without the IBus part the machine id stays empty, and then IBusAddressFilePath gives no path.
 */
#include "inputmethod/linux/BusEnvironmentLinux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace inputmethod {
namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// Only a failed open gives nullopt; a read error later returns what came before it. The size is
// tested before each append, so the cap is loose: at 65535 bytes a full 4096-byte read still goes
// in.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count > 0 && content.size() < 65536) {
            content.append(buffer, static_cast<size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(file);
    return content;
}

}  // namespace

std::string MachineId() {
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        if (std::optional<std::string> id = ReadSmallFile(path)) {
            // The id becomes part of a file name and of an X selection name, so the file's line
            // end must go. A blank file falls through to the next path.
            while (!id->empty() && (id->back() == '\n' || id->back() == ' ')) {
                id->pop_back();
            }
            if (!id->empty()) {
                return *id;
            }
        }
    }
    return {};
}

BusEnvironment ProcessEnvironment(bool withIBusFiles) {
    BusEnvironment environment;
    environment.sessionBusAddress = Variable("DBUS_SESSION_BUS_ADDRESS");
    environment.runtimeDir = Variable("XDG_RUNTIME_DIR");
    environment.ibusAddress = Variable("IBUS_ADDRESS");
    environment.configHome = Variable("XDG_CONFIG_HOME");
    environment.home = Variable("HOME");
    environment.x11Display = Variable("DISPLAY");
    environment.waylandDisplay = Variable("WAYLAND_DISPLAY");
    environment.isSocket = [](const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
    };
    if (withIBusFiles) {
        // Read once per process, an empty result included. The GUI thread and the worker thread
        // both come here, and the initialisation of a local static is thread-safe.
        static const std::string machineId = MachineId();
        environment.machineId = machineId;
        environment.readFile = ReadSmallFile;
        environment.processAlive = [](long pid) {
            // Signal 0 delivers nothing and only checks the target; EPERM means that the process
            // exists but belongs to another user.
            return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
        };
    }
    return environment;
}

}  // namespace inputmethod
