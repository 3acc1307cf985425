#!/usr/bin/env bash
# Starts Tavro under Xvfb on a page with invalid bytes and a NUL, and checks over AT-SPI that a
# screen reader gets U+FFFD for each of them and the whole text past the NUL.
#   atspi_marks.sh TAVRO
set -u
here=$(cd "$(dirname "$0")" && pwd)
tavro=${1:?usage: atspi_marks.sh TAVRO}
. "$here/../lib/desktop.sh"
. "$here/../lib/atspi.sh"
desktop_enter "$0" "$@"

need_commands Xvfb openbox dbus-run-session
need_atspi

work=$(mktemp -d /tmp/tavro-marks.XXXXXX) || fail "cannot make a temporary folder"
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start

cp "$tavro" "$work/tavro"
export LC_ALL=C.UTF-8 HOME=$work
unset QT_QPA_PLATFORM QT_IM_MODULE XMODIFIERS DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# 今日 \x80 NUL 晴れ: a UTF-8 page with one invalid byte and a NUL.
printf '\xe4\xbb\x8a\xe6\x97\xa5\x80\x00\xe6\x99\xb4\xe3\x82\x8c\r\n' >"$work/$(date +%y%m%d).txt"

atspi_run "$here/atspi_marks.py" "$work" $'今日\uFFFD\uFFFD晴れ\n'
