#!/usr/bin/env bash
# Runs a command with fontconfig seeing one font file only, or none at all.
#   with_font.sh FONT_FILE|none FAMILY COMMAND...
# Exit code 77 when the font is not installed.
set -u
font=$1 family=$2
shift 2
if [ "$font" != none ] && [ ! -e "$font" ]; then
    echo "SKIP: $font is not installed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/fonts" "$work/cache"
[ "$font" != none ] && ln -s "$font" "$work/fonts/"
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF
FONTCONFIG_FILE=$work/fonts.conf TAVRO_TEST_FONT=$family XDG_RUNTIME_DIR=$work "$@"
