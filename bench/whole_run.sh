#!/usr/bin/env bash
# Times the normal run as a whole process against /bin/true and against a
# minimal C program doing the same work, and reports wall-time ratios and peak
# memory. Usage: bench/whole_run.sh [path/to/morvik]   (needs hyperfine)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
morvik=$(realpath "${1:-$here/../build/morvik}")
runs=${RUNS:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/minimal" "$here/minimal.c"
cd "$work"
printf '4       <===\r\n9600    <===\r\nN\r\n8\r\n1\r\n' > TNC.INI

hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/times.json" \
    /bin/true "$work/minimal" "$morvik" >/dev/null 2>&1 </dev/null

peak() {  # median peak resident set in KiB over 15 runs
    for _ in $(seq 15); do /usr/bin/time -f %M "$@" 2>&1 >/dev/null </dev/null | tail -1; done |
        sort -n | sed -n 8p
}
python3 - "$work/times.json" "$(peak /bin/true)" "$(peak "$work/minimal")" "$(peak "$morvik")" <<'PY'
import json, sys
r = {x["command"].rsplit("/", 1)[-1]: x for x in json.load(open(sys.argv[1]))["results"]}
true, minimal, morvik = (r[k]["median"] * 1e3 for k in ("true", "minimal", "morvik"))
kb = dict(zip(("true", "minimal", "morvik"), map(int, sys.argv[2:5])))
print(f"{'program':10} {'median ms':>10} {'peak KiB':>9}")
for name, ms in (("true", true), ("minimal", minimal), ("morvik", morvik)):
    print(f"{name:10} {ms:10.3f} {kb[name]:9d}")
print(f"morvik / minimal: time {morvik / minimal:.2f}x, peak memory {kb['morvik'] / kb['minimal']:.2f}x")
PY
