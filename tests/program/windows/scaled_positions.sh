#!/usr/bin/env bash
# Opens Tavro's three windows under Xvfb and openbox at several device-pixel ratios and checks,
# as the window manager reports them, that every frame opens at its designed position in device
# pixels (not scaled), pulled left or up only as far as needed to stay wholly on the screen.
# Leaves a screenshot per case in the output folder.
#   scaled_positions.sh TAVRO PROBE OUTPUT_FOLDER   (PROBE: the windows test's, for the title)
set -uo pipefail
tavro=${1:?usage: scaled_positions.sh TAVRO PROBE OUTPUT_FOLDER} probe=${2:?} output=${3:?}
. "$(dirname "$0")/../lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xprop xwininfo xdotool xrdb import setpriv
work=$(mktemp -d) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_FONT_DPI
mkdir -m 700 "$work/run" && export XDG_RUNTIME_DIR=$work/run
title=$(cd "$work" && QT_QPA_PLATFORM=offscreen "$probe" | sed -n 's/^title //p')
[ -n "$title" ] || fail "the probe printed no title"

# frame ID: "X,Y WIDTHxHEIGHT" of the window's frame, from its client geometry and the frame
# extents the window manager set.
frame() {
    local x y w h left right top bottom
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} / Width:/ {w=$2} / Height:/ {h=$2} END {print x, y, w, h}')
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - left)),$((y - top)) $((w + left + right))x$((h + top + bottom))"
}

# placed ID DESIGNED_X DESIGNED_Y SCREEN_W SCREEN_H: prints "ok" when the frame is at its
# designed origin pulled just far enough to be wholly on the screen, else what it is.
placed() {
    local position size w h x y
    read -r position size < <(frame "$1")
    w=${size%x*} h=${size#*x}
    x=$2 y=$3
    [ $((x + w)) -gt "$4" ] && x=$(($4 - w))
    [ $((y + h)) -gt "$5" ] && y=$(($5 - h))
    [ "$x" -lt 0 ] && x=0
    [ "$y" -lt 0 ] && y=0
    local fx=${position%,*} fy=${position#*,}
    if [ "$position" = "$x,$y" ] && [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] &&
        [ $((fx + w)) -le "$4" ] && [ $((fy + h)) -le "$5" ]; then
        echo ok
    else
        echo "frame $position $size, expected origin $x,$y on the ${4}x$5 screen"
    fi
}

# run_case NAME SCREEN XFT_DPI [VARIABLE=VALUE...]
run_case() {
    local name=$1 screen=$2 dpi=$3
    shift 3
    local screen_w=${screen%x*} screen_h=${screen#*x}
    desktop_start "$screen"
    [ "$dpi" != - ] && echo "Xft.dpi: $dpi" | xrdb -merge
    mkdir -p "$work/$name"
    cp "$tavro" "$work/$name/tavro"
    cd "$work/$name" || fail "no $work/$name"
    run_program "$work/tavro.log" env "$@" ./tavro
    cd "$work" || fail "no $work"

    await_window "$title"
    local main=$window
    expect_value "$name: main window" ok placed "$main" 322 168 "$screen_w" "$screen_h"
    screenshot "$output/x11_scaled_${name}_main.png"

    # Twice: the first opening places a window never framed, the second one framed.
    for opening in first second; do
        activate "$main"
        xdotool key --clearmodifiers alt+h a
        await_window 'バージョン情報'
        local about=$window
        expect_value "$name: About dialog, $opening opening" ok placed "$about" 690 120 \
            "$screen_w" "$screen_h"
        screenshot "$output/x11_scaled_${name}_about.png"
        activate "$about"
        xdotool key --clearmodifiers alt+F4
        expect "$name: About dialog closed ($opening)" window_not_shown 'バージョン情報'
    done

    activate "$main"
    xdotool key --clearmodifiers alt+e s
    await_window '保存場所の指定'
    local location=$window
    expect_value "$name: save-location dialog" ok placed "$location" 192 120 "$screen_w" "$screen_h"
    screenshot "$output/x11_scaled_$name.png"
    desktop_stop
}

run_case 1x 1920x1080 -
run_case 1.25x 1920x1080 - QT_SCALE_FACTOR=1.25
run_case 1.5x 1920x1080 - QT_SCALE_FACTOR=1.5
run_case 2x 1920x1080 - QT_SCALE_FACTOR=2
run_case font-dpi-144 1920x1080 - QT_FONT_DPI=144
run_case xft-dpi-192 1920x1080 192
# Too small for the main window at 2x: it is pulled left, as far as needed and no further.
run_case 2x-small-screen 1280x1024 - QT_SCALE_FACTOR=2
echo "all scaled-position checks passed"
