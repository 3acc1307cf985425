#!/usr/bin/env bash
# Two Saves of one page at once where the file system has no unnamed files: the clean-up of
# leftovers by the second Save comes between the first one's hidden temporary being made and
# its being locked (strace holds the first Save's lock for a while). The first Save must still
# go through, and nothing be left beside the page.
#   two_saves.sh SAVE_ONCE
set -uo pipefail
save_once=${1:?usage: two_saves.sh SAVE_ONCE}
command -v strace >/dev/null || { echo "SKIP: strace is not installed (./dev installs it)"; exit 77; }
strace -f -qq -o /dev/null true 2>/dev/null ||
    { echo "SKIP: strace cannot trace here (ptrace refused)"; exit 77; }

work=$(mktemp -d /tmp/tavro-two-saves.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
page=$work/000105.txt
printf 'old\r\n' >"$page"

# The count of openat calls up to the Save's unnamed temporary, which is then made to fail.
strace -f -qq -o "$work/probe.log" -e trace=openat "$save_once" "$page" probe >/dev/null
nth=$(awk '{ split($2, parts, "("); if (parts[1] == "openat") n++ } /O_TMPFILE/ { print n; exit }' \
    "$work/probe.log")
[ -n "$nth" ] || { echo "FAIL: the Save makes no O_TMPFILE open"; exit 1; }

strace -f -qq -o /dev/null -e trace=openat,flock -e inject=openat:error=EOPNOTSUPP:when="$nth" \
    -e inject=flock:delay_enter=3000000:when=1 "$save_once" "$page" first >"$work/first.out" &
first=$!
seen=0
for _ in $(seq 200); do
    ls -A "$work" | grep -q '^\.000105\.txt\.[0-9a-f]*\.tmp$' && { seen=1; break; }
    sleep 0.1
done
second=$("$save_once" "$page" second)
wait "$first"

failures=0
[ "$seen" = 1 ] || { echo "FAIL: the first Save's hidden temporary never showed"; failures=1; }
[ "$second" = saved ] || { echo "FAIL: the second Save: $second"; failures=1; }
[ "$(cat "$work/first.out")" = saved ] ||
    { echo "FAIL: the first Save, its temporary taken by the second's clean-up: $(cat "$work/first.out")"; failures=1; }
[ "$(od -An -c "$page")" = "$(printf 'first\r\n' | od -An -c)" ] ||
    { echo "FAIL: the page holds $(od -c "$page" | head -2)"; failures=1; }
stray=$(ls -A "$work" | grep -vx -e 000105.txt -e probe.log -e first.out)
[ -z "$stray" ] || { echo "FAIL: left behind: $stray"; failures=1; }
[ "$failures" = 0 ] && echo "ok: both Saves went through, the later one's page in place"
exit "$failures"
