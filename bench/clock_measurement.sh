#!/usr/bin/env bash
# How well morvik-send measures the TNC's clock: RUNS runs (default 100) of
# morvik-send --measure at 9600 and at 1200 baud against the tests'
# simulated TNC (bench/clock_measurement.cpp), its clock a random offset
# off and its line paced at the speed. Reports how many runs held the truth
# within the reported bound (aim: at least 95 of 100), the bound's median and
# p95, and the time a run takes.
#
# Usage: bench/clock_measurement.sh [BUILD_DIR]   (default build-bench, built
#   by bench/run_all.sh, with morvik-send in it). 2 x 100 runs take about
#   three minutes.
# Exit status 0 when the aim is met at both speeds, 1 when not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
bench=$build/bench/morvik_clock_measurement_bench
[[ -x $bench ]] || bench=$build/morvik_clock_measurement_bench
if [[ ! -x $bench || ! -x $build/morvik-send ]]; then
    echo "no $bench or $build/morvik-send: build $build with -DMORVIK_BENCH=ON first" >&2
    exit 2
fi
status=0
for settings in 9600,N,8,1 1200,N,8,1; do
    "$bench" "${RUNS:-100}" "$build/morvik-send" "$settings" || status=1
done
exit "$status"
