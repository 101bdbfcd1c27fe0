#!/bin/sh
# Builds the fuzz targets in build-fuzz (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs one target for a bounded time:
#
#   fuzz/run.sh numeric_value_fuzz 60
#   fuzz/run.sh settings_reader_fuzz 60
#   fuzz/run.sh tnc_answer_fuzz 60
#
# A longer run, for instance an hour on eight cores; further arguments go to
# libFuzzer unchanged:
#
#   fuzz/run.sh settings_reader_fuzz 3600 -fork=8
#
# The seeds in fuzz/corpus/TARGET are only read. The corpus that grows lies in
# build-fuzz/corpus/TARGET, and an input that fails is saved in
# build-fuzz/artifacts/TARGET/; replay it with
#
#   build-fuzz/fuzz/TARGET build-fuzz/artifacts/TARGET/crash-...
#
# and turn it into a unit test. The script's exit status is libFuzzer's: 0
# when the time ran out without a finding.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

# Configured once: runs side by side then share the build without writing
# its generated files at the same time (a changed CMakeLists.txt is picked up
# by the build itself).
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DMORVIK_FUZZ=ON -DMORVIK_TESTS=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "$target" -j8

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"

set -- -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$@"
if [ -f "$root/fuzz/$target.dict" ]; then
    set -- -dict="$root/fuzz/$target.dict" "$@"
fi
exec "$build/fuzz/$target" "$@" "$corpus" "$root/fuzz/corpus/$target"
