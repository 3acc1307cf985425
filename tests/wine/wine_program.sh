#!/usr/bin/env bash
# tavro.exe as a whole under wine, on a private X server with a window manager, in a Japanese
# locale (code page 932): a driver inside wine starts the program and works it through Win32
# messages and keys (driver.cpp); each window is photographed for a person to look at.
#   wine_program.sh WINDOWS_BUILD SCREENSHOT_FOLDER
set -u
. "$(dirname "$0")/wine_desktop.sh"
desktop_enter "$0" "$@"

windows_build=$1
screenshots=$2
wine_desktop_start "$windows_build"
program='C:\Tavro\tavro.exe'

need_commands xdotool xwininfo

# x_focus_on TITLE: the X input focus is on a window of the program with that title (not the
# application window of the same title, which is 1x1).
x_focus_on() {
    local id
    id=$(xdotool getwindowfocus 2>/dev/null) || return 1
    seen="the X focus on $id ('$(window_title "$id")')"
    [ "$(window_title "$id")" = "$1" ] && ! xwininfo -id "$id" | grep -q 'Width: 1$'
}

# wm_state STATE TITLE: the managed window with that title is in that WM_STATE (Iconic, Normal).
wm_state() {
    local id
    seen="no window titled '$2' in the state $1"
    for id in $(managed_windows); do
        [ "$(window_title "$id")" = "$2" ] &&
            xprop -id "$id" WM_STATE 2>/dev/null | grep -q "window state: $1" && return 0
    done
    return 1
}

failed=0
# The driver asks, with a line "focus: TITLE", "iconic: TITLE" or "normal: TITLE", to be told
# once the window manager has done that (driver.cpp's WindowManagerDone); the answers are files
# in work.
run_scenario() {
    local name=$1
    shift
    echo "--- $name"
    local out=$work/$name.out served=0 request
    rm -f "$work"/answer-*
    # Straight into a file, unbuffered by any filter: the script reads the requests as they come.
    TAVRO_TEST_ANSWERS="Z:${work//\//\\}" wine "$work/tavro_driver.exe" "$name" "$program" "$@" \
        >"$out.raw" 2>"$work/$name.err" &
    local driver=$!
    requests() { tr -d '\r' <"$out.raw" | grep -E '^(focus|iconic|normal): '; }
    while kill -0 "$driver" 2>/dev/null || [ "$(requests | wc -l)" -gt "$served" ]; do
        request=$(requests | sed -n "$((served + 1))p")
        if [ -n "$request" ]; then
            served=$((served + 1))
            local condition=(x_focus_on)
            case ${request%%:*} in
                iconic) condition=(wm_state Iconic) ;;
                normal) condition=(wm_state Normal) ;;
            esac
            if wait_until -t 20 "${condition[@]}" "${request#*: }"; then echo yes; else echo "no: $seen"; fi \
                >"$work/answer.tmp"
            mv "$work/answer.tmp" "$work/answer-$served"
        else
            sleep 0.1
        fi
    done
    # A driver that crashes after its first checks prints no FAIL: its status tells.
    local status=0
    wait "$driver" || status=$?
    tr -d '\r' <"$out.raw" >"$out"
    cat "$out"
    grep -q '^FAIL' "$out" && failed=1
    [ "$status" -eq 0 ] || { echo "FAIL: $name: the driver ended with status $status"; failed=1; }
    grep -q '^ok' "$work/$name.out" || { echo "FAIL: $name checked nothing"; failed=1; }
}

run_scenario version
run_scenario resources
run_scenario main-window
run_scenario about
run_scenario menus
run_scenario first-start
# Again from a folder with a Japanese name ending in 表, whose second byte in code page 932 is
# 5C, a backslash's byte: the program's folder is the whole name, and tavro.ini names it.
mkdir -p "$WINEPREFIX/drive_c/日記表"
cp "$windows_build/tavro.exe" "$WINEPREFIX/drive_c/日記表/"
program='C:\日記表\tavro.exe' run_scenario first-start
run_scenario rows-and-bytes
run_scenario unrecognised-pages
run_scenario row-breaks
run_scenario unsure-stretches
run_scenario failures
run_scenario save-location
run_scenario show-state

# The input method: the program's own IMM32 calls, as wine's relay trace shows them, must be
# the described sequence at each focus of Memo1. (Wine's IME windows answer no WM_IME_CONTROL,
# so the mode cannot be read from outside.)
relayed="imm32.ImmGetContext;imm32.ImmGetConversionStatus;imm32.ImmSetOpenStatus"
relayed+=";imm32.ImmSetConversionStatus;imm32.ImmReleaseContext"
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$relayed" /f >>"$work/regedit.log" 2>&1
WINEDEBUG=-all,+relay run_scenario input-method
python3 - "$work/input-method.err" <<'PYTHON' || failed=1
import re, sys
calls = []
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r"Call imm32\.(Imm\w+)\((.*)\) ret=", line)
    if m and m.group(1) in ("ImmGetConversionStatus", "ImmSetOpenStatus",
                            "ImmSetConversionStatus", "ImmReleaseContext"):
        calls.append((m.group(1), m.group(2)))
sets = [i for i, (name, _) in enumerate(calls) if name == "ImmSetConversionStatus"]
ok = len(sets) >= 2
for i in sets:
    before = [name for name, _ in calls[max(0, i - 2):i]]
    after = calls[i + 1][0] if i + 1 < len(calls) else None
    mode = int(calls[i][1].split(",")[1], 16)
    if before != ["ImmGetConversionStatus", "ImmSetOpenStatus"] or after != "ImmReleaseContext":
        ok = False
    if int(calls[i - 1][1].split(",")[1], 16) != 1:
        ok = False
    if mode & 0x9 != 0x9 or mode & 0x2:
        ok = False
if not ok:
    print("traced:", calls)
print(("ok" if ok else "FAIL") +
      ": at each focus of Memo1 the program gets the conversion status, opens the input "
      "method, sets native full-width without katakana and releases the context "
      f"({len(sets)} focus changes traced)")
sys.exit(0 if ok else 1)
PYTHON

# The same switch inside one process, where wine answers ImmGetConversionStatus: the other bits
# and the sentence mode are kept.
echo "--- input mode in one process"
cp "$windows_build/tavro_input_mode_check.exe" "$work/"
wine "$work/tavro_input_mode_check.exe" 2>"$work/input-mode.err" | tr -d '\r' |
    tee "$work/input-mode.out"
grep -q '^FAIL' "$work/input-mode.out" && failed=1
grep -q '^ok' "$work/input-mode.out" || { echo "FAIL: the input mode check printed nothing"; failed=1; }

# One picture of each window, for a person to look at: captions whole, pictures crisp.
take_screenshots() {
    local folder=$1
    mkdir -p "$folder"
    local shots=$work/screens.out
    wine "$work/tavro_driver.exe" screens "$program" "Z:${work//\//\\}" >"$shots" 2>"$work/screens.err" &
    local driver=$! taken=0 name
    requested() { grep -c '^shoot:' "$shots"; }
    while kill -0 "$driver" 2>/dev/null || [ "$(requested)" -gt "$taken" ]; do
        name=$(grep '^shoot:' "$shots" | tr -d '\r' | sed -n "$((taken + 1))s/^shoot: //p")
        if [ -n "$name" ]; then
            screenshot "$folder/$name.png"
            : >"$work/$name.done"
            taken=$((taken + 1))
        else
            sleep 0.1
        fi
    done
    rm -f "$work"/*.done
    wait "$driver" || failed=1
    tr -d '\r' <"$shots"
    grep -q '^FAIL' "$shots" && failed=1
    echo "screenshots: $folder"
}
take_screenshots "$screenshots"

# At 120 dots per inch: the forms' font is 15 pixels high and the layouts scale by its "0"
# (the manifest makes the program see the real density).
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f \
    >>"$work/regedit.log" 2>&1 || fail "cannot set 120 dpi"
wineserver -k
wineserver -w
run_scenario main-window
run_scenario about
run_scenario save-location
take_screenshots "$screenshots/120dpi"

[ "$failed" -eq 0 ] || fail "a check of the Windows program failed"
echo "PASS"
