# Shared by the input-method tests (sourced): skipping, bounded waits, and a private PID and
# network namespace in which everything a test starts ends with it.

skip() {
    echo "SKIP: $*"
    exit 77
}

# Inside a session, the logs of what it started are shown too.
fail() {
    echo "FAIL: $*"
    local log
    for log in "${work:-/nonexistent}"/*.log; do
        [ -f "$log" ] || continue
        echo "--- $(basename "$log")"
        tail -n 20 "$log"
    done
    exit 1
}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.05 s until it succeeds or time is up.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.05
    done
}

need_commands() {
    local missing=()
    for command in "$@"; do
        command -v "$command" >/dev/null 2>&1 || missing+=("$command")
    done
    [ ${#missing[@]} -eq 0 ] || skip "missing commands: ${missing[*]} (./dev test installs them)"
}

# run_isolated USER COMMAND...: COMMAND as USER (a name, or "-" for the current user) inside new
# PID and network namespaces; the kernel ends every process in them when their first process
# ends, and --kill-child ends that one when the test itself is killed. The first process is a
# shell that waits for COMMAND: ibus-daemon quits when its parent is process 1.
run_isolated() {
    local user=$1
    shift
    local isolate=(unshare --pid --fork --kill-child --mount-proc --net)
    if [ "$(id -u)" -ne 0 ]; then
        isolate=(unshare --user --map-current-user --pid --fork --kill-child --mount-proc --net)
    fi
    local reason
    if ! reason=$("${isolate[@]}" true 2>&1); then
        skip "cannot create private PID and network namespaces (${isolate[*]}): $reason"
    fi
    local first=(sh -c '"$@"; exit $?' isolated)
    if [ "$user" = "-" ]; then
        "${isolate[@]}" "${first[@]}" "$@"
    else
        "${isolate[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- "${first[@]}" "$@"
    fi
}

# The X socket's path is shared with the machine: take a display number nobody uses.
# (release_display removes what an X server killed with the namespace left behind.)
free_display() {
    local number
    for number in $(seq 400 499); do
        if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
            echo "$number"
            return 0
        fi
    done
    return 1
}

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_desktop LOG_FOLDER: Xvfb on $DISPLAY with openbox, which gives windows the focus.
# Xvfb is ended gently at exit, so that it removes its lock file in the shared /tmp.
start_desktop() {
    Xvfb "$DISPLAY" -nolisten tcp -screen 0 1280x1024x24 >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid"' EXIT
    wait_until 10 xprop -root -len 1 _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
        fail "Xvfb did not start: $(cat "$1/xvfb.log")"
    openbox >"$1/openbox.log" 2>&1 &
    wait_until 30 window_manager_running || fail "openbox did not start"
}

# start_session_bus LOG_FOLDER: a private session bus at $XDG_RUNTIME_DIR/bus, exported.
start_session_bus() {
    dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=3 3>"$1/bus-address" 2>"$1/dbus.log" &
    wait_until 10 test -s "$1/bus-address" || fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$1/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

release_display() {
    rm -f "/tmp/.X$1-lock" "/tmp/.X11-unix/X$1"
}

# session_user: prints who runs a test session: "-" for the current user, or as root a system
# user made for the purpose, since mozc refuses to run as root.
session_user() {
    if [ "$(id -u)" -ne 0 ]; then
        echo -
        return 0
    fi
    local user=tavro-imtest
    id "$user" >/dev/null 2>&1 ||
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$user" >&2 || fail "cannot create the test user $user"
    echo "$user"
}
