#!/usr/bin/env bash
# With no input-method framework running, moving the focus into the text area never waits on the
# bus (a second at most, where a blocked call would take seconds; bench/inputmethod_focus.sh
# measures what it costs), prints nothing, starts no process and writes no file; on a desktop with no session bus at all
# (where libdbus would launch one on request) and on a bus where fcitx5 could be started on
# demand but is not running.
#   without_framework.sh IM_WINDOW
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/desktop.sh"
. "$here/session.sh"
desktop_enter "$0" "$@"

# Every process in the namespace but the caller of this function.
processes() {
    local entry name names=()
    for entry in /proc/[0-9]*; do
        [ "${entry#/proc/}" = "$BASHPID" ] && continue
        read -r name <"$entry/comm" 2>/dev/null && names+=("$name")
    done
    printf '%s\n' "${names[@]}" | sort
}

# measure CASE: runs the window's focus measurement and checks what it left behind.
measure() {
    local case=$1 before after home=$work/$1-home
    mkdir -p "$home"
    # The same window without requests shows what Qt itself prints here.
    HOME=$home XDG_CONFIG_HOME=$home/.config ./im_window plain --plain --measure \
        >/dev/null 2>"$work/$case-plain.err"
    before=$(processes)
    HOME=$home XDG_CONFIG_HOME=$home/.config ./im_window measured --measure \
        >"$work/$case.out" 2>"$work/$case.err"
    local status=$?
    after=$(processes)
    echo "$case: $(cat "$work/$case.out")"
    [ "$status" -eq 0 ] || fail "$case: the focus change took too long or failed (exit $status)"
    diff "$work/$case-plain.err" "$work/$case.err" >/dev/null ||
        fail "$case: the request printed: $(diff "$work/$case-plain.err" "$work/$case.err")"
    [ "$before" = "$after" ] ||
        fail "$case: processes changed: $(diff <(echo "$before") <(echo "$after"))"
    [ -z "$(ls -A "$home/.config" 2>/dev/null)" ] ||
        fail "$case: files were written: $(find "$home/.config")"
}

inside() {
    work=$1
    export DISPLAY=$2 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/run
    unset DBUS_SESSION_BUS_ADDRESS IBUS_ADDRESS WAYLAND_DISPLAY QT_IM_MODULE XMODIFIERS
    cd "$work" || fail "no $work"

    # Qt's own X11 integration launches a session bus through libdbus when there is none, so
    # here the window is drawn off screen while DISPLAY still names a live X server, with which
    # libdbus could launch one for us.
    QT_QPA_PLATFORM=offscreen measure no-session-bus

    # fcitx5 installed and chosen, but not running: its bus name could be activated.
    start_session_bus
    export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx
    measure bus-without-fcitx5
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    echo "ok: no framework, no cost, no trace"
    exit 0
fi

im_window=${1:?usage: without_framework.sh IM_WINDOW}
need_commands Xvfb openbox dbus-daemon xprop unshare setpriv
work=$(mktemp -d /tmp/tavro-imnone.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
cp "$im_window" "$work/im_window"
desktop_start
isolated - bash "$here/without_framework.sh" --inside "$work" "$DISPLAY"
