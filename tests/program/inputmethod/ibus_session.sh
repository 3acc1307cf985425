#!/usr/bin/env bash
# The input-method request with IBus and ibus-mozc and no fcitx5 running (though fcitx5 could be
# started on demand on the session bus): after start-up IBus's engine is mozc, and fcitx5 was
# not started. Private X server, session bus and IBus bus, as an unprivileged user.
#   ibus_session.sh IM_WINDOW
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/desktop.sh"
. "$here/session.sh"
desktop_enter "$0" "$@"

ibus_call() {
    dbus-send --bus="$ibus_address" --print-reply --reply-timeout=2000 \
        --dest=org.freedesktop.IBus /org/freedesktop/IBus "org.freedesktop.IBus.$1" "${@:2}" 2>&1
}
engine_is_mozc() { ibus_call GetGlobalEngine | grep -q '"mozc-jp"'; }
ibus_ready() {
    ibus_address=$(sed -n 's/^IBUS_ADDRESS=//p' "$XDG_CONFIG_HOME"/ibus/bus/* 2>/dev/null)
    [ -n "$ibus_address" ] && ibus_call ListEngines >/dev/null
}
running() {
    local entry name
    for entry in /proc/[0-9]*; do
        read -r name <"$entry/comm" 2>/dev/null && [ "$name" = "$1" ] && return 0
    done
    return 1
}

inside() {
    work=$1
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    export XDG_RUNTIME_DIR=$work/run DISPLAY=$2 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
    export QT_IM_MODULE=ibus XMODIFIERS=@im=ibus GTK_IM_MODULE=ibus
    unset DBUS_SESSION_BUS_ADDRESS IBUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER
    mkdir -p "$HOME" || fail "cannot make $HOME"
    start_session_bus
    ibus-daemon --panel=disable --xim=false >"$work/ibus.log" 2>&1 &
    wait_until ibus_ready || fail "ibus-daemon did not start"
    engine_is_mozc && fail "mozc was the engine before the program started"

    cd "$work/prog" || fail "no $work/prog"
    ./main main >"$work/main.log" 2>&1 &
    wait_until engine_is_mozc || fail "the program did not select mozc: $(ibus_call GetGlobalEngine)"
    echo "ok: after start-up IBus's engine is mozc"
    running fcitx5 && fail "fcitx5 was started"
    echo "ok: fcitx5 was not started"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit 0
fi

im_window=${1:?usage: ibus_session.sh IM_WINDOW}
need_commands Xvfb openbox dbus-daemon dbus-send ibus-daemon xprop unshare setpriv
[ -e /usr/share/ibus/component/mozc.xml ] || skip "ibus-mozc is not installed"
compgen -G "/usr/lib/*/qt6/plugins/platforminputcontexts/libibusplatforminputcontextplugin.so" \
    >/dev/null || skip "Qt's IBus module is not installed"

work=$(mktemp -d /tmp/tavro-imibus.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
mkdir "$work/prog"
cp "$im_window" "$work/prog/main"
desktop_start

# mozc refuses to run as root: as root, the session runs as a user only its namespace knows.
user=-
[ "$(id -u)" -ne 0 ] || user=tavro-test
isolated "$user" bash "$here/ibus_session.sh" --inside "$work" "$DISPLAY"
