#!/usr/bin/env bash
# Builds the benchmarks and runs them all: the whole run against minimal C and C++
# programs (bench/whole_run.sh), the settings reader against cat
# (bench/settings_reader.sh), the bytes the line editor writes for a paste and
# for typing (bench/line_editor_bytes.cpp), morvik-send's measurement of the
# TNC's clock (bench/clock_measurement.sh) and the Google Benchmark
# micro-benchmarks of readTextLine, numericValue and comPortDigit. Ends with
# one table: name, figure, aim, met; the table is Markdown, ready for the
# HACKING.md.
#
# Usage: bench/run_all.sh [BUILD_DIR]   (default: build-bench at the top)
#   BUILD_DIR is configured with CMAKE_BUILD_TYPE=Release, MORVIK_BENCH=ON and
#   MORVIK_TESTS=OFF and built first.
#
# Needs, on Debian: cmake, g++ (which brings gcc for the C programs) and
# make, as the build itself does, and libbenchmark-dev:
#   apt-get install -y cmake g++ make libbenchmark-dev
# Uses hyperfine (a second opinion on the whole run's medians) and
# /usr/bin/time (Debian's time, peak memory of the settings reader) when they
# are installed: apt-get install -y hyperfine time
#
# Exit status 0 when every aim is met, 1 when one is missed, 2 when a
# benchmark could not run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build-bench}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVIK_BENCH=ON -DMORVIK_TESTS=OFF \
    >/dev/null || exit 2
cmake --build "$build" -j"$(nproc)" >/dev/null || {
    echo "the build failed; run: cmake --build $build" >&2
    exit 2
}
build=$(cd "$build" && pwd)

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
status=0

# Runs one benchmark script, shows its output and keeps its figure lines.
# Status 1 (an aim missed) is a result; anything else is a failure to run.
run_script() {
    local name=$1 rc
    shift
    echo "== $name"
    "$@" | tee -a "$figures" | grep -v '^figure'
    rc=${PIPESTATUS[0]}
    if ((rc == 1)); then
        status=$((status > 1 ? status : 1))
    elif ((rc != 0)); then
        echo "$name could not run (status $rc)" >&2
        status=2
    fi
    echo
}

run_script "whole run" env CROSS_CHECK=1 "$here/whole_run.sh" "$build/morvik"
run_script "settings reader" "$here/settings_reader.sh" "$build"
run_script "line editor, bytes written" "$build/bench/morvik_line_editor_bytes"
run_script "clock measurement" "$here/clock_measurement.sh" "$build"

# The micro-benchmarks as CSV, the best of five repetitions of each: on a
# shared machine the slower repetitions measure the neighbours.
micro() {
    "$build/bench/$1" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
        --benchmark_format=csv 2>/dev/null | tr -d '"' | awk -F, '
        NR > 1 && $1 !~ /_(mean|median|stddev|cv)$/ {
            if (!($1 in best)) order[++count] = $1
            if (!($1 in best) || $3 + 0 < best[$1] + 0) { best[$1] = $3; row[$1] = $0 }
        }
        END { for (i = 1; i <= count; ++i) print row[order[i]] }'
}
for bench in morvik_text_line_reader_bench morvik_numeric_value_bench; do
    echo "== $bench (best of 5 repetitions)"
    if ! results=$(micro "$bench") || [[ -z $results ]]; then
        echo "$bench could not run" >&2
        status=2
        continue
    fi
    awk -F, '{ printf "  %-45s %10.1f %s", $1, $3, $5; if ($6 != "") printf "  %8.2f GiB/s", $6 / 2^30; printf "\n" }' <<<"$results"
    # The rows of the table; the micro-benchmarks have no aims.
    awk -F, '
        function row(name, figure) { printf "figure\t%s\t%s\t-\t-\n", name, figure }
        function ns(t, unit) { return unit == "us" ? t * 1e3 : unit == "ms" ? t * 1e6 : t }
        $1 == "readFiveLines" { row("readTextLine: the settings file, 5 lines", sprintf("%.0f ns", ns($3, $5))) }
        $1 == "longLine/16777216" { row("readTextLine: a 16 MiB line", sprintf("%.1f GiB/s", $6 / 2^30)) }
        $1 == "numericValueOf/digit" { row("numericValue(\"2\")", sprintf("%.0f ns", ns($3, $5))) }
        $1 == "numericValueOf/blanks_and_fraction" { row("numericValue(\" 4.999999\")", sprintf("%.0f ns", ns($3, $5))) }
        $1 == "numericValueOf/hexadecimal" { row("numericValue(\"&HFFFF\")", sprintf("%.0f ns", ns($3, $5))) }
        $1 == "numericValueOf/exponent" { row("numericValue(\"1.5E+10\")", sprintf("%.0f ns", ns($3, $5))) }
        $1 == "numericValueOf/forty_digits" { row("numericValue(40 digits)", sprintf("%.0f ns", ns($3, $5))) }
        $1 == "comPortDigitOf/digit" { row("comPortDigit(\"2\")", sprintf("%.0f ns", ns($3, $5))) }
    ' <<<"$results" >>"$figures"
    echo
done

model=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)
echo "Measured $(date +%Y-%m-%d) on ${model:-an unknown CPU}, $(nproc) CPUs (nproc), $(uname -sr):"
echo
grep '^figure' "$figures" | cut -f2- | awk -F'\t' '
    { for (i = 1; i <= 4; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
    END {
        split("benchmark figure aim met", head, " ")
        for (i = 1; i <= 4; ++i) if (length(head[i]) > width[i]) width[i] = length(head[i])
        line = "|"; rule = "|"
        for (i = 1; i <= 4; ++i) {
            line = line sprintf(" %-*s |", width[i], head[i])
            dashes = ""; for (j = 0; j < width[i]; ++j) dashes = dashes "-"
            rule = rule " " dashes " |"
        }
        print line; print rule
        for (r = 1; r <= NR; ++r) {
            line = "|"
            for (i = 1; i <= 4; ++i) line = line sprintf(" %-*s |", width[i], cell[r, i])
            print line
        }
    }'
exit "$status"
