# shellcheck shell=bash
# Shared by the wine tests (sourced; it sources tests/program/lib/desktop.sh): a private X
# server and window manager, a fresh wine prefix in a Japanese locale (code page 932) with
# Japanese fonts standing in for Windows' own, and tavro.exe in C:\Tavro.
. "$(dirname "${BASH_SOURCE[0]}")/../program/lib/desktop.sh"

wine_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# wine in that locale; through env, since this shell cannot take a locale from LOCPATH.
wine() { env LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8 wine "$@"; }

# wine_desktop_start WINDOWS_BUILD: sets work, starts everything, copies the programs; the
# test's exit stops it all.
wine_desktop_start() {
    local windows_build=$1
    [ -f "$windows_build/tavro.exe" ] && [ -f "$windows_build/tavro_driver.exe" ] ||
        skip "no $windows_build/tavro.exe and tavro_driver.exe: ./dev windows builds them"
    need_commands wine wineserver Xvfb openbox xprop import localedef iconv python3
    [ -f /usr/share/i18n/locales/ja_JP ] || skip "no ja_JP locale source (the locales package)"
    work=$(mktemp -d)
    trap 'wineserver -k 2>/dev/null; desktop_stop; rm -rf "$work"' EXIT
    desktop_start

    # Wine takes the code page from the locale, and the locale needs its data: built here into a
    # private folder, so that the machine needs no generated locale (CI has none).
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >"$work/localedef.log" 2>&1 ||
        fail "localedef could not build ja_JP.UTF-8"
    unset LANG LANGUAGE
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64

    wine wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot could not make the prefix"
    wineserver -w
    iconv -f UTF-8 -t UTF-16LE "$wine_here/fonts.reg.in" | { printf '\xff\xfe'; cat; } >"$work/fonts.reg"
    wine regedit /S "Z:${work//\//\\}\\fonts.reg" >"$work/regedit.log" 2>&1 ||
        fail "regedit could not take the font settings"

    # The program in a folder of its own on C:, where it keeps tavro.ini beside itself.
    program_folder=$WINEPREFIX/drive_c/Tavro
    mkdir -p "$program_folder"
    cp "$windows_build/tavro.exe" "$program_folder/"
    cp "$windows_build/tavro_driver.exe" "$work/"
}
