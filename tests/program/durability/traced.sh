# end_traced PID: ends every process that the strace of pid PID traces (the program, and what it
# started), then waits for strace. Ending strace itself would leave them running, detached.
end_traced() {
    local status traced
    for status in /proc/[0-9]*/status; do
        grep -q "^TracerPid:[[:space:]]*$1\$" "$status" 2>/dev/null || continue
        traced=${status#/proc/}
        kill "${traced%/status}" 2>/dev/null
    done
    wait "$1" 2>/dev/null
}
