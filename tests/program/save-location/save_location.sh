#!/usr/bin/env bash
# Opens the save-location dialog from the main window's menu, under Xvfb and openbox, and checks
# it as the window manager sees it: title, frame position, owner; Escape leaves it open; Enter at
# the first opening confirms the folder as the system reports it; the close box writes nothing
# and the next opening shows the folder the user went to.
#   save_location.sh TAVRO PROBE    (PROBE: the windows test's probe, which prints the title)
set -u
tavro=${1:?usage: save_location.sh TAVRO PROBE} probe=${2:?usage: save_location.sh TAVRO PROBE}
. "$(dirname "$0")/../lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xdotool xprop xwininfo import md5sum setpriv
work=$(mktemp -d /tmp/tavro-unit3.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start 1024x768

mkdir -p "$work/journal/alpha" "$work/journal/Beta" "$work/prog"
cp "$tavro" "$work/prog/tavro"
printf '%s/journal/\r\nsecond line\r\n' "$work" >"$work/prog/tavro.ini"
start_on_x11 "$probe"

# settings_hold FOLDER: the settings file holds exactly that one line.
settings_hold() {
    local expected actual
    expected=$(printf '%s\r\n' "$1" | od -An -c)
    actual=$(od -An -c "$work/prog/tavro.ini")
    seen="settings file: $actual"
    [ "$actual" = "$expected" ]
}
hidden() { ! viewable "$1"; }
frame_position() {
    local x y left top
    read -r x y < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
    read -r left _ top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - left)),$((y - top))"
}
owner() { echo $(($(xprop -id "$1" WM_TRANSIENT_FOR | awk '{print $NF}'))); }
# The folder the list shows is seen only as pixels: a step that changes it waits until the
# dialog has drawn something new and settled, as a user waits to see the folder before closing.
open_dialog() {
    activate "$main"
    xdotool key alt+e s
    await_window "保存場所の指定"
    dialog=$window
    activate "$dialog"
    expect "the dialog has drawn itself" picture_settled "$dialog"
}

await_window "$title"
main=$window
open_dialog
expect_value "the dialog's title" "保存場所の指定" window_title "$dialog"
expect_value "the dialog's frame position" "192,120" frame_position "$dialog"
expect_value "the dialog's owner" "$main" owner "$dialog"

# Escape does nothing; Enter after it still confirms, so Escape did not close the dialog
# on its way (a closed dialog takes no keys).
xdotool key Escape Return
expect "Enter on 決定 closed the dialog" hidden "$dialog"
expect "Escape left the dialog open, and the confirm wrote the folder" settings_hold "$work/journal"

# Into alpha with the keyboard, then the close box: nothing written, alpha kept.
open_dialog
before=$picture
xdotool key Tab Down Return
expect "the list opened alpha" picture_changed "$dialog" "$before"
cp "$work/prog/tavro.ini" "$work/before.ini"
xdotool key alt+F4
expect "Alt+F4 closed the dialog" hidden "$dialog"
cmp -s "$work/prog/tavro.ini" "$work/before.ini" || fail "closing wrote the settings file"
open_dialog
xdotool key Tab Tab Return  # the list kept the focus; round to 決定
expect "the next opening confirmed the folder the user went to" settings_hold "$work/journal/alpha"
echo "ok: save-location dialog under X11"
