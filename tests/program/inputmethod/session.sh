# shellcheck shell=bash
# Shared by the input-method tests (sourced, after ../lib/desktop.sh): a private session bus.

# start_session_bus: a private session bus at $XDG_RUNTIME_DIR/bus, exported.
start_session_bus() {
    dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=3 3>"$work/bus-address" 2>"$work/dbus.log" &
    wait_until test -s "$work/bus-address" || fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

has_owner() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}
