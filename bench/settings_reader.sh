#!/usr/bin/env bash
# Reads a TNC.INI whose first line is 512 MiB long (then four short lines), as
# a run does, and compares its speed with `cat TNC.INI > /dev/null`; reports
# the throughput ratio and the reader's peak resident memory. The aim: at
# least half the speed of cat, less than 8 MiB peak.
#
# Usage: bench/settings_reader.sh [BUILD_DIR]
#   BUILD_DIR is configured with -DMORVIK_BENCH=ON and built (default: build).
#   SIZE_MIB (default 512) sets the first line's length, RUNS (default 5) the
#   runs of each command; the best run counts. The file is read from the page
#   cache: both commands measure reading, not the disk.
# Exit status 0 when both aims are met, 1 when not. The last lines,
# "figure<TAB>name<TAB>value<TAB>aim<TAB>met", are for bench/run_all.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
reader=$build/bench/morvik_settings_reader_bench
if [[ ! -x $reader ]]; then
    echo "no $reader: configure with -DMORVIK_BENCH=ON and build it" >&2
    exit 2
fi
size_mib=${SIZE_MIB:-512}
runs=${RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{
    printf '2'
    head -c $((size_mib * 1024 * 1024)) /dev/zero | tr '\0' ' '
    printf '\r\n1200\r\nN\r\n8\r\n1\r\n'
} >TNC.INI
bytes=$(stat -c %s TNC.INI)

# The best wall time in nanoseconds of RUNS runs of a command.
best_ns() {
    local best='' start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null </dev/null
        end=$(date +%s%N)
        if [[ -z $best || $((end - start)) -lt $best ]]; then
            best=$((end - start))
        fi
    done
    echo "$best"
}

result=$("$reader" </dev/null)
if [[ $(head -1 <<<"$result") != 'settings [2] [1200] [N] [8] [1]' ]]; then
    echo "the reader read: $result" >&2
    exit 1
fi
if [[ -x /usr/bin/time ]]; then
    peak_kib=$(/usr/bin/time -f %M "$reader" 2>&1 >/dev/null </dev/null | tail -1)
else
    peak_kib=$(sed -n 's/^peak_rss_kib //p' <<<"$result")
fi

cat TNC.INI >/dev/null  # into the page cache
cat_ns=$(best_ns cat TNC.INI)
reader_ns=$(best_ns "$reader")

awk -v bytes="$bytes" -v cat_ns="$cat_ns" -v reader_ns="$reader_ns" -v peak="$peak_kib" 'BEGIN {
    mib = bytes / 1048576
    printf "file:    %d bytes (first line %.0f MiB)\n", bytes, mib
    printf "cat:     %8.1f ms  %8.0f MiB/s\n", cat_ns / 1e6, mib / (cat_ns / 1e9)
    printf "reader:  %8.1f ms  %8.0f MiB/s\n", reader_ns / 1e6, mib / (reader_ns / 1e9)
    ratio = cat_ns / reader_ns
    printf "reader speed / cat speed: %.2f (aim >= 0.50)\n", ratio
    printf "reader peak memory: %d KiB (aim < 8192)\n", peak
    speed_met = ratio >= 0.5 ? "yes" : "no"
    memory_met = peak < 8192 ? "yes" : "no"
    print speed_met == "yes" && memory_met == "yes" ? "aim met" : "aim missed"
    printf "figure\tsettings reader: speed / cat, %.0f MiB first line\t%.2fx (%.0f / %.0f MiB/s)\t>= 0.50x\t%s\n", mib, ratio, mib / (reader_ns / 1e9), mib / (cat_ns / 1e9), speed_met
    printf "figure\tsettings reader: peak memory\t%d KiB\t< 8192 KiB\t%s\n", peak, memory_met
    exit speed_met == "yes" && memory_met == "yes" ? 0 : 1
}'
