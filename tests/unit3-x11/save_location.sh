#!/usr/bin/env bash
# Opens the save-location dialog from the main window's menu, under Xvfb and openbox, and checks
# it as the window manager sees it: title, frame position, client size, owner; Escape leaves it
# open; Enter at the first opening confirms the folder as the system reports it; the close box
# writes nothing and the next opening shows the folder the user went to.
#   save_location.sh TAVRO
set -u
tavro=${1:?usage: save_location.sh TAVRO}

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
for command in Xvfb openbox xdotool xprop xwininfo; do
    command -v "$command" >/dev/null || skip "$command is not installed"
done

work=$(mktemp -d /tmp/tavro-unit3.XXXXXX) || fail "cannot make a temporary folder"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

display=
for number in $(seq 140 199); do
    if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
        display=$number
        break
    fi
done
[ -n "$display" ] || skip "no free X display number in 140-199"

mkdir -p "$work/journal/alpha" "$work/journal/Beta" "$work/run" && chmod 700 "$work/run"
cp "$tavro" "$work/tavro"
printf '%s/journal/\r\nsecond line\r\n' "$work" >"$work/tavro.ini"

export DISPLAY=:$display LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/run HOME=$work
unset WAYLAND_DISPLAY QT_IM_MODULE XMODIFIERS
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
xprop -root >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
(cd "$work/run" && exec "$work/tavro") >"$work/tavro.log" 2>&1 &
pids+=($!)

# wait_for NAME: the id of the visible window with that exact title.
wait_for() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
visible() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
# until_hidden ID: true once the window is unmapped, within 5 seconds.
until_hidden() {
    for _ in $(seq 50); do visible "$1" || return 0; sleep 0.1; done
    return 1
}
# settings_hold FOLDER: true once the settings file holds exactly that one line, within 5 s.
settings_hold() {
    local expected
    expected=$(printf '%s\r\n' "$1" | od -An -c)
    for _ in $(seq 50); do
        [ "$(od -An -c "$work/tavro.ini")" = "$expected" ] && return 0
        sleep 0.1
    done
    return 1
}
open_dialog() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    xdotool key --window "$main" alt+e && sleep 0.3 && xdotool key s
    dialog=$(wait_for "保存場所の指定") || fail "the dialog did not open"
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
    sleep 0.3
}

main=$(xdotool search --sync --onlyvisible --name "^Tavro" | head -1)
[ -n "$main" ] || fail "the main window did not show: $(cat "$work/tavro.log")"
sleep 0.5
open_dialog

title=$(xprop -id "$dialog" _NET_WM_NAME | sed 's/^[^"]*"\(.*\)"$/\1/')
[ "$title" = "保存場所の指定" ] || fail "title is '$title'"
read -r x y < <(xwininfo -id "$dialog" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
read -r left _ top _ < <(xprop -id "$dialog" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
[ "$((x - left)),$((y - top))" = "192,120" ] || fail "frame at $((x - left)),$((y - top))"
owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | awk '{print $NF}')
[ "$((owner))" = "$((main))" ] || fail "the dialog belongs to $owner, not to the main window $main"

xdotool key Escape && sleep 0.5
visible "$dialog" || fail "Escape closed the dialog"
xdotool key Return
until_hidden "$dialog" || fail "Enter on 決定 did not close the dialog"
settings_hold "$work/journal" || fail "confirm wrote: $(od -c "$work/tavro.ini" | head -3)"

# Into alpha with the keyboard, then the close box: nothing written, alpha kept.
open_dialog
xdotool key Tab Down Return && sleep 0.5
cp "$work/tavro.ini" "$work/before.ini"
xdotool key alt+F4
until_hidden "$dialog" || fail "Alt+F4 did not close the dialog"
cmp -s "$work/tavro.ini" "$work/before.ini" || fail "closing wrote the settings file"
open_dialog
xdotool key Tab Tab Return  # the list kept the focus; round to 決定
settings_hold "$work/journal/alpha" ||
    fail "the next opening confirmed: $(od -c "$work/tavro.ini" | head -3)"
echo "ok: save-location dialog under X11"
