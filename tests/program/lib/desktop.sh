# shellcheck shell=bash
# Shared by the whole-program tests (sourced): skipping and failing with what was seen, waiting
# for conditions until a deadline, a private X server with a window manager, windows found by
# their exact title, screenshots, and private namespaces for a session that must end with the test.
#
# A test sets `work` to its temporary folder: the *.log files there are shown when it fails. Every
# process started here (and by run_program) gets SIGTERM when the test's shell ends, even when the
# test is killed; desktop_stop ends them in order. A test sets, before desktop_start,
#   trap 'desktop_stop; rm -rf "$work"' EXIT

# How long any awaited condition may take: generous, for a loaded 2-core machine. Waiting always
# ends as soon as the condition holds, so a long limit costs time only when a test fails.
readonly wait_limit=30

# tesseract's OpenMP threads, one per core, fight each other on a loaded machine (minutes for one
# image instead of a second and a half): one thread each.
export OMP_THREAD_LIMIT=1

# What the last condition looked at, for the failure message (conditions set it).
seen=

skip() {
    echo "SKIP: $*"
    exit 77
}

fail() {
    echo "FAIL: $*"
    [ -z "$seen" ] || echo "last seen: $seen"
    local log
    for log in "${work:-/nonexistent}"/*.log; do
        [ -f "$log" ] || continue
        echo "--- $(basename "$log")"
        tail -n 20 "$log"
    done
    exit 1
}

need_commands() {
    local missing=() command
    for command in "$@"; do
        command -v "$command" >/dev/null 2>&1 || missing+=("$command")
    done
    [ ${#missing[@]} -eq 0 ] || skip "missing commands: ${missing[*]} (./dev test installs them)"
}

# wait_until [-t SECONDS] COMMAND...: runs COMMAND every 0.1 s until it succeeds (status 0) or
# the deadline passes (status 1). The default deadline is wait_limit. (A bare number first, as
# in "wait_until 5 COMMAND", is taken as a wish, not a limit: never less than wait_limit.)
wait_until() {
    local limit=$wait_limit
    if [ "$1" = -t ]; then
        limit=$2
        shift 2
    elif [[ $1 =~ ^[0-9]+$ ]]; then
        [ "$1" -le "$wait_limit" ] || limit=$1
        shift
    fi
    local end=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# expect WHAT COMMAND...: waits until COMMAND succeeds, then prints "ok: WHAT"; fails the test
# with WHAT and what the condition saw last when the deadline passes.
expect() {
    local what=$1
    shift
    seen=
    wait_until "$@" || fail "$what"
    echo "ok: $what"
}

# expect_value WHAT EXPECTED COMMAND...: waits until COMMAND prints EXPECTED, then prints
# "ok: WHAT = EXPECTED"; fails the test with what COMMAND printed last when the deadline passes.
expect_value() {
    local what=$1 expected=$2
    shift 2
    printed_value() {
        local actual
        actual=$("$@" 2>&1)
        seen="'$actual'"
        [ "$actual" = "$expected" ]
    }
    seen=
    wait_until printed_value "$@" || fail "$what: expected '$expected'"
    echo "ok: $what = $expected"
}

# holds SECONDS COMMAND...: true if COMMAND succeeds at every look for SECONDS. For what must
# not happen: a change after the period goes unseen, so a check of this kind can pass wrongly on
# a slow machine but never fail wrongly.
holds() {
    local end=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        "$@" || return 1
        sleep 0.1
    done
    "$@"
}

# desktop_enter "$0" "$@": a test's first step. Runs the test again in new mount and network
# namespaces with a /tmp/.X11-unix of its own, so that its X server shares no socket with any
# other: Xvfb -displayfd takes no lock file, and a server choosing its number unlinks the socket
# file of one already there before it finds the number taken. Every such server is then :0, so
# the folder where the servers compile their keymap to server-0.xkm is made private too. Where
# the kernel refuses the namespaces, the test runs here.
desktop_enter() {
    [ "${desktop_entered:-}" = 1 ] && return 0
    export desktop_entered=1
    # A user other than root mounts as root of a user namespace, then is itself again inside.
    local enter=(unshare --mount --net) again=()
    if [ "$(id -u)" -ne 0 ]; then
        enter=(unshare --map-root-user --mount --net)
        again=(unshare --map-user="$(id -u)" --map-group="$(id -g)")
    fi
    if [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null; then
        if "${enter[@]}" true 2>/dev/null; then
            exec "${enter[@]}" sh -c 'mount -t tmpfs -o mode=1777 tavro-x11 /tmp/.X11-unix &&
                { [ ! -d /var/lib/xkb ] || mount -t tmpfs tavro-xkb /var/lib/xkb; } &&
                exec "$@"' desktop "${again[@]}" bash "$@"
        fi
    fi
    echo "note: no private namespaces here; the X server shares the machine's sockets"
}

# Processes started by this library, ended in reverse order by desktop_stop.
desktop_pids=()

# run_program LOG COMMAND...: starts COMMAND in the background with its output in LOG; its pid
# is left in program_pid. It gets SIGTERM should the test end without stopping it.
run_program() {
    local log=$1
    shift
    setpriv --pdeathsig TERM -- "$@" >"$log" 2>&1 &
    program_pid=$!
    desktop_pids+=("$program_pid")
}

# start_on_x11 PROBE: asks the windows test's probe, run in work, for the main window's title
# (left in title), then starts the program in $work/prog on X11 from that folder, with HOME at
# work and no input method; its output goes to $work/tavro.log.
start_on_x11() {
    export HOME=$work QT_QPA_PLATFORM=xcb
    unset QT_IM_MODULE XMODIFIERS
    title=$(cd "$work" && "$1" | sed -n 's/^title //p')
    [ -n "$title" ] || fail "the probe printed no title"
    cd "$work/prog" || fail "no $work/prog"
    run_program "$work/tavro.log" ./tavro
}

# desktop_start [WIDTHxHEIGHT]: a private Xvfb (display number chosen by the server itself; no
# reset when its last client leaves, which would refuse the next one; key auto-repeat off, so that
# a key released late types nothing twice) and openbox, which gives windows the focus. Exports
# DISPLAY, and XDG_RUNTIME_DIR as a private folder in work.
desktop_start() {
    local size=${1:-1280x1024}
    [ -n "${work:-}" ] && [ -d "$work" ] || fail "desktop_start: work is not a folder"
    mkdir -p -m 700 "$work/run" || fail "cannot make $work/run"
    export XDG_RUNTIME_DIR=$work/run
    : >"$work/display"
    setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -r \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    desktop_pids+=($!)
    local xvfb=$!
    server_named() { [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
    wait_until server_named
    [ -s "$work/display" ] || fail "Xvfb did not start"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    unset WAYLAND_DISPLAY
    seen="no answer from the X server on $DISPLAY"
    wait_until xprop -root -len 1 _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
        fail "Xvfb on $DISPLAY does not answer"
    setpriv --pdeathsig TERM -- openbox --sm-disable >"$work/openbox.log" 2>&1 &
    desktop_pids+=($!)
    seen="no _NET_SUPPORTING_WM_CHECK on the root window"
    wait_until window_manager_running || fail "openbox did not start"
    seen=
}

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# desktop_stop: ends what was started, newest first, and waits for each (so that Xvfb has
# removed its lock file and socket when the test ends).
desktop_stop() {
    local index pid
    for ((index = ${#desktop_pids[@]} - 1; index >= 0; index--)); do
        pid=${desktop_pids[index]}
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    desktop_pids=()
}

# window_title ID: the window's _NET_WM_NAME, exactly (UTF-8).
window_title() {
    LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_NAME 2>/dev/null |
        sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p' | sed 's/\\\(["\\]\)/\1/g'
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The windows the window manager manages, oldest first.
managed_windows() {
    xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr ',' ' '
}

# window_shown TITLE: true if a managed window with exactly that title is viewable; its id is
# left in `window`. (xdotool's own title search mis-matches Japanese titles.)
window_shown() {
    local id title titles=()
    window=
    for id in $(managed_windows); do
        title=$(window_title "$id")
        viewable "$id" || { titles+=("'$title' (hidden)"); continue; }
        titles+=("'$title'")
        if [ "$title" = "$1" ]; then
            window=$((id))
            seen=
            return 0
        fi
    done
    seen="windows: ${titles[*]:-none}"
    return 1
}

window_not_shown() { ! window_shown "$1"; }

# await_window TITLE: waits for the window titled exactly TITLE to show, and leaves its id (in
# decimal) in `window`; fails the test with the titles seen when it does not.
await_window() {
    seen=
    wait_until window_shown "$1" || fail "no window titled '$1' showed"
}

active_window() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p'; }

# is_active ID: the window manager has made ID the active window and it has the keyboard focus.
is_active() {
    local active focus
    active=$(active_window)
    focus=$(xdotool getwindowfocus 2>/dev/null)
    seen="active window ${active:-none}, focus on ${focus:-none}"
    [ -n "$active" ] && [ $((active)) -eq $(($1)) ] && [ "$focus" = $(($1)) ]
}

# activate ID: the user brings the window to the front, asking again every 2 s should the window
# manager miss the request, until it is active with the keyboard focus. (After a dialog closes
# on a busy machine, openbox may hold its owner active with the focus nowhere; asking it again
# to activate an active window changes nothing, so the focus is then set as a click would.)
activate() {
    local end=$((SECONDS + wait_limit))
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool windowactivate "$1" >/dev/null 2>&1
        wait_until -t 2 is_active "$1" && return 0
        xdotool windowfocus "$1" >/dev/null 2>&1
        wait_until -t 2 is_active "$1" && return 0
    done
    fail "window $1 ('$(window_title "$1")') did not become active"
}

# picture_settled ID: true when two looks at the window 0.2 s apart show the same pixels, that
# is, it has drawn what it was doing; their checksum is left in `picture`.
picture_settled() {
    local first second
    first=$(import -window "$1" rgb:- 2>/dev/null | md5sum)
    sleep 0.2
    second=$(import -window "$1" rgb:- 2>/dev/null | md5sum)
    picture=$second
    seen="window $1 still changing"
    [ -n "$first" ] && [ "$first" = "$second" ]
}

# picture_changed ID BEFORE: the window has settled on pixels other than BEFORE (a checksum
# from picture_settled).
picture_changed() { picture_settled "$1" && [ "$picture" != "$2" ]; }

# screenshot FILE: the whole screen as a PNG.
screenshot() { import -window root "$1" || echo "warning: no screenshot $1"; }

# isolated USER COMMAND...: COMMAND inside new PID, network and mount namespaces, where every
# process ends when COMMAND's first process ends (and --kill-child ends that one when the test
# is killed). USER "-" is the caller; as root, USER is a name the namespace alone knows (with
# uid and gid that the machine does not use), written into a private copy of /etc/passwd and
# /etc/group: nothing on the machine changes. The X server stays outside, reached through its
# socket in /tmp.
isolated() {
    local user=$1
    shift
    local isolate=(unshare --pid --fork --kill-child --mount-proc --net)
    [ "$(id -u)" -eq 0 ] || isolate=(unshare --user --map-current-user "${isolate[@]:1}")
    local reason
    reason=$("${isolate[@]}" true 2>&1) ||
        skip "cannot create private PID, mount and network namespaces (${isolate[*]}): $reason"
    if [ "$user" = - ]; then
        # The first process is a shell that waits: ibus-daemon quits when its parent is process 1.
        "${isolate[@]}" sh -c '"$@"; exit $?' isolated "$@"
        return
    fi
    [ "$(id -u)" -eq 0 ] || fail "isolated: only root runs a session as another user"
    local etc=$work/etc uid
    for uid in $(seq 64999 -1 60000); do
        getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null || break
    done
    chown -R "$uid:$uid" "$work" || fail "cannot give $work to uid $uid"
    mkdir -p "$etc" || fail "cannot make $etc"
    { cat /etc/passwd; echo "$user:x:$uid:$uid::/nonexistent:/usr/sbin/nologin"; } \
        >"$etc/passwd"
    { cat /etc/group; echo "$user:x:$uid:"; } >"$etc/group"
    chmod 644 "$etc/passwd" "$etc/group"
    "${isolate[@]}" sh -c 'mount --bind "$1/passwd" /etc/passwd && mount --bind "$1/group" /etc/group &&
        shift && setpriv --reuid="$0" --regid="$0" --clear-groups -- "$@"; exit $?' \
        "$uid" "$etc" "$@"
}
