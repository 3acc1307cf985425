# shellcheck shell=bash
# Sourced by the test scripts that compare values at once: each check prints ok or FAIL and is
# counted, so that one run shows every check that failed.

failures=0

check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}
