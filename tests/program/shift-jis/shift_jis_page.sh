#!/usr/bin/env bash
# Starts Tavro under Xvfb and openbox on a day file in ENCODING (CP932, EUC-JP, or UTF-16LE with
# a byte-order mark), types a line of ASCII with the input method's path off, presses 保存 from
# the keyboard, and checks that the page is still in its encoding with the new line. The text
# area must show the page as Japanese (read back by OCR): a page shown as replacement marks would
# be saved unchanged as well. Leaves a screenshot of the window in the output folder.
#   shift_jis_page.sh TAVRO PROBE OUTPUT_FOLDER [ENCODING]   (PROBE: the windows test's, for
#   the title)
set -uo pipefail
tavro=$1 probe=$2 output=$3 encoding=${4:-CP932}
. "$(dirname "$0")/../lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xprop xwininfo xdotool iconv import convert tesseract setpriv
tesseract --list-langs 2>/dev/null | grep -qx jpn || skip "tesseract-ocr-jpn is not installed"

work=$(mktemp -d) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start 1024x768

# No input method and no session bus: the keys go straight to the text area.
unset QT_IM_MODULE XMODIFIERS GTK_IM_MODULE DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export LC_ALL=C.UTF-8 HOME=$work

# The program keeps its settings beside itself, and on a first start its pages there too.
cp "$tavro" "$work/tavro"
page="$work/$(date +%y%m%d).txt"
case $encoding in
    CP932)
        # 今日は雨。ﾊﾝｶｸもある。 / 予定：①買い物　②図書館、それから夕食の支度をする。
        printf '\x8d\xa1\x93\xfa\x82\xcd\x89\x4a\x81\x42\xca\xdd\xb6\xb8\x82\xe0\x82\xa0\x82\xe9\x81\x42\r\n' >"$page"
        printf '\x97\x5c\x92\xe8\x81\x46\x87\x40\x94\x83\x82\xa2\x95\xa8\x81\x40\x87\x41\x90\x7d\x8f\x91\x8a\xd9\x81\x41\x82\xbb\x82\xea\x82\xa9\x82\xe7\x97\x5b\x90\x48\x82\xcc\x8e\x78\x93\x78\x82\xf0\x82\xb7\x82\xe9\x81\x42\r\n' >>"$page"
        ;;
    EUC-JP | UTF-16LE)
        printf '今日は雨。ﾊﾝｶｸもある。\r\n予定：買い物　図書館、それから夕食の支度をする。\r\n' |
            iconv -f UTF-8 -t "$encoding" >"$work/text" || fail "iconv cannot write $encoding"
        { [ "$encoding" = UTF-16LE ] && printf '\xff\xfe'; cat "$work/text"; } >"$page"
        ;;
    *) fail "no page in $encoding" ;;
esac
cp "$page" "$work/expected"
printf 'Walked home at 6, then tea.\r\n' | iconv -f UTF-8 -t "$encoding" >>"$work/expected"

title=$(cd "$work" && QT_QPA_PLATFORM=offscreen "$probe" | sed -n 's/^title //p')
[ -n "$title" ] || fail "the probe printed no title"
cd "$work" || fail "no $work"
run_program "$work/tavro.log" ./tavro
await_window "$title"
main=$window
activate "$main"

# The caret starts on the empty row after the last line.
xdotool type --delay 30 'Walked home at 6, then tea.'
# shows_japanese: OCR reads at least 5 of 7 words of the page in the window. 12-pixel text,
# enlarged and made black on white, OCR reads nearly without fault.
shows_japanese() {
    import -window "$main" "$output/x11_page_$encoding.png" || return 1
    convert "$output/x11_page_$encoding.png" -colorspace Gray -filter Lanczos -resize 400% \
        -threshold 60% "$work/ocr.png"
    tesseract "$work/ocr.png" "$work/ocr" -l jpn >/dev/null 2>&1
    words=0
    for word in 今日 ある 予定 買い物 図書館 それから 支度; do
        grep -q "$word" "$work/ocr.txt" && words=$((words + 1))
    done
    seen="OCR read $words of 7 words: $(tr '\n' ' ' <"$work/ocr.txt")"
    [ "$words" -ge 5 ] && grep -q 'tea' "$work/ocr.txt"
}
expect "the text area shows the page in Japanese, and the typed line" shows_japanese
xdotool key --clearmodifiers Tab space  # 保存 has the focus after Tab

# A Save just past midnight writes the new day's page.
saved_page() {
    saved="$work/$(date +%y%m%d).txt"
    seen="saved: $(od -An -tx1 "$saved" 2>/dev/null | tr -d '\n')"
    cmp -s "$saved" "$work/expected"
}
echo "expected: $(od -An -tx1 "$work/expected" | tr -d '\n')"
expect "the page was saved with the typed line" saved_page
iconv -f UTF-8 -t UTF-8 "$saved" >/dev/null 2>&1 && fail "the saved page reads as UTF-8"
iconv -f "$encoding" -t UTF-8 "$saved" >/dev/null || fail "the saved page is not $encoding"
echo "ok: the page is still $encoding, with the typed line"
