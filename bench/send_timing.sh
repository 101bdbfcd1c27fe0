#!/usr/bin/env bash
# How close to the stamp's moment morvik-send delivers the CR: RUNS runs
# (default 100) one after another on a quiet machine, then as many with
# every CPU busy in a busy loop of the shell, then as many with every CPU
# running `yes > /dev/null` (system calls all the time, harsher than the
# loops), each with a pseudo-terminal as the device (bench/send_timing.c),
# and a quiet series at 300,E,8,1 (SLOW_RUNS runs, default RUNS). The reader of the device runs at real-time priority where it
# may (as root), so the figures measure the sender, not the reader. Reports
# min, median, p95 (of the error's size) and max of the CR's arrival against
# the moment, and the hand-over's error as morvik-send reports it (when the
# write began, against the planned instant: the sender alone, without the
# pseudo-terminal's delivery); the aim: p95 within 2 ms and max within 5 ms
# under load.
#
# Usage: bench/send_timing.sh [path/to/morvik-send] [SETTINGS]
#   (default build/morvik-send, 9600,N,8,1). Each run waits up to about
#   1.3 s plus the line's time, so the whole takes about ten minutes.
#   LOAD=0 skips the runs under load, SLOW=0 the series at 300 baud.
# Needs a C compiler (cc). Exit status 0 when the aim is met, 1 when not.
# The last lines, "figure<TAB>name<TAB>value<TAB>aim<TAB>met", are in the
# form bench/run_all.sh collects.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sender=$(realpath "${1:-$here/../build/morvik-send}")
settings=${2:-9600,N,8,1}
runs=${RUNS:-100}
if [[ ! -x $sender ]]; then
    echo "no $sender: build it first" >&2
    exit 2
fi
work=$(mktemp -d)
loops=()
stop_load() {
    for pid in "${loops[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    loops=()
}
trap 'stop_load; rm -rf "$work"' EXIT
"${CC:-cc}" -O2 -Wall -Wextra -Werror -o "$work/send_timing" "$here/send_timing.c" -lutil

# One series: its summary line and its figure line; status 1 when the aim
# is not met under load.
series() {
    local name=$1 aim=$2 settings=${3:-$settings} count=${4:-$runs}
    "$work/send_timing" "$count" "$sender" "$settings" >"$work/results" || {
        tail -3 "$work/results" >&2
        exit 2
    }
    awk -v settings="$settings" -v name="$name" -v aim="$aim" '
        $1 == "summary" {
            printf "%d runs at %s, %s: CR error min %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms; largest size %.2f ms; %d with a fresh stamp; reader at %s priority; hand-over as reported p95 %.1f ms, max %.1f ms\n",
                $3, settings, name, $5 / 1000, $7 / 1000, $9 / 1000, $11 / 1000, $13 / 1000, $15, $17, $19 / 1000, $21 / 1000
            met = $9 <= 2000 && $13 <= 5000 ? "yes" : "no"
            printf "figure\tmorvik-send: CR error at %s, %s (min / median / p95 / max)\t%.2f / %.2f / %.2f / %.2f ms\t%s\t%s\n",
                settings, name, $5 / 1000, $7 / 1000, $9 / 1000, $11 / 1000, aim, met
            exit aim == "-" || met == "yes" ? 0 : 1
        }' "$work/results"
}

status=0
series "quiet" "-" || status=1
if [[ ${LOAD:-1} != 0 ]]; then
    for _ in $(seq "$(nproc)"); do
        (while :; do :; done) &
        loops+=($!)
    done
    series "every CPU busy" "p95 <= 2 ms, max <= 5 ms" || status=1
    stop_load
    for _ in $(seq "$(nproc)"); do
        yes >/dev/null &
        loops+=($!)
    done
    series "every CPU running yes" "p95 <= 2 ms, max <= 5 ms" || status=1
    stop_load
fi
if [[ ${SLOW:-1} != 0 ]]; then
    series "quiet" "-" "300,E,8,1" "${SLOW_RUNS:-$runs}" || status=1
fi
exit "$status"
