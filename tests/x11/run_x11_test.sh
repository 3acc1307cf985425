#!/usr/bin/env bash
# Runs Tavro under Xvfb with openbox and checks its windows with the window manager's eyes:
# exact titles, frame positions, client sizes, one taskbar entry. Leaves screenshots of the
# main window and the About dialog in the output folder.
#   run_x11_test.sh TAVRO PROBE OUTPUT_FOLDER
set -uo pipefail
tavro=$1 probe=$2 output=$3

for tool in Xvfb openbox xprop xwininfo xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid= wm_pid= app_pid=
cleanup() {
    for pid in $app_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        echo "ok: $1 = $3"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# A free display, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in $(seq 100); do wm_running && break; sleep 0.1; done
wm_running || { echo "FAIL: openbox did not start"; exit 1; }

read -r _ main_w main_h < <("$probe" | grep '^main ')
read -r _ about_w about_h < <("$probe" | grep '^about ')
title=$("$probe" | sed -n 's/^title //p')

# The program keeps its settings beside itself: run a copy in a folder of its own.
cp "$tavro" "$work/tavro"
(cd "$work" && exec ./tavro) &
app_pid=$!

find_window() {  # find_window EXACT_TITLE
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
net_wm_name() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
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
    for id in $(xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr -d ,); do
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

main=$(find_window "$title") || { echo "FAIL: no window titled '$title'"; exit 1; }
sleep 0.5
check "main _NET_WM_NAME" "$title" "$(net_wm_name "$main")"
check "main frame position" "322,168" "$(frame_position "$main")"
check "main client size" "${main_w}x${main_h}" "$(client_size "$main")"
check "main WM_CLASS" 'WM_CLASS(STRING) = "tavro", "Tavro"' "$(xprop -id "$main" WM_CLASS)"
check "main has an icon" "yes" "$(xprop -id "$main" _NET_WM_ICON | grep -q 'Icon (32 x 32)' && echo yes)"
check "main resize/maximize/minimize actions" "MINIMIZE " "$(allowed "$main")"
check "taskbar entries" "1" "$(taskbar_entries)"
import -window root "$output/x11_main.png"

xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key --clearmodifiers alt+h
sleep 0.3
xdotool key --clearmodifiers a
about=$(find_window "バージョン情報") || { echo "FAIL: the About dialog did not open"; exit 1; }
sleep 0.5
check "About _NET_WM_NAME" "バージョン情報" "$(net_wm_name "$about")"
check "About frame position" "690,120" "$(frame_position "$about")"
check "About client size" "${about_w}x${about_h}" "$(client_size "$about")"
check "About shows no picture as its icon" "" \
    "$(xprop -id "$about" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr ',' '\n' | sed -n '3,$p' | tr -d ' ' | grep -v '^0$' | head -n1)"
check "About resize/maximize actions" "" "$(allowed "$about" | sed 's/MINIMIZE //')"
check "About transient for the main window" "$(printf '0x%x' "$main")" "$(transient_for "$about")"
check "taskbar entries with About open" "1" "$(taskbar_entries)"
import -window root "$output/x11_about.png"
xdotool key --clearmodifiers Tab ctrl+End  # into the text, scrolled to its end
sleep 0.3
import -window root "$output/x11_about_end.png"
xdotool key --clearmodifiers shift+Tab
sleep 0.2
xdotool key --clearmodifiers Return  # the focused 閉じる
sleep 0.5
check "About closed by Enter on its button" "" "$(xdotool search --onlyvisible --name '^バージョン情報$' 2>/dev/null)"

xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key --clearmodifiers alt+e
sleep 0.3
xdotool key --clearmodifiers s
location=$(find_window "保存場所の指定") || { echo "FAIL: the save-location dialog did not open"; exit 1; }
sleep 0.3
check "save-location transient for the main window" "$(printf '0x%x' "$main")" "$(transient_for "$location")"
check "taskbar entries with the save-location dialog open" "1" "$(taskbar_entries)"
xdotool key --clearmodifiers alt+F4  # the window manager's close: the dialog only hides
sleep 0.5
check "save-location dialog closed by Alt+F4" "" "$(xdotool search --onlyvisible --name '^保存場所の指定$' 2>/dev/null)"

xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key --clearmodifiers q
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
    check "program ended by 終了" "ended" "running"
else
    wait "$app_pid"
    check "exit code after 終了" "0" "$?"
    app_pid=
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all X11 checks passed"
