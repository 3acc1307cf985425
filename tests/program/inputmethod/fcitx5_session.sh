#!/usr/bin/env bash
# The input-method request against the real fcitx5 and fcitx5-mozc, on a private X server with
# openbox and a private session bus, the session run as an unprivileged user (mozc refuses root):
#   fcitx5_session.sh window IM_WINDOW                with our small test window as the program
#   fcitx5_session.sh tavro IM_WINDOW TAVRO PROBE     with the journal program itself (PROBE: the
#                                                     windows test's probe, which prints its title)
# IM_WINDOW also serves, with --plain, as a second program that leaves the input method alone.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/desktop.sh"
. "$here/session.sh"
desktop_enter "$0" "$@"

fcitx() {
    dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.fcitx.Fcitx5 \
        /controller "org.fcitx.Fcitx.Controller1.$1" "${@:2}"
}
state() { fcitx State | awk '{print $2}'; }
current_im() { fcitx CurrentInputMethod | awk '{print $1}'; }
# The focused input context as fcitx5 reports it, e.g. "program:main frontend:dbus ... focus:1".
focused_context() { fcitx DebugInfo | grep 'focus:1$'; }
focused_program_is() {
    local focused
    focused=$(focused_context)
    seen="focused context: ${focused:-none}"
    grep -q "program:$1 frontend:" <<<"$focused"
}
# program_focused PROGRAM: fcitx5 sees PROGRAM's context focused, or, where its Qt module has
# not told it of the focus (under load it may tell only at the next key press), sees none
# focused while the context it answers for is on: the program's, which switched it on.
program_focused() {
    focused_program_is "$1" && return 0
    local focused=$seen
    [ "$focused" = "focused context: none" ] && [ "$(state)" = 2 ] && return 0
    seen="$focused, state $(state)"
    return 1
}
is_on_with_mozc() {
    local state im
    state=$(state) im=$(current_im)
    seen="state $state, input method $im"
    [ "$state" = 2 ] && [ "$im" = mozc ]
}
in_state() {
    local state
    state=$(state)
    seen="state $state"
    [ "$state" = "$1" ]
}
is_off() { in_state 1; }
is_on() { in_state 2; }
x_focus_on() {
    local focused
    focused=$(xdotool getwindowfocus 2>/dev/null)
    seen="keyboard focus on window ${focused:-none} '$(window_title "$focused")'"
    [ -n "$focused" ] && [ "$(window_title "$focused")" = "$1" ]
}
group_has_mozc() { fcitx InputMethodGroupInfo string:Default 2>/dev/null | grep -q mozc; }

day_page() { find "$work/prog" -maxdepth 1 -regextype egrep -regex '.*/[0-9]{6}\.txt'; }
page_has_a_word() { grep -q 'かな\|kana' "$(day_page)" 2>/dev/null; }

# Keys typed into the page the moment its window has the keyboard focus, before fcitx5 has
# switched on, are held and go through mozc. A loaded machine may keep fcitx5 from seeing the
# window within the program's limit, so up to three fresh starts are given; without the hold,
# every one of them comes out as romaji.
typed_at_once() {
    local attempt pid page
    for attempt in 1 2 3; do
        ./tavro >"$work/tavro-at-once.log" 2>&1 &
        pid=$!
        wait_until x_focus_on "$title" || { kill "$pid"; return 1; }
        xdotool type --delay 30 kana
        xdotool key Return
        sleep 1  # then save, as a user would, once the word is there
        xdotool key Tab space
        wait_until page_has_a_word
        page=$(day_page)
        kill "$pid"
        wait "$pid" 2>/dev/null
        if grep -q 'かな' "$page" 2>/dev/null; then
            rm -f "$page"
            return 0
        fi
        echo "attempt $attempt: $(tr '\r\n' '  ' <"$page" 2>&1)"
        rm -f "$page"
    done
    return 1
}

report() {
    echo "state $(state 2>&1), input method $(current_im 2>&1)"
    fcitx DebugInfo 2>&1
    echo "active window: $(active_window)"
    local id page
    for id in $(managed_windows); do echo "window $id: '$(window_title "$id")'"; done
    for page in "$work"/prog/*.txt; do
        [ -f "$page" ] && echo "--- $(basename "$page"): $(tr '\r\n' '  ' <"$page")"
    done
}

# judged WHAT WAY... -- COMMAND...: COMMAND run through WAY (e.g. wait_until), then "ok: WHAT",
# or fcitx5's view of things reported and the test failed.
judged() {
    local what=$1 way=()
    shift
    while [ "$1" != -- ]; do
        way+=("$1")
        shift
    done
    shift
    seen=
    "${way[@]}" "$@" || { report; fail "$what"; }
    echo "ok: $what"
}
# check: COMMAND must succeed now. awaits: it may take time. stays WHAT SECONDS: it must not
# change (fcitx5 shows no sign of the focus moving within a window to a button).
check() { judged "$1" -- "${@:2}"; }
awaits() { judged "$1" wait_until -- "${@:2}"; }
stays() { judged "$1" holds "$2" -- "${@:3}"; }

# focus_plain WINDOW PROGRAM: the user brings the second program's window to the front until
# fcitx5 sees its context focused. fcitx5's Qt module may miss telling fcitx5 of a window's
# focus, and that program has no remedy of its own: then the user moves the focus round its two
# controls, which tells fcitx5 again.
focus_plain() {
    local end=$((SECONDS + wait_limit))
    while [ "$SECONDS" -lt "$end" ]; do
        activate "$1"
        wait_until -t 3 focused_program_is "$2" && return 0
        xdotool key Tab Tab
    done
    report
    fail "fcitx5 never saw $2's window focused"
}

# Runs as the session's user, alone in its namespaces.
inside() {
    local mode=$1 title=$4
    work=$2
    export DISPLAY=$3
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
    export LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
    export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx
    unset DBUS_SESSION_BUS_ADDRESS IBUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER
    mkdir -p "$XDG_CONFIG_HOME/fcitx5" || fail "cannot make $work/home"
    # The user's group: an English keyboard as "off", and a Japanese keyboard that fcitx5 would
    # switch on to by itself, before mozc.
    cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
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
PROFILE

    start_session_bus
    fcitx5 >"$work/fcitx5.log" 2>&1 &
    wait_until has_owner org.fcitx.Fcitx5 || fail "fcitx5 did not start"
    wait_until group_has_mozc || fail "fcitx5 did not take mozc into the group"
    # fcitx5's Qt module recreates its contexts when the portal name comes up after the first.
    wait_until has_owner org.freedesktop.portal.Fcitx || fail "fcitx5 has no portal name"

    cd "$work/prog" || fail "no $work/prog"
    ./other other --plain >"$work/other.log" 2>&1 &
    await_window other
    local other=$window
    focus_plain "$other" other
    check "the second program starts with the input method off" is_off

    local program saved
    if [ "$mode" = tavro ]; then
        program=tavro saved=
        check "kana typed the moment the window has the focus comes out as かな" typed_at_once
        ./tavro >"$work/tavro.log" 2>&1 &
    else
        program=main title=main saved=$work/prog/main.txt
        ./main main >"$work/main.log" 2>&1 &
    fi
    await_window "$title"
    local main=$window
    awaits "the program's window gets the focus" program_focused "$program"
    awaits "after start-up the input method is on with mozc" is_on_with_mozc
    xdotool type --delay 50 ka
    xdotool key Return

    fcitx Deactivate >/dev/null
    focus_plain "$other" other
    echo "ok: the second program's window is focused again"
    stays "the second program's window stayed off" 1 is_off

    activate "$main"
    awaits "back in the program's window" program_focused "$program"
    awaits "window activation switched the input method on again" is_on_with_mozc

    fcitx Deactivate >/dev/null
    check "the user switched the input method off" is_off
    xdotool key Tab
    stays "focus on the Save button left the input method off" 1 is_off
    xdotool key Tab
    awaits "Tab back into the text area switched it on again" is_on_with_mozc
    xdotool type --delay 50 ki
    xdotool key Return
    xdotool key Tab
    # fcitx5 shows the keyboard layout while a control without text input has the focus.
    stays "focus on the Save button left the input method on" 1 is_on
    xdotool key space

    saved_text() {
        local file=$saved
        [ -n "$file" ] || file=$(find "$work/prog" -maxdepth 1 -regextype egrep \
            -regex '.*/[0-9]{6}\.txt' | head -n 1)
        seen="saved file '$file': $(cat "$file" 2>&1)"
        [ -n "$file" ] && grep -q 'かき' "$file"
    }
    awaits "the text area holds か and き typed as ka and ki" saved_text
    [ "$mode" = tavro ] || return 0

    # Only the page asks for hiragana: the About dialog's text box leaves fcitx5 alone.
    xdotool key alt+h a
    await_window 'バージョン情報'
    local about=$window
    echo "ok: the About dialog opens"
    awaits "the About dialog has the keyboard focus" is_active "$about"
    # Off in whichever of the program's contexts fcitx5 sees focused (under load its Qt module
    # may not yet have told it about the dialog's), so that a request would show.
    fcitx Deactivate >/dev/null
    check "the input method is off in the About dialog" is_off
    xdotool key Tab
    stays "Tab into the About text left the input method off" 1 is_off
    xdotool key Tab space
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit 0
fi

mode=${1:?usage: fcitx5_session.sh window IM_WINDOW [TAVRO PROBE]}
im_window=${2:?IM_WINDOW}
tavro=${3:-} probe=${4:-}
if [ "$mode" = tavro ] && { [ ! -x "$tavro" ] || [ ! -x "$probe" ]; }; then
    fail "no program at '$tavro' or no probe at '$probe'"
fi

need_commands Xvfb openbox dbus-daemon dbus-send fcitx5 xdotool xprop xwininfo unshare setpriv
compgen -G "/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so" \
    >/dev/null || skip "fcitx5's Qt 6 module is not installed (Debian: fcitx5-frontend-qt6)"
[ -e /usr/share/fcitx5/inputmethod/mozc.conf ] || skip "fcitx5-mozc is not installed"

work=$(mktemp -d /tmp/tavro-imtest.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
mkdir "$work/prog"
cp "$im_window" "$work/prog/other"
desktop_start
title=
if [ "$mode" = tavro ]; then
    cp "$tavro" "$work/prog/tavro"
    title=$(cd "$work" && QT_QPA_PLATFORM=offscreen "$probe" | sed -n 's/^title //p')
    [ -n "$title" ] || fail "the probe printed no title"
else
    cp "$im_window" "$work/prog/main"
fi

# mozc refuses to run as root: as root, the session runs as a user only its namespace knows.
user=-
[ "$(id -u)" -ne 0 ] || user=tavro-test
isolated "$user" bash "$here/fcitx5_session.sh" --inside "$mode" "$work" "$DISPLAY" "$title"
