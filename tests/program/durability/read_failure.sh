#!/usr/bin/env bash
# A day file whose reading fails part way (strace makes the second read of it fail with EIO):
# the program reports the failure at start-up and shows the lines read before it, so that a
# Save then writes exactly those lines, not an empty page.
#   read_failure.sh TAVRO PROBE   (PROBE: the windows test's probe, for the title)
set -uo pipefail
tavro=${1:?usage: read_failure.sh TAVRO PROBE} probe=$2
. "$(dirname "$0")/../lib/desktop.sh"
. "$(dirname "$0")/traced.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xprop xwininfo xdotool strace setpriv
strace -f -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace here (ptrace refused)"

work=$(mktemp -d /tmp/tavro-readfailure.XXXXXX) || fail "cannot make a temporary folder"
trap '[ -n "${program_pid:-}" ] && end_traced "$program_pid"; desktop_stop; rm -rf "$work"' EXIT
desktop_start 1024x768
unset QT_IM_MODULE XMODIFIERS GTK_IM_MODULE QT_QPA_PLATFORM
export LC_ALL=C.UTF-8 HOME=$work DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tavro-no-bus

cp "$tavro" "$work/tavro"
page=$work/$(date +%y%m%d).txt
# 4,000 lines of 40 bytes: several reads.
for ((i = 0; i < 4000; i++)); do printf 'line %04d of the page, read in pieces.\r\n' "$i"; done >"$page"
cp "$page" "$work/original"
title=$(cd "$work" && QT_QPA_PLATFORM=offscreen "$probe" | sed -n 's/^title //p')
[ -n "$title" ] || fail "the probe printed no title"
cd "$work" || fail "no $work"
run_program "$work/tavro.log" strace -f -qq -o "$work/strace.log" -P "$page" -e trace=read \
    -e inject=read:error=EIO:when=2 ./tavro

# The failure is shown first: the box stands alone during start-up.
await_window "Tavro"
box=$window
activate "$box"
xdotool key --clearmodifiers Return
await_window "$title"
main=$window
activate "$main"
xdotool key --clearmodifiers Tab space  # 保存 has the focus after Tab

# saved_what_was_read: the saved page is the original's first part, cut where the second read
# would have begun (its last line ended by the Save), neither empty nor the whole page.
saved_what_was_read() {
    local size original
    size=$(stat -c %s "$page")
    original=$(stat -c %s "$work/original")
    seen="saved $size of $original bytes"
    [ "$size" -gt 1000 ] && [ "$size" -lt "$original" ] || return 1
    cmp -s -n "$((size - 2))" "$page" "$work/original" || { seen="$seen, not a part of the page"; return 1; }
}
expect "the lines read before the failure were shown and saved" saved_what_was_read
grep -q 'EIO.*INJECTED' "$work/strace.log" || fail "no read of the page failed"
echo "ok: the failure was reported and the lines read before it were kept ($seen)"
