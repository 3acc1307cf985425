#!/usr/bin/env bash
# Runs Tavro under Xvfb and openbox with a private session bus and reads and drives it through
# AT-SPI, as a screen reader does (atspi_check.py says what is checked). Works as root and as
# an ordinary user.
#   atspi_session.sh TAVRO
set -u
here=$(cd "$(dirname "$0")" && pwd)
tavro=${1:?usage: atspi_session.sh TAVRO}
. "$here/../lib/desktop.sh"
. "$here/../lib/atspi.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox dbus-run-session xprop setpriv
need_atspi

work=$(mktemp -d /tmp/tavro-atspi.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start

# The program, its settings and a journal folder with two subfolders; everything it writes
# stays in $work.
mkdir -p "$work/prog" "$work/journal/alpha" "$work/journal/beta"
cp "$tavro" "$work/prog/tavro"
printf '%s/journal\r\n' "$work" >"$work/prog/tavro.ini"
export LC_ALL=C.UTF-8 HOME=$work
unset QT_QPA_PLATFORM QT_IM_MODULE XMODIFIERS DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

# A second drive for the drive selector: a RAM disk where users' drives are mounted, in this
# test's own mount namespace only (as root; elsewhere the machine's drives are all there is).
if [ "$(id -u)" -eq 0 ] && [ "$(findmnt -n -o SOURCE /tmp/.X11-unix 2>/dev/null)" = tavro-x11 ]; then
    mount -t tmpfs tavro-mnt /mnt && mkdir /mnt/usb && mount -t tmpfs tavro-usb /mnt/usb ||
        fail "cannot mount a RAM disk at /mnt/usb in the test's namespace"
fi

atspi_run "$here/atspi_check.py" "$work/prog" "$work/journal"
