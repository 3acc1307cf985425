#!/usr/bin/env bash
# Runs a QtTest program for CTest with its output as it comes: its own exit code, or 77 (CTest's
# skipped) when it passed but a case could not run here and said so with a line "SKIP: reason"
# (tests/support/qt/Skip.h).
#   run_qtest.sh PROGRAM [ARGUMENTS...]
set -u
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && grep -q '^SKIP: ' "$log"; then
    exit 77
fi
exit "$status"
