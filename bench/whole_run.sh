#!/usr/bin/env bash
# Times the normal run as a whole process: morvik with a valid TNC.INI in a
# temporary directory, standard input and output on /dev/null, against
# /bin/true, a minimal C program doing the same work (bench/minimal.c: read
# the settings, the stamp, the four lines written to a temporary file and
# renamed over MORVIK.BAT, the report) and the same work in minimal C++ with
# the C++ runtime linked as morvik links it (bench/minimal.cpp). The runs are
# paired: every round runs the four programs once each, in turn
# (bench/paired_runs.c). Reports the median wall time and peak resident memory
# of each and the medians of the per-round ratios of morvik to the minimal
# programs. The aim: at most 1.05x the minimal C++ program's time and 1.15x
# its peak memory; the ratios to the C program show what the C++ runtime
# itself costs.
#
# Usage: bench/whole_run.sh [path/to/morvik]   (default: build/morvik)
#   RUNS (default 300, at least 30) rounds after WARMUP (default 20) rounds.
#   CROSS_CHECK=1 also times the programs with hyperfine (not paired), as a
#   second opinion on the medians.
# Needs a C and a C++ compiler (cc, c++). Exit status 0 when both aims are
# met, 1 when not. The last lines, "figure<TAB>name<TAB>value<TAB>aim<TAB>met",
# are for bench/run_all.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
morvik=$(realpath "${1:-$here/../build/morvik}")
runs=${RUNS:-300}
warmup=${WARMUP:-20}
if [[ ! -x $morvik ]]; then
    echo "no $morvik: build it first" >&2
    exit 2
fi
if ((runs < 30)); then
    echo "RUNS must be at least 30" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=${CC:-cc}
# The banner's version, as CMakeLists.txt sets it for morvik.
version=$(sed -n 's/^set(MORVIK_VERSION_TEXT "\(.*\)")$/\1/p' "$here/../CMakeLists.txt")
version_flag=-DMORVIK_VERSION_TEXT=\"$version\"
"$cc" -O2 "$version_flag" -o "$work/minimal" "$here/minimal.c"
"$cc" -O2 -o "$work/paired_runs" "$here/paired_runs.c"
# The C++ runtime as morvik has it: shared, or linked in (MORVIK_STATIC_RUNTIME).
runtime=()
if ! readelf -d "$morvik" | grep -q 'NEEDED.*libstdc++'; then
    runtime=(-static-libstdc++ -static-libgcc)
fi
"${CXX:-c++}" -std=c++20 -O2 "$version_flag" "${runtime[@]}" -o "$work/minimal_cpp" "$here/minimal.cpp"
cd "$work"
printf '4       <===\r\n9600    <===\r\nN\r\n8\r\n1\r\n' >TNC.INI

# Both programs must do the same work: the same screen and the same file,
# but for the stamp.
same_output() {
    rm -f MORVIK.BAT
    "$1" </dev/null | sed 's/DAY [0-9]\{12\}/DAY stamp/' >"$2.out"
    if [[ ! -f MORVIK.BAT ]]; then
        echo "$1 wrote no MORVIK.BAT" >&2
        exit 1
    fi
    sed 's/DAY [0-9]\{12\}/DAY stamp/' MORVIK.BAT >"$2.bat"
}
same_output "$morvik" morvik
for minimal in minimal minimal_cpp; do
    same_output "./$minimal" "$minimal"
    if ! cmp -s morvik.out "$minimal.out" || ! cmp -s morvik.bat "$minimal.bat"; then
        echo "morvik and $minimal do not do the same work:" >&2
        diff <(od -c morvik.out) <(od -c "$minimal.out") >&2 || true
        diff <(od -c morvik.bat) <(od -c "$minimal.bat") >&2 || true
        exit 1
    fi
done

./paired_runs "$runs" "$warmup" /bin/true ./minimal ./minimal_cpp "$morvik" >results

if [[ ${CROSS_CHECK:-0} == 1 ]] && command -v hyperfine >/dev/null; then
    echo "hyperfine (not paired), medians:"
    hyperfine -N --warmup "$warmup" --runs "$runs" --export-json hyperfine.json \
        /bin/true ./minimal ./minimal_cpp "$morvik" </dev/null >/dev/null 2>&1
    grep -o '"command": "[^"]*"\|"median": [0-9.e-]*' hyperfine.json | paste - - |
        sed 's#"command": "\([^"]*/\)\{0,1\}\([^"/]*\)"#\2#; s#"median": ##' |
        awk '{ printf "  %-10s %10.1f us\n", ($1 ~ /^(true|minimal|minimal_cpp)$/ ? $1 : "morvik"), $2 * 1e6 }'
fi

awk -v runs="$runs" '
    $1 == "program" { name[$2] = $3; us[$2] = $5; kib[$2] = $9 }
    $1 == "ratio" && $2 == 3 && $3 == 1 { c_time = $5; c_memory = $7 }
    $1 == "ratio" && $2 == 3 && $3 == 2 { time = $5; memory = $7 }
    END {
        for (i = 1; i < 4; ++i) sub(".*/", "", name[i])
        printf "%d paired rounds; medians:\n", runs
        printf "  %-12s %10s %10s %16s\n", "program", "wall us", "peak KiB", "above true, us"
        for (i = 0; i < 4; ++i) {
            printf "  %-12s %10.1f %10d", (i == 0 ? "true" : name[i]), us[i], kib[i]
            if (i > 0) printf " %16.1f", us[i] - us[0]
            printf "\n"
        }
        printf "morvik / minimal C++ (median of the paired ratios): time %.2fx (aim <= 1.05), peak memory %.2fx (aim <= 1.15)\n", time, memory
        printf "morvik / minimal C: time %.2fx, peak memory %.2fx\n", c_time, c_memory
        time_met = time <= 1.05 ? "yes" : "no"
        memory_met = memory <= 1.15 ? "yes" : "no"
        printf "figure\twhole run: time, morvik / minimal C++\t%.2fx\t<= 1.05x\t%s\n", time, time_met
        printf "figure\twhole run: peak memory, morvik / minimal C++\t%.2fx (medians %d / %d KiB)\t<= 1.15x\t%s\n", memory, kib[3], kib[2], memory_met
        printf "figure\twhole run: time, morvik / minimal C\t%.2fx\t-\t-\n", c_time
        printf "figure\twhole run: peak memory, morvik / minimal C\t%.2fx (medians %d / %d KiB)\t-\t-\n", c_memory, kib[3], kib[1]
        exit time_met == "yes" && memory_met == "yes" ? 0 : 1
    }' results
