#!/usr/bin/env bash
# A Save onto a full disk under wine, on a small tmpfs of its own in a private mount namespace,
# reached through wine's Z: drive (the Linux root); the wine prefix is this test's own, so that
# its wineserver runs inside the namespace too.
#   disk_full.sh WINE_RUN BUILD_DIR TEST.exe
set -euo pipefail
wine_run=$1
build=$2
program=$3
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
    echo "SKIP: mounting a small file system needs root and a mount namespace"
    exit 77
fi
export wine_run build program
exec unshare --mount --propagation private bash -euo pipefail -c '
    full=$(mktemp -d "$build/wine/full.XXXXXX")
    trap "umount \"$full\" 2>/dev/null; rmdir \"$full\"" EXIT
    mount -t tmpfs -o size=256k tavro-full "$full"
    export TAVRO_TEST_FULL_FOLDER="Z:${full//\//\\}"
    "$wine_run" "$build/wine/full-prefix" ja_JP.UTF-8 "$program"
    WINEPREFIX="$build/wine/full-prefix" wineserver --wait || true
'
