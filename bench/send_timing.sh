#!/usr/bin/env bash
# How close to the stamp's moment morvik-send delivers the CR: RUNS runs
# (default 100), one after another, each with a pseudo-terminal as the device
# (bench/send_timing.c). Reports min, median and max of the error and of its
# size; the aim: every run within 20 ms.
#
# Usage: bench/send_timing.sh [path/to/morvik-send] [SETTINGS]
#   (default build/morvik-send, 9600,N,8,1). Each run waits up to about
#   1.3 s plus the line's time, so 100 runs take one to two minutes.
# Needs a C compiler (cc). Exit status 0 when the aim is met, 1 when not.
# The last line, "figure<TAB>name<TAB>value<TAB>aim<TAB>met", is in the form
# bench/run_all.sh collects.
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
trap 'rm -rf "$work"' EXIT
"${CC:-cc}" -O2 -Wall -Wextra -Werror -o "$work/send_timing" "$here/send_timing.c" -lutil
"$work/send_timing" "$runs" "$sender" "$settings" >"$work/results" || {
    tail -3 "$work/results" >&2
    exit 2
}
awk -v settings="$settings" '
    $1 == "summary" {
        printf "%d runs at %s: CR error min %.2f ms, median %.2f ms, max %.2f ms; largest size %.2f ms\n",
            $3, settings, $5 / 1000, $7 / 1000, $9 / 1000, $11 / 1000
        met = $11 <= 20000 ? "yes" : "no"
        printf "figure\tmorvik-send: CR error at %s (min / median / max)\t%.2f / %.2f / %.2f ms\t|error| <= 20 ms\t%s\n",
            settings, $5 / 1000, $7 / 1000, $9 / 1000, met
        exit met == "yes" ? 0 : 1
    }' "$work/results"
