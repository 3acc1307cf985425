#!/usr/bin/env bash
# Pastes into both text boxes while no program owns the clipboard or the selection, as right
# after login (a new X server has no owner): Ctrl+V, Shift+Insert, a middle click and the context
# menu's 貼り付け in the page, then the keys and a middle click in the About text. The program
# must live on, and the page it saves must be the page it had.
#   empty_clipboard.sh TAVRO PROBE    (PROBE: the windows test's probe, which prints the title)
set -u
tavro=${1:?usage: empty_clipboard.sh TAVRO PROBE} probe=${2:?usage: empty_clipboard.sh TAVRO PROBE}
. "$(dirname "$0")/../lib/desktop.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox xdotool xprop xwininfo setpriv cmp
work=$(mktemp -d /tmp/tavro-paste.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start 1024x768

mkdir -p "$work/prog"
cp "$tavro" "$work/prog/tavro"
start_on_x11 "$probe"
app_pid=$program_pid

running() {
    seen="the program is gone"
    kill -0 "$app_pid" 2>/dev/null && ! grep -q '^State:.*zombie' "/proc/$app_pid/status" || return 1
    seen=
}
# The program has ended: its exit code, as the failure names it.
ended() {
    wait "$app_pid"
    fail "the program ended (exit code $?) $1"
}
page_saved() { [ -f "$work/prog/$page" ]; }
# save AFTER: presses 保存 from the page and waits for the page to be written: the keys and clicks
# sent before it have then been handled. The focus goes back to the page.
save() {
    rm -f "$work/prog/$page"
    xdotool key --clearmodifiers Tab Return
    wait_until page_saved || { running || ended "$1"; fail "保存 wrote no page $1"; }
    xdotool key --clearmodifiers shift+Tab
    cmp -s "$work/prog/$page" "$work/first.txt" || fail "the page changed $1"
    echo "ok: the program lives on, the page unchanged, $1"
}

await_window "$title"
main=$window
activate "$main"
xdotool key --clearmodifiers Tab Return  # 保存 once, for the page as it opened
expect "the first 保存 wrote a page" eval 'compgen -G "$work/prog/*.txt" >/dev/null'
page=$(basename "$(compgen -G "$work/prog/*.txt")")
cp "$work/prog/$page" "$work/first.txt"
xdotool key --clearmodifiers shift+Tab

xdotool key --clearmodifiers ctrl+v
save "after Ctrl+V in the page"
xdotool key --clearmodifiers shift+Insert
save "after Shift+Insert in the page"
xdotool mousemove --window "$main" 100 100 click 2
save "after a middle click in the page"
xdotool mousemove --window "$main" 100 100 click 3
sleep 0.5  # the menu opens; its 貼り付け is picked by its access key, or nothing when greyed
xdotool key --clearmodifiers p Escape
save "after the context menu's 貼り付け in the page"

xdotool key --clearmodifiers alt+h a
await_window "バージョン情報"
about=$window
activate "$about"
xdotool key --clearmodifiers Tab ctrl+v shift+Insert  # into the text, then the keys
xdotool mousemove --window "$about" 60 40 click 2
xdotool key --clearmodifiers shift+Tab Return  # the focused 閉じる, handled after the pastes
wait_until window_not_shown "バージョン情報" || { running || ended "after pasting into the About text"; }
running || ended "after pasting into the About text"
echo "ok: the program lives on after Ctrl+V, Shift+Insert and a middle click in the About text"

activate "$main"
xdotool key --clearmodifiers ctrl+v
save "after the About dialog closed"
