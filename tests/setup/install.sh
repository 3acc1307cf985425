#!/usr/bin/env bash
# Installs the build under a temporary prefix and removes it again: the program is installed
# stripped, with the desktop entry and the icon at every size; the uninstall removes all of
# that and keeps the settings file and the pages beside the program (and so their folder).
#   install.sh BUILD_DIR UNINSTALL_SCRIPT
set -uo pipefail
build=${1:?usage: install.sh BUILD_DIR UNINSTALL_SCRIPT} uninstall=${2:?}
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
command -v readelf >/dev/null || { echo "SKIP: readelf (binutils) is not installed"; exit 77; }

work=$(mktemp -d)
manifest=$build/install_manifest.txt
# The install writes its list of files into the build tree: keep the user's own.
[ ! -e "$manifest" ] || cp -p "$manifest" "$work/manifest.saved"
trap '[ -e "$work/manifest.saved" ] && mv "$work/manifest.saved" "$manifest" || rm -f "$manifest"; rm -rf "$work"' EXIT

prefix=$work/prefix
sizes=(16 24 32 48 64 128 256)
installed=("$prefix/lib/tavro/tavro" "$prefix/share/applications/tavro.desktop")
for size in "${sizes[@]}"; do
    installed+=("$prefix/share/icons/hicolor/${size}x${size}/apps/tavro.png")
done
present() {  # the installed files still there
    local file list=()
    for file in "${installed[@]}"; do [ -e "$file" ] && list+=("${file#"$prefix"/}"); done
    echo "${list[*]}"
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "install: exit code" 0 "$?"
check "install: every file" "$(printf '%s\n' "${installed[@]#"$prefix"/}" | paste -sd' ')" "$(present)"
check "install: the program carries no debug information" "" \
    "$(readelf -S "$prefix/lib/tavro/tavro" 2>&1 | grep -o '\.debug_[a-z]*\|\.symtab' | sort -u)"

# The user's own files beside the program, as when the pages are kept there (the default).
printf '%s\r\n' "$prefix/lib/tavro" >"$prefix/lib/tavro/tavro.ini"
printf 'a page\r\n' >"$prefix/lib/tavro/270104.txt"
cmake -DPREFIX="$prefix" -DMANIFEST="$manifest" -P "$uninstall" >"$work/uninstall.log" 2>&1
check "uninstall: exit code" 0 "$?"
check "uninstall: nothing installed is left" "" "$(present)"
check "uninstall: the settings file is kept" "$prefix/lib/tavro" "$(head -c -2 "$prefix/lib/tavro/tavro.ini")"
check "uninstall: the page is kept" "a page" "$(head -c -2 "$prefix/lib/tavro/270104.txt" 2>&1)"

# A manifest that names a page (hand-edited, or a page at an installed path) removes it not.
echo "$prefix/lib/tavro/270104.txt" >"$work/manifest"
cmake -DPREFIX="$prefix" -DMANIFEST="$work/manifest" -P "$uninstall" >"$work/uninstall.log" 2>&1
check "uninstall: a page a manifest names is kept" "a page" "$(head -c -2 "$prefix/lib/tavro/270104.txt" 2>&1)"

# With nothing of the user's there, the program's folder goes too.
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
cmake -DPREFIX="$prefix" -DMANIFEST="$manifest" -P "$uninstall" >"$work/uninstall.log" 2>&1
check "uninstall of a bare install: the program's folder is gone" "no" \
    "$([ -e "$prefix/lib/tavro" ] && echo yes || echo no)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; cat "$work/install.log" "$work/uninstall.log"; exit 1; }
echo "install and uninstall checks passed"
