#!/usr/bin/env bash
# ./dev on a machine where packages are missing: as a user without sudo, or whom sudo refuses, it
# prints the exact command to run as root and stops before building; as root in a checkout
# another user owns it refuses to configure a build tree; `./dev run` builds the program alone.
# dpkg-query, apt-get, sudo and cmake are stand-ins.
#   dev_without_root.sh DEV
set -uo pipefail
dev=${1:?usage: dev_without_root.sh DEV}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# The commands ./dev may use, and nothing else: no sudo, no cmake.
mkdir "$work/bin"
for tool in bash grep id dirname stat cat; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cat >"$work/bin/dpkg-query" <<STUB
#!$(command -v bash)
# dpkg-query -W -f=\${Status} PACKAGE: every package is installed but those listed in missing.
grep -qx "\$3" "$work/missing" || echo "install ok installed"
STUB
cat >"$work/bin/apt-get" <<STUB
#!$(command -v bash)
echo "apt-get \$*" >>"$work/apt-get.log"
exit 100
STUB
chmod 755 "$work/bin/"*

mkdir "$work/checkout"
cp "$dev" "$work/checkout/dev"
chmod 755 "$work/checkout" "$work/checkout/dev"

# as_user COMMAND...: runs it as an unprivileged user (nobody) when the test runs as root.
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null || { echo "SKIP: setpriv (util-linux) is not installed"; exit 77; }
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        "$@"
    fi
}
# A sudo that refuses, as it does a user not in the sudoers file.
mkdir "$work/refusing-sudo"
cat >"$work/refusing-sudo/sudo" <<STUB
#!$(command -v bash)
echo "sudo \$*" >>"$work/sudo.log"
echo "Sorry, user \$(id -un) may not run sudo on this host." >&2
exit 1
STUB
# A cmake that logs how it was called; its build leaves a program that says it ran.
mkdir "$work/cmake-bin"
cat >"$work/cmake-bin/cmake" <<STUB
#!$(command -v bash)
echo "cmake \$*" >>"$work/cmake.log"
$(command -v mkdir) -p build
printf '#!$(command -v bash)\necho tavro ran\n' >build/tavro
$(command -v chmod) 755 build/tavro
STUB
chmod 755 "$work/refusing-sudo/sudo" "$work/cmake-bin/cmake"
# The stand-ins' logs, written by whoever runs ./dev.
: >"$work/sudo.log"
: >"$work/cmake.log"
chmod 666 "$work/sudo.log" "$work/cmake.log"

path=$work/bin
run_dev() {  # run_dev [as_user] COMMAND: ./dev run with only the tools on $path
    "$@" env -i PATH="$path" HOME=/nonexistent DISPLAY=:99 bash "$work/checkout/dev" run \
        >"$work/out" 2>"$work/err"
}

printf '%s\n' cmake qt6-base-dev >"$work/missing"
run_dev as_user
check "user without sudo: exit code" 1 "$?"
check "user without sudo: the command to run as root" \
    "    su -c 'apt-get install cmake qt6-base-dev'" \
    "$(grep -F "su -c" "$work/err")"
check "user without sudo: apt-get not run" "" "$(cat "$work/apt-get.log" 2>/dev/null)"
check "user without sudo: no build tree" "no" "$([ -e "$work/checkout/build" ] && echo yes || echo no)"

path=$work/bin:$work/refusing-sudo
run_dev as_user
check "user whom sudo refuses: exit code" 1 "$?"
check "user whom sudo refuses: sudo asked" "sudo -v" "$(cat "$work/sudo.log" 2>/dev/null)"
check "user whom sudo refuses: the command to run as root" \
    "    su -c 'apt-get install cmake qt6-base-dev'" \
    "$(grep -F "su -c" "$work/err")"
check "user whom sudo refuses: apt-get not run" "" "$(cat "$work/apt-get.log" 2>/dev/null)"
check "user whom sudo refuses: no build tree" "no" \
    "$([ -e "$work/checkout/build" ] && echo yes || echo no)"

# Every package there: ./dev run builds the program's target alone, then starts it.
: >"$work/missing"
[ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$work/checkout"
path=$work/bin:$work/cmake-bin
run_dev as_user
check "run: exit code" 0 "$?"
check "run: only the program built" "cmake --build build --target tavro" \
    "$(grep -F -- --build "$work/cmake.log")"
check "run: the program started" "tavro ran" "$(cat "$work/out")"
rm -rf "$work/checkout/build"
path=$work/bin

if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$work/checkout"
    run_dev
    check "root in nobody's checkout: exit code" 1 "$?"
    check "root in nobody's checkout: refused" \
        "dev: this checkout belongs to $(stat -c %U "$work/checkout"): build it as $(stat -c %U "$work/checkout"), not as root (the packages it needs are installed now)" \
        "$(cat "$work/err")"
    check "root in nobody's checkout: no build tree" "no" \
        "$([ -e "$work/checkout/build" ] && echo yes || echo no)"
else
    echo "not root: the refusal to build in another user's checkout is not tried"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; cat "$work/err"; exit 1; }
echo "all ./dev checks passed"
