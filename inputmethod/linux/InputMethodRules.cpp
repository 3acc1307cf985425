/*
 * Works out which bus addresses to use and reads fcitx5's debug text, by string handling alone:
 * files, sockets and processes are reached only through the callables in BusEnvironment. For IBus
 * the path comes first, built from machine id and display, then the file at that path gives
 * address and pid, and the address counts only while that process lives. Unset and empty variables
 * are treated alike, and an address that can't be determined comes back as nullopt.
 */
#include "inputmethod/linux/InputMethodRules.h"

#include <charconv>
#include <vector>

namespace inputmethod {
namespace {

bool HasText(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// Gives one part more than there are separators, empty ones included: "a;;b" gives "a", "" and
// "b", and an empty text gives one empty part. The parts are views into the text, which must
// outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(end + 1);
    }
}

// D-Bus address values escape every byte outside a small set as %XX.
std::string EscapeAddressValue(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    // The unsigned type keeps both hex indexes within 0 to 15 for bytes above 0x7F too: 0xE3
    // becomes "%e3".
    for (const unsigned char c : value) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '/' || c == '.' ||
                           c == '\\' || c == '*';
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0xF];
        }
    }
    return escaped;
}

}  // namespace

std::optional<std::string> SessionBusAddress(const BusEnvironment& environment) {
    if (HasText(environment.sessionBusAddress)) {
        std::string kept;
        for (const std::string_view entry : Split(*environment.sessionBusAddress, ';')) {
            // An autolaunch entry could start a bus, so only the others stay, in their order:
            // "autolaunch:;unix:path=/tmp/b" gives "unix:path=/tmp/b".
            if (entry.empty() || entry.starts_with("autolaunch:")) {
                continue;
            }
            if (!kept.empty()) {
                kept += ';';
            }
            kept += entry;
        }
        if (kept.empty()) {
            // A variable that holds nothing but autolaunch entries ends the search here; the
            // runtime directory is not tried.
            return std::nullopt;
        }
        return kept;
    }
    if (HasText(environment.runtimeDir) && environment.isSocket) {
        const std::string socket = *environment.runtimeDir + "/bus";
        if (environment.isSocket(socket)) {
            return "unix:path=" + EscapeAddressValue(socket);
        }
    }
    return std::nullopt;
}

// True only with no address set, an X display named and no socket at "bus" in the runtime
// directory. Without an isSocket callable, that socket counts as absent.
bool SessionBusAutolaunched(const BusEnvironment& environment) {
    if (HasText(environment.sessionBusAddress) || !HasText(environment.x11Display)) {
        return false;
    }
    return !(HasText(environment.runtimeDir) && environment.isSocket &&
             environment.isSocket(*environment.runtimeDir + "/bus"));
}

// User "ann" and machine id "12ab" give "_DBUS_SESSION_BUS_SELECTION_ann_12ab".
std::string AutolaunchSelection(std::string_view userName, std::string_view machineId) {
    std::string name = "_DBUS_SESSION_BUS_SELECTION_";
    name += userName;
    name += '_';
    name += machineId;
    return name;
}

std::optional<std::string> IBusAddressFilePath(const BusEnvironment& environment) {
    if (environment.machineId.empty()) {
        return std::nullopt;
    }
    std::string configDir;
    // A relative XDG_CONFIG_HOME is passed over in favour of .config under HOME.
    if (HasText(environment.configHome) && environment.configHome->front() == '/') {
        configDir = *environment.configHome;
    } else if (HasText(environment.home)) {
        configDir = *environment.home + "/.config";
    } else {
        return std::nullopt;
    }

    // ibus names the file <machine id>-<host>-<display number>, Wayland before X11.
    std::string host = "unix";
    std::string number = "0";
    if (HasText(environment.waylandDisplay)) {
        // The whole Wayland name takes the number's place and the host stays "unix", as in
        // "unix-wayland-0".
        number = *environment.waylandDisplay;
    } else if (HasText(environment.x11Display)) {
        const std::string& display = *environment.x11Display;
        const size_t colon = display.find(':');
        // ":0.0" gives host "unix" and number "0"; "box:10.0" gives "box" and "10", the screen
        // after the dot being dropped. Without a colon the whole value is the host and the number
        // stays "0".
        if (colon != std::string::npos) {
            if (colon > 0) {
                host = display.substr(0, colon);
            }
            const std::string rest = display.substr(colon + 1);
            number = rest.substr(0, rest.find('.'));
        } else {
            host = display;
        }
    }
    return configDir + "/ibus/bus/" + environment.machineId + "-" + host + "-" + number;
}

std::optional<std::string> IBusAddress(const BusEnvironment& environment) {
    // An address from the environment wins as it stands, with no file read and no check of the
    // daemon.
    if (HasText(environment.ibusAddress)) {
        return environment.ibusAddress;
    }
    const std::optional<std::string> path = IBusAddressFilePath(environment);
    if (!path || !environment.readFile) {
        return std::nullopt;
    }
    const std::optional<std::string> content = environment.readFile(*path);
    if (!content) {
        return std::nullopt;
    }
    std::optional<std::string> address;
    std::optional<long> pid;
    for (std::string_view line : Split(*content, '\n')) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with("IBUS_ADDRESS=")) {
            address = std::string(line.substr(13));
        } else if (line.starts_with("IBUS_DAEMON_PID=")) {
            long value = 0;
            const std::string_view digits = line.substr(16);
            const auto [end, error] = std::from_chars(digits.begin(), digits.end(), value);
            // The rest of the line must be one number in range: "12x" leaves pid as it was. Zero
            // and negative values must not get through, because kill takes them for process groups
            // rather than one process.
            if (error == std::errc() && end == digits.end() && value > 0) {
                pid = value;
            }
        }
    }
    // A file left behind by a daemon that has ended names a dead socket.
    if (!address || address->empty() || !pid || !environment.processAlive ||
        !environment.processAlive(*pid)) {
        return std::nullopt;
    }
    return address;
}

bool FocusedContextBelongsTo(std::string_view debugInfo, std::string_view program) {
    // Lines look like "  IC [uuid] program:NAME frontend:dbus cap:... focus:1".
    static constexpr std::string_view programKey = " program:";
    static constexpr std::string_view frontendKey = " frontend:";
    for (std::string_view line : Split(debugInfo, '\n')) {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // The focus test below looks at the very end of the line, so trailing blanks and carriage
        // returns have to go first.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (!line.starts_with("IC [") || !line.ends_with(" focus:1")) {
            continue;
        }
        const size_t start = line.find(programKey);
        if (start == std::string_view::npos) {
            continue;
        }
        std::string_view name = line.substr(start + programKey.size());
        const size_t end = name.find(frontendKey);
        // Cutting at the frontend key lets a name contain spaces: "program:my app frontend:dbus"
        // gives "my app". Only when that key is missing does the name end at the first space.
        name = name.substr(0, end == std::string_view::npos ? name.find(' ') : end);
        // An empty program matches nothing, so a context that gives no name is never taken for
        // ours.
        if (!program.empty() && name == program) {
            return true;
        }
    }
    return false;
}

}  // namespace inputmethod
