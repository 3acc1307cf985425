#!/usr/bin/env bash
# Runs a Windows program of the build under wine, in the build tree's own wine prefix:
#   wine-run.sh PREFIX LOCALE PROGRAM.exe [ARGUMENTS...]
# LOCALE is the Unix locale wine takes the system's code page from (ja_JP.UTF-8: code page 932,
# as on Japanese Windows; C.UTF-8: 1252). It is built beside the prefix when the machine lacks
# it, since wine cannot name files in a locale that the C library does not have. The prefix and
# the locale are made on first use, once, however many tests start at the same moment.
set -euo pipefail
prefix=$1
locale=$2
shift 2
command -v wine >/dev/null ||
    { echo "wine-run.sh: wine is not installed (./dev test installs it)" >&2; exit 1; }
# The one error channel kept on tells a start that failed from a program that did.
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all,err+virtual}
# No .NET or HTML engine to install, no menu entries or file associations for the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
locales=$(dirname "$prefix")/locale
mkdir -p "$locales"
(
    flock 9
    case $locale in
        C | C.* | POSIX) ;;
        *)
            if [ ! -d "$locales/$locale" ]; then
                localedef -c -i "${locale%%.*}" -f "${locale#*.}" "$locales/$locale" >/dev/null 2>&1 ||
                    [ -d "$locales/$locale" ] ||
                    { echo "wine-run.sh: cannot build the locale $locale (localedef, from the package locales)" >&2; exit 1; }
            fi
            ;;
    esac
    if [ ! -f "$prefix/.tavro-ready" ]; then
        rm -rf "$prefix"
        DISPLAY='' LC_ALL=C.UTF-8 wine wineboot --init >/dev/null 2>&1
        wineserver --wait
        touch "$prefix/.tavro-ready"
    fi
) 9>"$prefix.lock"
# Through env, so that this shell never tries the locale before LOCPATH names its folder.
# Wine 8 now and then cannot start a process, when the address layout has put something where
# it maps the shared user data (about once in a thousand starts under load); such a start,
# which ran nothing, is made again.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for attempt in 1 2 3; do
    status=0
    env LOCPATH="$locales" LC_ALL="$locale" wine "$@" 2>"$errors" || status=$?
    cat "$errors" >&2
    [ "$status" -ne 0 ] && grep -q 'failed to map the shared user data' "$errors" || break
    echo "wine-run.sh: wine could not start the program (attempt $attempt); starting it again" >&2
done
exit "$status"
