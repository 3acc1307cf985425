#!/usr/bin/env bash
# Where nothing names a session bus (no DBUS_SESSION_BUS_ADDRESS, no $XDG_RUNTIME_DIR/bus), the
# first Tavro on a display gets one as libdbus autolaunches it, through dbus-launch; a Tavro
# started after it connects to the same bus, which the display now announces, without starting
# dbus-launch to read the address.
#   autolaunched_bus.sh TAVRO
set -u
here=$(cd "$(dirname "$0")" && pwd)
tavro=${1:?usage: autolaunched_bus.sh TAVRO}
. "$here/../lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xprop setpriv strace dbus-send dbus-launch dbus-daemon
machine_id=$(cat /var/lib/dbus/machine-id 2>/dev/null || cat /etc/machine-id 2>/dev/null)
[ -n "$machine_id" ] || skip "the machine has no D-Bus machine id"

work=$(mktemp -d /tmp/tavro-bus.XXXXXX) || fail "cannot make a temporary folder"
bus_pid= tavro_pid=
# Tavro first: strace, which desktop_stop would end, waits for its tracee.
# A Tavro whose pid was not read yet is found as strace's child.
trap 'kill $tavro_pid $bus_pid $(pgrep -P "${program_pid:-0}") 2>/dev/null; desktop_stop; rm -rf "$work"' EXIT
desktop_start
mkdir -p "$work/prog" "$work/journal"
cp "$tavro" "$work/prog/tavro"
printf '%s/journal\r\n' "$work" >"$work/prog/tavro.ini"
export LC_ALL=C.UTF-8 HOME=$work
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_IM_MODULE XMODIFIERS QT_QPA_PLATFORM

# start CASE: Tavro, with every program it runs written to CASE.trace; its pid in tavro_pid.
start() {
    # Programs that Tavro starts are left alone once they have started: dbus-launch leaves a
    # daemon behind, which strace would otherwise wait for.
    run_program "$work/$1.log" strace -f -qq --detach-on=execve -e trace=execve \
        -o "$work/$1.trace" "$work/prog/tavro"
    # strace makes the file before it writes the line: an empty file is no start yet.
    first_exec() {
        tavro_pid=$(awk 'NR == 1 { print $1 }' "$work/$1.trace" 2>/dev/null)
        [ -n "$tavro_pid" ]
    }
    wait_until first_exec "$1" && [ -n "$tavro_pid" ] || fail "$1: Tavro did not start"
}

launched() { grep -q 'execve("[^"]*/dbus-launch"' "$work/$1.trace"; }

# The announced bus, as dbus-launch itself reads it; only once one is announced, since asked
# before, it would start one.
read_bus() {
    eval "$(dbus-launch --autolaunch="$machine_id" --sh-syntax 2>/dev/null)"
    bus=${DBUS_SESSION_BUS_ADDRESS:-}
    bus_pid=${DBUS_SESSION_BUS_PID:-}
    unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
}

# on_bus PID: a connection of that process is on the bus.
on_bus() {
    local name owner
    for name in $(dbus-send --bus="$bus" --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null); do
        [[ $name == :* ]] || continue
        owner=$(dbus-send --bus="$bus" --print-reply=literal --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
            "string:$name" 2>/dev/null | awk '{ print $2 }')
        [ "$owner" = "$1" ] && return 0
    done
    seen="no connection of process $1 on $bus"
    return 1
}

start first
expect "with no bus announced, libdbus launches one through dbus-launch" launched first
read_bus
[ -n "$bus" ] || fail "no bus is announced on the display after the first start"
expect "the first Tavro is on the launched bus" on_bus "$tavro_pid"
kill "$tavro_pid"
wait "$program_pid" 2>/dev/null
tavro_pid=

start second
expect "the second Tavro is on the announced bus" on_bus "$tavro_pid"
launched second && fail "the second Tavro started dbus-launch: $(grep execve "$work/second.trace")"
echo "ok: the second Tavro started no dbus-launch"
