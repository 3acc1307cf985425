#!/usr/bin/env bash
# Runs Tavro under Xvfb with openbox and checks its windows with the window manager's eyes:
# exact titles, frame positions, client sizes, one taskbar entry. Leaves screenshots of the
# main window and the About dialog in the output folder.
#   windows.sh TAVRO PROBE OUTPUT_FOLDER
set -uo pipefail
tavro=$1 probe=$2 output=$3
. "$(dirname "$0")/../lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xprop xwininfo xdotool import setpriv
work=$(mktemp -d) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start
unset QT_QPA_PLATFORM

read -r _ main_w main_h < <("$probe" | grep '^main ')
read -r _ about_w about_h < <("$probe" | grep '^about ')
title=$("$probe" | sed -n 's/^title //p')
[ -n "$title" ] || fail "the probe printed no title"

# The program keeps its settings beside itself: run a copy in a folder of its own.
cp "$tavro" "$work/tavro"
cd "$work" || fail "no $work"
run_program "$work/tavro.log" ./tavro
app_pid=$program_pid

frame_position() {
    local x y left top
    x=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p')
    read -r left _ top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,)
    echo "$((x - left)),$((y - top))"
}
client_size() {
    echo "$(xwininfo -id "$1" | sed -n 's/^ *Width: *//p')x$(xwininfo -id "$1" | sed -n 's/^ *Height: *//p')"
}
taskbar_entries() {  # managed windows that are neither transient nor kept off the taskbar
    local count=0 id
    for id in $(managed_windows); do
        xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id' && continue
        xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && continue
        count=$((count + 1))
    done
    echo "$count"
}
allowed() {  # allowed WINDOW: the resize, maximize and minimize actions the WM offers
    local actions
    actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)
    for action in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT MINIMIZE; do
        grep -q "_NET_WM_ACTION_$action\b" <<<"$actions" && printf '%s ' "$action"
    done
}
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p'; }
has_icon() { xprop -id "$1" _NET_WM_ICON | grep -q 'Icon (32 x 32)' && echo yes; }
# The first non-zero pixel word of the window's icon, if it has one.
icon_pixels() {
    xprop -id "$1" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr ',' '\n' |
        sed -n '3,$p' | tr -d ' ' | grep -v '^0$' | head -n1
}
hex() { printf '0x%x' "$1"; }
motif_hints() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p'; }
# Motif flags 0x3 (functions, decorations); functions 0x24 (move, close); decorations 0x1a
# (border, title, window menu).
move_and_close_only="0x3, 0x24, 0x1a, 0x0, 0x0"
last_wm_state() { grep 'window state:' "$work/wm_state.log" | tail -n 1 | awk '{print $3}'; }
not_hidden() { viewable "$1" && ! xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
back_from_iconic() {
    seen="WM_STATE $(last_wm_state)"
    [ "$(last_wm_state)" = Normal ] && not_hidden "$1" && not_hidden "$main"
}
# xprop -spy reads the property once told that it changed: on a loaded machine the dialog can be
# back before it reads, and the iconify and the return then show as two changes, both Normal.
iconified_once() {
    grep -q 'window state: Iconic' "$work/wm_state.log" ||
        [ "$(grep -c 'window state:' "$work/wm_state.log")" -ge 3 ]
}
# iconify_refused ID NAME: the window manager iconifies the dialog (openbox does, whatever its
# hints, and takes the main window along); the dialog comes back at once, and the main window
# with it.
iconify_refused() {
    xprop -id "$1" -spy WM_STATE >"$work/wm_state.log" 2>&1 &
    local spy=$!
    expect "watching $2's WM_STATE" grep -q 'window state:' "$work/wm_state.log"
    xdotool windowminimize "$1"
    # xprop may ask for the changes only after it has printed the first value, so a minimize
    # can come before it listens: while none has been seen, it is asked for again.
    local asked=1
    until wait_until -t 2 iconified_once || [ "$asked" -ge 15 ]; do
        xdotool windowminimize "$1"
        asked=$((asked + 1))
    done
    expect "$2 was iconified" iconified_once
    expect "$2 came back, the main window too" back_from_iconic "$1"
    kill "$spy"
}

await_window "$title"
main=$window
expect_value "main _NET_WM_NAME" "$title" window_title "$main"
expect_value "main frame position" "322,168" frame_position "$main"
expect_value "main client size" "${main_w}x${main_h}" client_size "$main"
expect_value "main WM_CLASS" 'WM_CLASS(STRING) = "tavro", "Tavro"' xprop -id "$main" WM_CLASS
expect_value "main has an icon" "yes" has_icon "$main"
expect_value "main resize/maximize/minimize actions" "MINIMIZE " allowed "$main"
expect_value "taskbar entries" "1" taskbar_entries
screenshot "$output/x11_main.png"

activate "$main"
xdotool key --clearmodifiers alt+h a
await_window "バージョン情報"
about=$window
expect_value "About frame position" "690,120" frame_position "$about"
expect_value "About client size" "${about_w}x${about_h}" client_size "$about"
expect_value "About shows no picture as its icon" "" icon_pixels "$about"
# openbox offers every dialog MINIMIZE whatever its hints say: iconify_refused checks it instead.
resizing() { allowed "$1" | sed 's/MINIMIZE //'; }
expect_value "About resize/maximize actions" "" resizing "$about"
expect_value "About transient for the main window" "$(hex "$main")" transient_for "$about"
expect_value "About offers only move and close" "$move_and_close_only" motif_hints "$about"
iconify_refused "$about" "About"
expect_value "taskbar entries with About open" "1" taskbar_entries
screenshot "$output/x11_about.png"
activate "$about"
xdotool key --clearmodifiers Tab ctrl+End  # into the text, scrolled to its end
screenshot "$output/x11_about_end.png"
xdotool key --clearmodifiers shift+Tab Return  # the focused 閉じる
expect "About closed by Enter on its button" window_not_shown "バージョン情報"

activate "$main"
xdotool key --clearmodifiers alt+e s
await_window "保存場所の指定"
location=$window
expect_value "save-location transient for the main window" "$(hex "$main")" transient_for "$location"
expect_value "save-location offers only move and close" "$move_and_close_only" motif_hints "$location"
expect_value "save-location resize/maximize actions" "" resizing "$location"
iconify_refused "$location" "the save-location dialog"
expect_value "taskbar entries with the save-location dialog open" "1" taskbar_entries
activate "$location"
xdotool key --clearmodifiers alt+F4  # the window manager's close: the dialog only hides
expect "save-location dialog closed by Alt+F4" window_not_shown "保存場所の指定"

activate "$main"
xdotool key --clearmodifiers alt+f q
program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
expect "program ended by 終了" program_ended
wait "$app_pid"
expect_value "exit code after 終了" 0 echo "$?"
echo "all X11 checks passed"
