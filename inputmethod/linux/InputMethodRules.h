#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The rules by which the Linux input-method request finds its buses and reads fcitx5's answers,
// and by which start-up tells when libdbus would autolaunch the session bus. Plain functions
// over values, so that they are tested without a bus.
namespace inputmethod {

// What the rules look at; taken from the process environment and the file system in the program.
struct BusEnvironment {
    std::optional<std::string> sessionBusAddress;  // DBUS_SESSION_BUS_ADDRESS
    std::optional<std::string> runtimeDir;         // XDG_RUNTIME_DIR
    std::optional<std::string> ibusAddress;        // IBUS_ADDRESS
    std::optional<std::string> configHome;         // XDG_CONFIG_HOME
    std::optional<std::string> home;               // HOME
    std::optional<std::string> x11Display;         // DISPLAY
    std::optional<std::string> waylandDisplay;     // WAYLAND_DISPLAY
    std::string machineId;
    std::function<bool(const std::string& path)> isSocket;
    std::function<std::optional<std::string>(const std::string& path)> readFile;
    std::function<bool(long pid)> processAlive;
};

// The session bus to use, or nothing. Never an address that makes libdbus launch a bus
// ("autolaunch:"), and no guess beyond the variable and $XDG_RUNTIME_DIR/bus.
std::optional<std::string> SessionBusAddress(const BusEnvironment& environment);

// Whether libdbus, asked for the session bus, would autolaunch it (start dbus-launch, which reads
// the bus off the X display or starts one): no address in the variable (unset or empty), no
// $XDG_RUNTIME_DIR/bus socket, and an X display to autolaunch on.
bool SessionBusAutolaunched(const BusEnvironment& environment);

// The X selection by which dbus-launch announces the bus it started for this user and machine.
std::string AutolaunchSelection(std::string_view userName, std::string_view machineId);

// The file in which a running ibus-daemon publishes its bus for this display.
std::optional<std::string> IBusAddressFilePath(const BusEnvironment& environment);

// IBus's own bus: IBUS_ADDRESS, else the address file when the daemon named in it still runs.
std::optional<std::string> IBusAddress(const BusEnvironment& environment);

// Whether fcitx5's DebugInfo() text shows a focused input context of the program with this
// executable file name (the name fcitx5's Qt module reports for its contexts).
bool FocusedContextBelongsTo(std::string_view debugInfo, std::string_view program);

}  // namespace inputmethod
