#!/usr/bin/env bash
# Runs Tavro under Xvfb and openbox with a private session bus and reads and drives it through
# AT-SPI, as a screen reader does (atspi_check.py says what is checked). Works as root and as
# an ordinary user.
#   atspi_session.sh TAVRO
set -u
here=$(cd "$(dirname "$0")" && pwd)
tavro=${1:?usage: atspi_session.sh TAVRO}

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for command in Xvfb openbox dbus-run-session xprop; do
    command -v "$command" >/dev/null || skip "$command is not installed (./dev test installs it)"
done
# Debian's own Python, which has python3-pyatspi, whatever python3 comes first in PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"

work=$(mktemp -d /tmp/tavro-atspi.XXXXXX) || fail "cannot make a temporary folder"
xvfb_pid= wm_pid=
cleanup() {
    local pid
    for pid in $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# The program, its settings and a journal folder with two subfolders; everything it writes
# stays in $work.
mkdir -p "$work/prog" "$work/journal/alpha" "$work/journal/beta" "$work/run"
chmod 700 "$work/run"
cp "$tavro" "$work/prog/tavro"
printf '%s/journal\r\n' "$work" >"$work/prog/tavro.ini"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")" LC_ALL=C.UTF-8 HOME=$work XDG_RUNTIME_DIR=$work/run
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_IM_MODULE XMODIFIERS DBUS_SESSION_BUS_ADDRESS
unset AT_SPI_BUS_ADDRESS
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# The session bus starts the accessibility bus and its registry when they are first asked for.
dbus-run-session -- "$python" "$here/atspi_check.py" "$work/prog" "$work/journal" \
    2>"$work/session.log"
status=$?
[ "$status" -eq 0 ] || { echo "--- session log"; tail -n 30 "$work/session.log"; }
exit "$status"
