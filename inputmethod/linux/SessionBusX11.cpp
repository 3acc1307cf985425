#include "inputmethod/SessionBus.h"

#include <xcb/xcb.h>
#include <QByteArray>
#include <QDBusConnection>

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <string>

#include "inputmethod/linux/BusEnvironmentLinux.h"
#include "inputmethod/linux/InputMethodRules.h"

namespace {

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// The user as dbus-launch names it: from the user database, not from the environment.
std::string UserName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return {};
    }
    return found->pw_name;
}

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t ExistingAtom(xcb_connection_t* connection, const std::string& name) {
    // An atom nobody has made announces nothing: it is not made here either.
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// What dbus-launch --autolaunch answers when a bus runs: the address property of the window
// that owns the selection, on the display that DISPLAY names. Empty when there is none.
std::string AnnouncedAddress(const std::string& selection) {
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        return {};
    }
    const xcb_atom_t owned = ExistingAtom(connection.get(), selection);
    const xcb_atom_t property = ExistingAtom(connection.get(), "_DBUS_SESSION_BUS_ADDRESS");
    if (owned == XCB_ATOM_NONE || property == XCB_ATOM_NONE) {
        return {};
    }
    const Owned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection.get(),
                                      xcb_get_selection_owner(connection.get(), owned), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return {};
    }
    // dbus-launch reads up to 1024 32-bit units and takes nothing longer.
    const Owned<xcb_get_property_reply_t> value(
        xcb_get_property_reply(
            connection.get(),
            xcb_get_property(connection.get(), 0, owner->owner, property, XCB_ATOM_STRING, 0, 1024),
            nullptr),
        &std::free);
    if (!value || value->type != XCB_ATOM_STRING || value->format != 8 || value->bytes_after != 0) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(value.get()));
    const int length = xcb_get_property_value_length(value.get());
    // The property holds the address and, as dbus-launch writes it, nothing after it.
    return std::string(bytes, static_cast<size_t>(length)).c_str();
}

}  // namespace

void inputmethod::ConnectAnnouncedSessionBus() {
    if (!SessionBusAutolaunched(ProcessEnvironment(false))) {
        return;
    }
    const std::string machineId = MachineId();
    const std::string user = UserName();
    if (machineId.empty() || user.empty()) {
        return;
    }
    const std::string address = AnnouncedAddress(AutolaunchSelection(user, machineId));
    if (address.empty()) {
        return;
    }
    // libdbus reads the variable when it first looks for the session bus, which Qt does here on
    // its connection thread while this one waits. It is taken away again afterwards, so that
    // the rest of the program sees the environment as it was (the input-method request leaves
    // an autolaunched bus alone).
    qputenv(kAddressVariable, QByteArray::fromStdString(address));
    QDBusConnection::sessionBus();
    qunsetenv(kAddressVariable);
}
