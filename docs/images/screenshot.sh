#!/usr/bin/env bash
# Makes main-window.png, the README's picture of the main window, under the whole-program
# tests' private Xvfb with openbox, with a short page typed in.
#   docs/images/screenshot.sh build/tavro
set -uo pipefail
tavro=$(realpath "$1")
output=$(realpath "$(dirname "$0")")/main-window.png
. "$(dirname "$0")/../../tests/program/lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xdotool xwininfo import convert
work=$(mktemp -d) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start 800x600
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8

cp "$tavro" "$work/tavro"
cd "$work" || fail "no $work"
printf '晴れ。朝は散歩、午後は読書。\r\n' >"$work/$(date +%y%m%d).txt"
run_program "$work/tavro.log" ./tavro
first_window() {
    local id
    for id in $(managed_windows); do
        viewable "$id" && window=$id && return 0
    done
    return 1
}
wait_until first_window || fail "no window showed"
wait_until picture_settled "$window"

import -frame -window "$window" "$work/shot.png" || fail "no screenshot"
# Few colours keep the committed picture small.
convert "$work/shot.png" -colors 32 "PNG8:$output" || fail "cannot write $output"
echo "wrote $output"
