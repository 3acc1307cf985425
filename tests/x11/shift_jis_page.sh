#!/usr/bin/env bash
# Starts Tavro under Xvfb and openbox on a Shift-JIS day file, types a line of ASCII with the
# input method's path off, presses 保存 from the keyboard, and checks that the page is still
# Shift-JIS with the new line. The text area must show the page as Japanese (read back by OCR):
# a page shown as replacement marks would be saved unchanged as well. Leaves a screenshot of the
# window in the output folder.
#   shift_jis_page.sh TAVRO OUTPUT_FOLDER
set -uo pipefail
tavro=$1 output=$2

for tool in Xvfb openbox xprop xdotool xset iconv import convert tesseract; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
tesseract --list-langs 2>/dev/null | grep -qx jpn || { echo "SKIP: tesseract-ocr-jpn is not installed"; exit 77; }

work=$(mktemp -d)
xvfb_pid= wm_pid= app_pid=
cleanup() {
    for pid in $app_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# No input method and no session bus: the keys go straight to the text area.
unset QT_IM_MODULE XMODIFIERS GTK_IM_MODULE DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM WAYLAND_DISPLAY
export LC_ALL=C.UTF-8 HOME=$work XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$work/run"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xset r off

# The program keeps its settings beside itself, and on a first start its pages there too.
cp "$tavro" "$work/tavro"
page="$work/$(date +%y%m%d).txt"
# 今日は雨。ﾊﾝｶｸもある。 / 予定：①買い物　②図書館、それから夕食の支度をする。
printf '\x8d\xa1\x93\xfa\x82\xcd\x89\x4a\x81\x42\xca\xdd\xb6\xb8\x82\xe0\x82\xa0\x82\xe9\x81\x42\r\n' >"$page"
printf '\x97\x5c\x92\xe8\x81\x46\x87\x40\x94\x83\x82\xa2\x95\xa8\x81\x40\x87\x41\x90\x7d\x8f\x91\x8a\xd9\x81\x41\x82\xbb\x82\xea\x82\xa9\x82\xe7\x97\x5b\x90\x48\x82\xcc\x8e\x78\x93\x78\x82\xf0\x82\xb7\x82\xe9\x81\x42\r\n' >>"$page"
cp "$page" "$work/expected"
printf 'Walked home at 6, then tea.\r\n' >>"$work/expected"

(cd "$work" && exec ./tavro) >"$work/tavro.log" 2>&1 &
app_pid=$!
main=
for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --class tavro 2>/dev/null); do
        xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -q '"Tavro for Windows98 - ' && main=$id
    done
    [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || { cat "$work/tavro.log"; fail "the main window did not appear"; }
xdotool windowactivate --sync "$main" >/dev/null 2>&1
sleep 0.5

# The caret starts on the empty row after the last line.
xdotool type --delay 30 'Walked home at 6, then tea.'
sleep 0.3
import -window "$main" "$output/x11_shift_jis_page.png"
# 12-pixel text: enlarged and made black on white, OCR reads it nearly without fault.
convert "$output/x11_shift_jis_page.png" -colorspace Gray -filter Lanczos -resize 400% \
    -threshold 60% "$work/ocr.png"
tesseract "$work/ocr.png" "$work/ocr" -l jpn >/dev/null 2>&1
seen=0
for word in 今日 ある 予定 買い物 図書館 それから 支度; do
    grep -q "$word" "$work/ocr.txt" && seen=$((seen + 1))
done
[ "$seen" -ge 5 ] || { cat "$work/ocr.txt"; fail "the text area does not show the page as Japanese"; }
echo "ok: the text area shows the page in Japanese ($seen of 7 words read back)"
xdotool key --clearmodifiers Tab space  # 保存 has the focus after Tab
for _ in $(seq 100); do cmp -s "$page" "$work/expected" && break; sleep 0.1; done

# A Save just past midnight writes the new day's page.
saved="$work/$(date +%y%m%d).txt"
if ! cmp -s "$saved" "$work/expected"; then
    echo "expected: $(od -An -tx1 "$work/expected" | tr -d '\n')"
    echo "saved:    $(od -An -tx1 "$saved" 2>/dev/null | tr -d '\n')"
    cat "$work/tavro.log"
    fail "the page was not saved as Shift-JIS with the typed line"
fi
iconv -f UTF-8 -t UTF-8 "$saved" >/dev/null 2>&1 && fail "the saved page reads as UTF-8"
iconv -f CP932 -t UTF-8 "$saved" >/dev/null || fail "the saved page is not Shift-JIS"
echo "ok: the page is still Shift-JIS, with the typed line"
