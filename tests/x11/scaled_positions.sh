#!/usr/bin/env bash
# Opens Tavro's three windows under Xvfb and openbox at several device-pixel ratios and checks,
# as the window manager reports them, that every frame opens at its designed position in device
# pixels (not scaled), pulled left or up only as far as needed to stay wholly on the screen.
# Leaves a screenshot per case in the output folder.
#   scaled_positions.sh TAVRO OUTPUT_FOLDER
set -uo pipefail
tavro=${1:?usage: scaled_positions.sh TAVRO OUTPUT_FOLDER} output=${2:?}

for tool in Xvfb openbox xprop xwininfo xdotool xrdb import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        echo "ok: $1 = $3"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

start_display() {  # start_display WIDTHxHEIGHT
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "FAIL: openbox did not start: $(cat "$work/openbox.log")"
    exit 1
}

net_wm_name() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

# window_titled PATTERN: the managed, viewable window whose title matches the shell pattern
# (compared here: xdotool's own title search mis-matches Japanese titles).
window_titled() {
    local id
    for _ in $(seq 100); do
        for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ,); do
            # shellcheck disable=SC2053
            [[ $(net_wm_name "$id") == $1 ]] || continue
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
            echo "$id"
            return 0
        done
        sleep 0.1
    done
    return 1
}

# frame ID: "X,Y WIDTHxHEIGHT" of the window's frame, from its client geometry and the frame
# extents the window manager set.
frame() {
    local x y w h left right top bottom
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} / Width:/ {w=$2} / Height:/ {h=$2} END {print x, y, w, h}')
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - left)),$((y - top)) $((w + left + right))x$((h + top + bottom))"
}

# check_frame CASE NAME ID DESIGNED_X DESIGNED_Y SCREEN_W SCREEN_H
check_frame() {
    local position size w h x y
    read -r position size < <(frame "$3")
    w=${size%x*} h=${size#*x}
    x=$4 y=$5
    [ $((x + w)) -gt "$6" ] && x=$(($6 - w))
    [ $((y + h)) -gt "$7" ] && y=$(($7 - h))
    [ "$x" -lt 0 ] && x=0
    [ "$y" -lt 0 ] && y=0
    check "$1: $2 frame origin" "$x,$y" "$position"
    local fx=${position%,*} fy=${position#*,}
    check "$1: $2 wholly on the ${6}x$7 screen" "yes" \
        "$([ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + w)) -le "$6" ] &&
            [ $((fy + h)) -le "$7" ] && echo yes || echo "no: $position $size")"
}

# run_case NAME SCREEN XFT_DPI [VARIABLE=VALUE...]
run_case() {
    local name=$1 screen=$2 dpi=$3
    shift 3
    local screen_w=${screen%x*} screen_h=${screen#*x}
    start_display "$screen"
    [ "$dpi" != - ] && echo "Xft.dpi: $dpi" | xrdb -merge
    mkdir -p "$work/$name"
    cp "$tavro" "$work/$name/tavro"
    (cd "$work/$name" && unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_FONT_DPI &&
        exec env "$@" ./tavro) >"$work/tavro.log" 2>&1 &
    pids+=($!)

    local main about location
    if main=$(window_titled 'Tavro for Windows98 - *'); then
        sleep 0.5
        check_frame "$name" "main window" "$main" 322 168 "$screen_w" "$screen_h"
        import -window root "$output/x11_scaled_${name}_main.png"

        # Twice: the first opening places a window never framed, the second one framed.
        for opening in first second; do
            xdotool windowactivate --sync "$main" >/dev/null 2>&1
            xdotool key --clearmodifiers alt+h && sleep 0.3 && xdotool key --clearmodifiers a
            if about=$(window_titled 'バージョン情報'); then
                sleep 0.3
                check_frame "$name" "About dialog, $opening opening" "$about" 690 120 \
                    "$screen_w" "$screen_h"
                import -window root "$output/x11_scaled_${name}_about.png"
                xdotool key --clearmodifiers alt+F4
                sleep 0.3
            else
                check "$name: About dialog opened ($opening)" "yes" "no"
            fi
        done

        xdotool windowactivate --sync "$main" >/dev/null 2>&1
        xdotool key --clearmodifiers alt+e && sleep 0.3 && xdotool key --clearmodifiers s
        if location=$(window_titled '保存場所の指定'); then
            sleep 0.3
            check_frame "$name" "save-location dialog" "$location" 192 120 "$screen_w" "$screen_h"
            import -window root "$output/x11_scaled_$name.png"
            xdotool key --clearmodifiers alt+F4
        else
            check "$name: save-location dialog opened" "yes" "no"
        fi
    else
        check "$name: main window shown" "yes" "no: $(cat "$work/tavro.log")"
    fi
    stop_all
}

run_case 1x 1920x1080 -
run_case 1.25x 1920x1080 - QT_SCALE_FACTOR=1.25
run_case 1.5x 1920x1080 - QT_SCALE_FACTOR=1.5
run_case 2x 1920x1080 - QT_SCALE_FACTOR=2
run_case font-dpi-144 1920x1080 - QT_FONT_DPI=144
run_case xft-dpi-192 1920x1080 192
# Too small for the main window at 2x: it is pulled left, as far as needed and no further.
run_case 2x-small-screen 1280x1024 - QT_SCALE_FACTOR=2

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all scaled-position checks passed"
