#!/usr/bin/env bash
# The input-method request against the real fcitx5 and fcitx5-mozc, on a private X server with
# openbox and a private session bus, all run as an unprivileged user (mozc refuses root):
#   fcitx5_session.sh window IM_WINDOW         with our small test window as the program
#   fcitx5_session.sh tavro IM_WINDOW TAVRO    with the journal program itself
# IM_WINDOW also serves, with --plain, as a second program that leaves the input method alone.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/im_session.sh"

fcitx() {
    dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.fcitx.Fcitx5 \
        /controller "org.fcitx.Fcitx.Controller1.$1" "${@:2}"
}
state() { fcitx State | awk '{print $2}'; }
current_im() { fcitx CurrentInputMethod | awk '{print $1}'; }
focused_program_is() { fcitx DebugInfo | grep -q "program:$1 frontend:.* focus:1$"; }
is_on_with_mozc() { [ "$(state)" = 2 ] && [ "$(current_im)" = mozc ]; }
is_off() { [ "$(state)" = 1 ]; }
is_on() { [ "$(state)" = 2 ]; }
has_owner() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}
group_has_mozc() { fcitx InputMethodGroupInfo string:Default 2>/dev/null | grep -q mozc; }
shows_window() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
x_focus_on() { xdotool getwindowfocus getwindowname 2>/dev/null | grep -q "$1"; }
# xdotool's own title match mis-reads Japanese titles: compare them here.
shows_exact_title() {
    local id
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && return 0
    done
    return 1
}
# focus_window TITLE PROGRAM [SECONDS]: the user brings a window to the front (again, should the
# window manager be slow to follow), until fcitx5 sees the program's context focused.
focus_window() {
    local end=$((SECONDS + ${3:-15})) id
    while [ "$SECONDS" -lt "$end" ]; do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            xdotool windowactivate "$id" 2>/dev/null
        done
        wait_until 2 focused_program_is "$2" && return 0
    done
    return 1
}

report() {
    echo "state $(state 2>&1), input method $(current_im 2>&1)"
    fcitx DebugInfo 2>&1
    echo "active window: $(xdotool getactivewindow getwindowname 2>&1)"
    echo "focused window: $(xdotool getwindowfocus getwindowname 2>&1)"
    xdotool search --name . 2>/dev/null | while read -r id; do
        echo "window $id: $(xdotool getwindowname "$id" 2>&1)"
    done
    for page in "$work"/prog/*.txt; do
        [ -f "$page" ] && echo "--- $(basename "$page"): $(tr '\r\n' '  ' <"$page")"
    done
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")"
        tail -n 20 "$log"
    done
}

check() {
    local what=$1
    shift
    if ! "$@"; then
        echo "FAIL: $what"
        report
        exit 1
    fi
    echo "ok: $what"
}

# Runs as the test user, alone in its namespaces.
inside() {
    local mode=$1 display=$3
    work=$2
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
    export DISPLAY=:$display LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
    export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx
    unset DBUS_SESSION_BUS_ADDRESS IBUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER
    mkdir -p "$XDG_CONFIG_HOME/fcitx5" "$XDG_RUNTIME_DIR" || fail "cannot make $work/home"
    chmod 700 "$XDG_RUNTIME_DIR"
    # The user's group: an English keyboard as "off", and a Japanese keyboard that fcitx5 would
    # switch on to by itself, before mozc.
    cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=keyboard-jp

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=keyboard-jp
Layout=

[Groups/0/Items/2]
Name=mozc
Layout=

[GroupOrder]
0=Default
EOF

    start_desktop "$work"
    start_session_bus "$work"
    fcitx5 >"$work/fcitx5.log" 2>&1 &
    wait_until 20 has_owner org.fcitx.Fcitx5 || fail "fcitx5 did not start: $(cat "$work/fcitx5.log")"
    wait_until 20 group_has_mozc || fail "fcitx5 did not take mozc into the group"
    # fcitx5's Qt module recreates its contexts when the portal name comes up after the first.
    wait_until 20 has_owner org.freedesktop.portal.Fcitx || fail "fcitx5 has no portal name"

    cd "$work/prog" || fail "no $work/prog"
    ./other other --plain >"$work/other.log" 2>&1 &
    wait_until 15 shows_window '^other$' || fail "the second program shows no window"
    # fcitx5's Qt module may miss telling fcitx5 about a new window's focus; the second program
    # has no remedy of its own for that, so the focus goes round its controls once.
    focus_window '^other$' other 4 || xdotool key Tab Tab
    check "the second program's window has the focus" wait_until 10 focused_program_is other
    check "the second program starts with the input method off" is_off

    local program title saved typed=かき
    if [ "$mode" = tavro ]; then
        program=tavro title='^Tavro for Windows98' saved= typed=かなかき
        ./tavro >"$work/tavro.log" 2>&1 &
        # Typed the moment the window has the keyboard focus, before fcitx5 has switched on.
        check "the program's window has the keyboard focus" wait_until 15 x_focus_on "$title"
        xdotool type --delay 30 kana
        xdotool key Return
    else
        program=main title='^main$' saved=$work/prog/main.txt
        ./main main >"$work/main.log" 2>&1 &
    fi
    check "the program's window gets the focus" wait_until 15 focused_program_is "$program"
    check "after start-up the input method is on with mozc" wait_until 5 is_on_with_mozc
    xdotool type --delay 50 ka
    xdotool key Return

    fcitx Deactivate >/dev/null
    check "the second program's window is focused again" focus_window '^other$' other
    sleep 0.5
    check "the second program's window stayed off" is_off

    check "back in the program's window" focus_window "$title" "$program"
    check "window activation switched the input method on again" wait_until 5 is_on_with_mozc

    fcitx Deactivate >/dev/null
    check "the user switched the input method off" is_off
    xdotool key Tab
    sleep 0.5
    check "focus on the Save button left the input method off" is_off
    xdotool key Tab
    check "Tab back into the text area switched it on again" wait_until 5 is_on_with_mozc
    xdotool type --delay 50 ki
    xdotool key Return
    xdotool key Tab
    sleep 0.5
    # fcitx5 shows the keyboard layout while a control without text input has the focus.
    check "focus on the Save button left the input method on" is_on
    xdotool key space

    saved_text() {
        local file=$saved
        [ -n "$file" ] || file=$(find "$work/prog" -maxdepth 1 -regextype egrep \
            -regex '.*/[0-9]{6}\.txt' | head -n 1)
        [ -n "$file" ] && grep -q "$typed" "$file"
    }
    check "the text area holds $typed (kana at once, then ka and ki)" wait_until 5 saved_text
    [ "$mode" = tavro ] || return 0

    # Only the page asks for hiragana: the About dialog's text box leaves fcitx5 alone.
    xdotool key alt+h a
    check "the About dialog opens" wait_until 10 shows_exact_title 'バージョン情報'
    # Off in whichever of the program's contexts fcitx5 sees focused (under load its Qt module
    # may not yet have told it about the dialog's), so that a request would show.
    sleep 0.5
    fcitx Deactivate >/dev/null
    check "the input method is off in the About dialog" is_off
    xdotool key Tab
    sleep 1
    check "Tab into the About text left the input method off" is_off
    xdotool key Tab space
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit 0
fi

mode=${1:?usage: fcitx5_session.sh window IM_WINDOW [TAVRO]}
im_window=${2:?IM_WINDOW}
tavro=${3:-}
[ "$mode" != tavro ] || [ -x "$tavro" ] || fail "no program at '$tavro'"

need_commands Xvfb openbox dbus-daemon dbus-send fcitx5 xdotool xprop unshare setpriv
compgen -G "/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so" \
    >/dev/null || skip "fcitx5's Qt 6 module is not installed (Debian: fcitx5-frontend-qt6)"
[ -e /usr/share/fcitx5/inputmethod/mozc.conf ] || skip "fcitx5-mozc is not installed"

user=$(session_user) || exit

work=$(mktemp -d /tmp/tavro-imtest.XXXXXX) || fail "cannot make a temporary folder"
trap 'rm -rf "$work"' EXIT
mkdir "$work/prog"
cp "$im_window" "$work/prog/other"
if [ "$mode" = tavro ]; then
    cp "$tavro" "$work/prog/tavro"
else
    cp "$im_window" "$work/prog/main"
fi
[ "$user" = - ] || chown -R "$user:" "$work"

display=$(free_display) || skip "no free X display number in 400-499"
trap 'rm -rf "$work"; release_display "$display"' EXIT

run_isolated "$user" bash "$here/fcitx5_session.sh" --inside "$mode" "$work" "$display"
