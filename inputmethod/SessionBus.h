#pragma once

namespace inputmethod {

// Connects Qt's session bus at once when libdbus would autolaunch it and the X display already
// announces the bus that an earlier autolaunch started for this user and machine: libdbus would
// start dbus-launch only to read that same address off the display, which costs a start-up some
// milliseconds. Otherwise does nothing, and the bus is connected at its first use as before
// (started by dbus-launch when there is none). On the GUI thread, once the application exists.
void ConnectAnnouncedSessionBus();

}  // namespace inputmethod
