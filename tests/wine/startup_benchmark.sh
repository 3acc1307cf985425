#!/usr/bin/env bash
# Start-up of tavro.exe under wine beside a bare Win32 program with the same windows and
# controls (bare_forms.cpp), in turns in the same run; prints the medians and their ratio.
#   tests/wine/startup_benchmark.sh [WINDOWS_BUILD]    (default build-windows)
# A figure for the documentation (docs/windows.md), not a test.
set -u
. "$(dirname "$0")/wine_desktop.sh"
desktop_enter "$0" "$@"

windows_build=$(cd "${1:-build-windows}" && pwd)
[ -f "$windows_build/tavro_bare_forms.exe" ] || skip "no $windows_build/tavro_bare_forms.exe"
wine_desktop_start "$windows_build"
mkdir -p "$WINEPREFIX/drive_c/Bare"
cp "$windows_build/tavro_bare_forms.exe" "$WINEPREFIX/drive_c/Bare/"
wine "$work/tavro_driver.exe" startup-benchmark 'C:\Tavro\tavro.exe' \
    'C:\Bare\tavro_bare_forms.exe' 2>"$work/benchmark.err" | tr -d '\r'
