# shellcheck shell=bash
# Shared by the whole-program tests that check Tavro through AT-SPI (sourced after desktop.sh).

# need_atspi: skips unless Debian's own Python (whatever python3 comes first in PATH) has
# python3-pyatspi and at-spi2-core is there; leaves that Python in python.
need_atspi() {
    python=/usr/bin/python3
    "$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
}

# atspi_run SCRIPT ARGUMENTS...: the python script in a private session bus, which starts the
# accessibility bus and its registry when they are first asked for; its errors go to
# $work/session.log, whose end is shown when it fails. Returns the script's exit code.
atspi_run() {
    local status
    dbus-run-session -- "$python" "$@" 2>"$work/session.log"
    status=$?
    [ "$status" -eq 0 ] || { echo "--- session log"; tail -n 30 "$work/session.log"; }
    return "$status"
}
