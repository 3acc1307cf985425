#!/usr/bin/env bash
# With no font that covers Japanese the program says so in one line on standard error, naming
# the package to install, and goes on; with a Japanese font it says nothing of the kind.
#   no_japanese_font.sh TAVRO
set -uo pipefail
tavro=${1:?usage: no_japanese_font.sh TAVRO}
here=$(dirname "$0")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$tavro" "$work/tavro"  # it writes its settings beside itself
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
message="Tavro: no Japanese font is installed, so the captions show as boxes: install fonts-ipafont-gothic (apt-get install fonts-ipafont-gothic)"

export QT_QPA_PLATFORM=offscreen
"$here/with_font.sh" none - timeout 3 "$work/tavro" >/dev/null 2>"$work/err"
check "no font: still running when stopped" 124 "$?"
check "no font: the line, once" 1 "$(grep -cxF "$message" "$work/err")"

ipa=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf
if [ -e "$ipa" ]; then
    "$here/with_font.sh" "$ipa" - timeout 3 "$work/tavro" >/dev/null 2>"$work/err"
    check "IPAPGothic: still running when stopped" 124 "$?"
    check "IPAPGothic: no font message" 0 "$(grep -c "no Japanese font" "$work/err")"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; cat "$work/err"; exit 1; }
echo "all font-message checks passed"
