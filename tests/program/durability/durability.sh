#!/usr/bin/env bash
# The real program's Saves under strace -f, under Xvfb and openbox: the order on the real
# descriptors (written, its fsync, the rename, the folder's fsync) for tavro.ini made at the
# first start, a new page, a replaced page, and a page rewritten in place (a folder that refuses
# new files) under its redo record, which is written, synced and renamed first.
#   durability.sh TAVRO PROBE SAVE_ONCE   (PROBE: the windows test's probe, for the title)
set -uo pipefail
tavro=${1:?usage: durability.sh TAVRO PROBE SAVE_ONCE} probe=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/desktop.sh"
. "$here/traced.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xprop xwininfo xdotool strace setpriv python3
strace -f -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace here (ptrace refused)"

work=$(mktemp -d /tmp/tavro-durability.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
chmod 755 "$work"
desktop_start 1024x768
unset QT_IM_MODULE XMODIFIERS GTK_IM_MODULE QT_QPA_PLATFORM
# A session bus that is not there: nothing is autolaunched under the trace.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tavro-no-bus
export LC_ALL=C.UTF-8 HOME=$work

prog=$work/prog
mkdir -p "$prog" "$work/state"
cp "$tavro" "$prog/tavro"
chmod 755 "$prog" "$prog/tavro"
title=$(cd "$work" && QT_QPA_PLATFORM=offscreen "$probe" | sed -n 's/^title //p')
[ -n "$title" ] || fail "the probe printed no title"
calls=openat,open,write,fsync,fdatasync,rename,renameat,renameat2,linkat,ftruncate,unlink,close

# save_traced LOG TEXT [USER]: starts the program under strace (as USER, if given), types
# TEXT on a line of its own at the page's end, presses 保存 and ends the program once the page
# holds the text.
save_traced() {
    local log=$1 text=$2 user=${3:-}
    local as=()
    [ -n "$user" ] && as=(-u "$user")
    : >"$log"
    cd "$prog" || fail "no $prog"
    XDG_STATE_HOME=$work/state run_program "$work/tavro.log" \
        strace -f -qq -y -s 256 -o "$log" -e trace=$calls "${as[@]}" ./tavro
    await_window "$title"
    activate "$window"
    xdotool type --delay 30 "$text"
    xdotool key --clearmodifiers Tab space  # 保存 has the focus after Tab
    page=$prog/$(date +%y%m%d).txt
    page_holds_text() {
        seen="the page: $(od -c "$page" 2>/dev/null | head -5)"
        grep -qa "$text" "$page" 2>/dev/null
    }
    expect "the page was saved with '$text'" page_holds_text
    end_traced "$program_pid"
}

check() {
    local what=$1
    shift
    python3 "$here/check_order.py" "$@" || fail "$what: the Save is out of order (log $1)"
}

# 1. The first start makes tavro.ini; the first Save makes the day's page.
save_traced "$work/first.log" "first line"
check "tavro.ini at the first start" "$work/first.log" atomic "$prog/tavro.ini"
check "a new page" "$work/first.log" atomic "$page"

# 2. The same page saved again: replaced.
save_traced "$work/second.log" "second line"
check "a replaced page" "$work/second.log" atomic "$page"

# 3. The folder refuses new files and the page is the user's own: rewritten in place. Root may
# write into any folder, so the program runs as an ordinary user then.
user=
if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    chown nobody "$page" "$work/state"
    chmod 644 "$prog/tavro.ini"
fi
chmod 0555 "$prog"
save_traced "$work/inplace.log" "third line" "$user"
check "a page rewritten in place" "$work/inplace.log" inplace "$page" "$work/state/tavro"
chmod 0755 "$prog"
echo "ok: tavro.ini, a new page, a replaced page and a page in place were saved in order"
