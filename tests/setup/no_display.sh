#!/usr/bin/env bash
# The program started without a display prints one line and ends with exit code 1 before Qt
# would abort; a platform that needs no display server still starts.
#   no_display.sh TAVRO
set -uo pipefail
tavro=${1:?usage: no_display.sh TAVRO}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program writes its settings beside itself: run a copy.
cp "$tavro" "$work/tavro"
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

message="Tavro: no display: start it from a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)"
for platform in "" xcb wayland "wayland;xcb"; do
    if [ -n "$platform" ]; then chosen=(QT_QPA_PLATFORM="$platform"); else chosen=(-u QT_QPA_PLATFORM); fi
    env -u DISPLAY -u WAYLAND_DISPLAY "${chosen[@]}" XDG_RUNTIME_DIR="$work" \
        timeout 20 "$work/tavro" >"$work/out" 2>"$work/err"
    check "platform '${platform:-default}': exit code" 1 "$?"
    check "platform '${platform:-default}': standard error" "$message" "$(cat "$work/err")"
done

# Offscreen needs no display: the program runs until it is stopped.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
    timeout 3 "$work/tavro" >"$work/out" 2>"$work/err"
check "offscreen: still running when stopped" 124 "$?"
check "offscreen: no display message" "" "$(grep -F "no display" "$work/err")"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all no-display checks passed"
