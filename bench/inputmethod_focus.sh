#!/usr/bin/env bash
# What the input-method request adds to a focus change into the text area, where no
# input-method framework runs: the test window of tests/program/inputmethod with its request,
# beside the same window without it, one after the other under a private Xvfb with openbox.
#   bench/inputmethod_focus.sh build/tests/program/inputmethod/im_window [ROUNDS]
set -u
im_window=$(realpath "${1:?usage: inputmethod_focus.sh IM_WINDOW [ROUNDS]}")
rounds=${2:-5}
. "$(dirname "$0")/../tests/program/lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox setpriv
work=$(mktemp -d /tmp/tavro-imbench.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/.config
unset DBUS_SESSION_BUS_ADDRESS IBUS_ADDRESS WAYLAND_DISPLAY QT_IM_MODULE XMODIFIERS
for round in $(seq "$rounds"); do
    echo "round $round, without the request: $("$im_window" plain --plain --measure 2>/dev/null)"
    echo "round $round, with the request:    $("$im_window" measured --measure 2>/dev/null)"
done
