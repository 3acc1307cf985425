#!/usr/bin/env bash
# Tavro on Wayland, with a headless weston as the compositor:
#   wayland.sh alone TAVRO   weston alone: the program starts on Wayland and a Save, pressed
#                            through AT-SPI, writes the page
#   wayland.sh both TAVRO    weston and an X server (as XWayland is on a Wayland session): the
#                            program runs on X11, where the windows' positions hold
set -u
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?usage: wayland.sh alone|both TAVRO} tavro=${2:?usage: wayland.sh alone|both TAVRO}
. "$here/../lib/desktop.sh"
. "$here/../lib/atspi.sh"
desktop_enter "$0" "$@"

need_commands weston setpriv
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland platform plugin is not installed (qt6-wayland; ./dev installs it)"
work=$(mktemp -d /tmp/tavro-wayland.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/journal"
cp "$tavro" "$work/prog/tavro"
printf '%s/journal\r\n' "$work" >"$work/prog/tavro.ini"
export LC_ALL=C.UTF-8 HOME=$work XDG_SESSION_TYPE=wayland
unset QT_QPA_PLATFORM QT_IM_MODULE XMODIFIERS DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

if [ "$mode" = both ]; then
    need_commands Xvfb openbox xprop xwininfo
    desktop_start  # exports DISPLAY and XDG_RUNTIME_DIR
else
    unset DISPLAY
    mkdir -m 700 "$work/run" || fail "cannot make $work/run"
    export XDG_RUNTIME_DIR=$work/run
fi

run_program "$work/weston.log" weston --backend=headless-backend.so --socket=tavro-wayland \
    --idle-time=0
weston_up() { [ -S "$XDG_RUNTIME_DIR/tavro-wayland" ]; }
expect "weston is listening" weston_up
export WAYLAND_DISPLAY=tavro-wayland

case "$mode" in
    alone)
        need_commands dbus-run-session
        need_atspi
        dbus-run-session -- "$python" "$here/wayland_save.py" "$work/prog" "$work/journal" \
            2>"$work/session.log"
        status=$?
        [ "$status" -eq 0 ] || fail "the program did not start and save on Wayland alone"
        ;;
    both)
        run_program "$work/tavro.log" "$work/prog/tavro"
        tavro_on_x() {
            local id
            for id in $(managed_windows); do
                [[ $(window_title "$id") == "Tavro for Windows98"* ]] && viewable "$id" && return 0
            done
            seen="X windows: $(managed_windows)"
            return 1
        }
        expect "the main window is an X11 window, with both displays there" tavro_on_x
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
        ;;
    *) fail "usage: wayland.sh alone|both TAVRO" ;;
esac
