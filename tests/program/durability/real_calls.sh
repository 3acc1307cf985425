#!/usr/bin/env bash
# A Save on the real system calls, watched and failed from outside by strace:
#  - the order on the real descriptors (written, fsync, rename, the folder's fsync) for a new
#    page, a replaced page and a page rewritten in place under its redo record;
#  - faults injected into the Save's own calls: an interrupted call is made again, a folder
#    whose file system cannot sync folders (ENOTSUP, EINVAL) still saves, a file system without
#    unnamed files takes the hidden-name way, a folder that refuses new files the way in place,
#    and a failed write or file sync is reported with its code and keeps the old page.
#   real_calls.sh SAVE_ONCE
set -uo pipefail
save_once=${1:?usage: real_calls.sh SAVE_ONCE}
here=$(dirname "$0")
command -v strace >/dev/null || { echo "SKIP: strace is not installed (./dev installs it)"; exit 77; }
strace -f -qq -o /dev/null true 2>/dev/null ||
    { echo "SKIP: strace cannot trace here (ptrace refused)"; exit 77; }

work=$(mktemp -d /tmp/tavro-durability.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
calls=openat,open,read,write,fsync,fdatasync,rename,renameat,renameat2,linkat,ftruncate,unlink,close,fchmod,fchown,flock,umask

# save_traced LOG PAGE LINE...: one Save of PAGE under strace; its output.
save_traced() {
    local log=$1
    shift
    strace -f -qq -y -s 4096 -o "$log" -e trace=$calls "$save_once" "$@"
}

old=$'old line\r\n'
new=$'new 1\r\nnew 2\r\n'
# holds FILE CONTENT: FILE holds exactly CONTENT.
holds() { [ "$(od -An -c "$1")" = "$(printf '%s' "$2" | od -An -c)" ]; }

# 1. The order, for a new page and a replaced one.
mkdir -p "$work/order"
out=$(save_traced "$work/new.log" "$work/order/000105.txt" "new 1" "new 2")
[ "$out" = saved ] || fail "the new page's Save: $out"
python3 "$here/check_order.py" "$work/new.log" atomic "$work/order/000105.txt" ||
    fail "the new page's Save is out of order"
# A new page gets 0666 less the umask, read from the kernel's record, never set and put back
# (which would give files other threads make meanwhile mode 0666); where the record cannot be
# read it is.
grep -q '^[0-9]* *umask(' "$work/new.log" && fail "the new page's Save set the umask"
mode=$(stat -c %a "$work/order/000105.txt")
[ "$mode" = "$(printf '%o' $((0666 & ~0$(umask))))" ] || fail "the new page has mode $mode"
nth=$(awk '/\/proc\/self\/status/ { print ++n; exit } { split($2, p, "("); if (p[1] == "openat") n++ }' "$work/new.log")
rm -f "$work/order/umask.txt"
out=$( (umask 027 && strace -f -qq -o "$work/umask.log" -e trace=$calls \
    -e inject=openat:error=ENOENT:when="$nth" "$save_once" "$work/order/umask.txt" "u"))
[ "$out" = saved ] || fail "the Save without /proc: $out"
grep -q "/proc/self/status.*INJECTED" "$work/umask.log" || fail "the umask record was read all the same"
[ "$(stat -c %a "$work/order/umask.txt")" = 640 ] || fail "without /proc the new page has mode $(stat -c %a "$work/order/umask.txt")"
[ "$(grep -c '^[0-9]* *umask(' "$work/umask.log")" = 2 ] || fail "without /proc the umask was not read and put back"
rm -f "$work/order/umask.txt"

out=$(save_traced "$work/replaced.log" "$work/order/000105.txt" "again")
[ "$out" = saved ] || fail "the replaced page's Save: $out"
python3 "$here/check_order.py" "$work/replaced.log" atomic "$work/order/000105.txt" ||
    fail "the replaced page's Save is out of order"

# 2. In place: a folder that refuses new files (0555), holding a page the user may write; the
# Save runs as an ordinary user (root may write into any folder), with a state folder of its own.
as_user=()
user=$(id -u)
if [ "$user" -eq 0 ]; then
    user=65534
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
mkdir -p "$work/shared" "$work/state"
printf '%s' "$old$old$old" >"$work/shared/000105.txt"
chown "$user" "$work/shared/000105.txt" "$work/state"
chmod 0555 "$work/shared"
chmod 0700 "$work/state"
touch "$work/inplace.log" && chmod 666 "$work/inplace.log"
out=$(XDG_STATE_HOME=$work/state "${as_user[@]}" strace -f -qq -y -s 4096 -o "$work/inplace.log" \
    -e trace=$calls "$save_once" "$work/shared/000105.txt" "new 1" "new 2")
[ "$out" = saved ] || fail "the Save in place: $out"
holds "$work/shared/000105.txt" "$new" || fail "the page rewritten in place is not new"
python3 "$here/check_order.py" "$work/inplace.log" inplace "$work/shared/000105.txt" \
    "$work/state/tavro" || fail "the Save in place is out of order"

# 3. Faults in the Save's own calls. The nth call of a kind is counted from the process's start;
# the Save's calls are found in a trace of the same Save first.
# nth_call LOG NAME PATTERN FOLDER: the count of NAME calls up to the Save's first one matching
# PATTERN (by default any) after the Save first names FOLDER.
nth_call() {
    awk -v name="$2" -v pattern="${3:-}" -v page="$4" '
        { split($2, parts, "("); call = parts[1] }
        index($0, page) { begun = 1 }
        call == name { count++; if (begun && (pattern == "" || index($0, pattern))) { print count; exit } }
    ' "$1"
}

# inject CASE NAME ERROR PATTERN EXPECTED [CONTENT]: a Save over the old page with the Save's
# first NAME call matching PATTERN failed with ERROR; its output must be EXPECTED and the page
# must then hold CONTENT.
inject() {
    local case=$1 name=$2 error=$3 pattern=$4 expected=$5 content=$6
    local folder=$work/inject/$case page
    mkdir -p "$folder"
    page=$folder/000105.txt
    printf '%s' "$old" >"$page"
    save_traced "$work/probe.log" "$page" "probe" >/dev/null
    printf '%s' "$old" >"$page"
    local nth
    nth=$(nth_call "$work/probe.log" "$name" "$pattern" "$folder")
    [ -n "$nth" ] || { fail "$case: the Save makes no $name call${pattern:+ with $pattern}"; return; }
    out=$(XDG_STATE_HOME=$work/state-$case strace -f -qq -o /dev/null \
        -e trace=$calls -e inject="$name:error=$error:when=$nth" "$save_once" "$page" "new 1" "new 2")
    if [ "$out" != "$expected" ]; then
        fail "$case ($name #$nth fails with $error): '$out', not '$expected'"
    elif ! holds "$page" "$content"; then
        fail "$case ($name #$nth fails with $error): the page holds $(od -c "$page" | head -3)"
    else
        echo "ok: $case ($name #$nth fails with $error): $out"
    fi
    local stray
    stray=$(ls -A "$folder" | grep -vx 000105.txt)
    [ -z "$stray" ] || fail "$case: left behind: $stray"
}

for call in openat write fsync rename linkat ftruncate fchmod flock close; do
    pattern=
    [ "$call" = openat ] && pattern=O_TMPFILE
    [ "$call" = ftruncate ] && continue  # only in place
    inject "interrupted-$call" "$call" EINTR "$pattern" saved "$new"
done
# ENOTSUP is EOPNOTSUPP on Linux; strace knows it by that name.
inject folder-sync-unsupported fsync EOPNOTSUPP "$work/inject/folder-sync-unsupported>" saved "$new"
inject folder-sync-invalid fsync EINVAL "$work/inject/folder-sync-invalid>" saved "$new"
inject folder-sync-io fsync EIO "$work/inject/folder-sync-io>" "failed 1117" "$new"
inject file-sync-io fsync EIO "(deleted)" "failed 1117" "$old"
inject file-sync-full fsync ENOSPC "(deleted)" "failed 28" "$old"
inject write-full write ENOSPC "(deleted)" "failed 28" "$old"
inject write-quota write EDQUOT "(deleted)" "failed 122" "$old"
inject rename-io rename EIO "" "failed 1117" "$old"
inject mode-io fchmod EIO "" "failed 1117" "$old"
# The temporary's owner (root keeps the page's) refused is no refusal of the folder: reported,
# not taken for the way in place.
[ "$(id -u)" -eq 0 ] && inject owner-refused fchown EPERM "" "failed 5" "$old"
inject no-unnamed-files openat EOPNOTSUPP O_TMPFILE saved "$new"
inject folder-refuses openat EACCES O_TMPFILE saved "$new"
inject folder-refuses-perm openat EPERM O_TMPFILE saved "$new"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "ok: every Save held to its order and every injected fault ended as it should"
