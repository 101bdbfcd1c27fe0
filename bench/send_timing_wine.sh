#!/usr/bin/env bash
# How close to the stamp's moment morvik-send.exe delivers the CR under
# wine (not Windows: wine's timers and its serial layer over a
# pseudo-terminal are what is measured). RUNS runs (default 100), one after
# another, each with the prefix's COM6 on a pseudo-terminal of the test
# (tests/win32/com_pty.c). A pseudo-terminal has no line time, so the CR is
# seen when a serial line would start sending it: the error is its arrival
# less (the moment less the line's time to the end of the CR). Reports
# min, median, p95 and max of the error; the aim: every run within 20 ms.
#
# Usage: bench/send_timing_wine.sh [path/to/morvik-send.exe] [SETTINGS]
#   (default build-win/morvik-send.exe, 9600,N,8,1). Uses WINEPREFIX when it
#   names a prefix made for tests, else makes one of its own for the run
#   (about 700 MB and 10 s). Each run takes about 2 s.
# Needs wine and a C compiler (cc). Exit status 0 when the aim is met, 1 when
# not, 2 when it could not run. The last line, "figure<TAB>name<TAB>value<TAB>
# aim<TAB>met", is in the form bench/run_all.sh collects.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sender=$(realpath "${1:-$here/../build-win/morvik-send.exe}")
settings=${2:-9600,N,8,1}
runs=${RUNS:-100}
[ -f "$sender" ] || { echo "no $sender: build it first (bash .ci/windows.sh)" >&2; exit 2; }
command -v wine >/dev/null || { echo "wine is not installed" >&2; exit 2; }
# A prefix of its own is made where wine sees no serial device of the
# machine (com_pty refuses to run otherwise); a given WINEPREFIX is used as
# it is, in its wine server's namespace.
if [ -z "${WINEPREFIX:-}" ] && [ -z "${MORVIK_WINE_NAMESPACE:-}" ]; then
    status=0
    MORVIK_WINE_NAMESPACE=1 bash "$here/../tests/win32/without_serial_devices.sh" bash "$0" "$@" ||
        status=$?
    [ "$status" -eq 77 ] || exit "$status"
fi

work=$(mktemp -d /tmp/morvik-send-timing-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
own_prefix=
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/dosdevices" ]; then
    export WINEPREFIX="$work/prefix"
    own_prefix=yes
    mkdir "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
fi
cleanup() {
    [ -z "$own_prefix" ] || wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

"${CC:-cc}" -O2 -Wall -Wextra -Werror -o "$work/com_pty" "$here/../tests/win32/com_pty.c" -lutil
wine reg add 'HKLM\Software\Wine\Ports' /v COM6 /d "$work/com6" /f </dev/null >/dev/null 2>&1
IFS=, read -r speed parity data stop <<<"$settings"
line_time=$(awk -v s="$speed" -v p="$parity" -v d="$data" -v t="$stop" \
    'BEGIN { printf "%.6f", 22 * (1 + d + (p == "N" || p == "n" ? 0 : 1) + t) / s }')

: >"$work/errors"
for ((run = 1; run <= runs; run++)); do
    # The next whole second at least 1.2 s ahead: wine takes some 0.3 s to
    # start the program.
    target=$(awk -v now="$(date +%s.%N)" -v lead="$line_time" 'BEGIN { printf "%d", now + lead + 1.2 + 1 }')
    printf ': MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM6: %s > NUL\r\nECHO \b\b\b\b\bDAY %s > COM6:\r\n' \
        "$settings" "$(date -d "@$target" +%y%m%d%H%M%S)" >"$work/MORVIK.BAT"
    (cd "$work" && "$work/com_pty" --out "$work/out" --err "$work/err" \
        "$WINEPREFIX/dosdevices/com6" "$work/com6" -- wine "$sender" </dev/null) >"$work/result" || {
        echo "run $run could not be made: $(cat "$work/result")" >&2
        exit 2
    }
    cr_at=$(sed -n 's/^cr_at //p' "$work/result")
    if [ "$cr_at" = none ]; then
        echo "run $run sent no CR: $(cat "$work/out" "$work/err")" >&2
        exit 2
    fi
    awk -v at="$cr_at" -v t="$target" -v lead="$line_time" \
        'BEGIN { printf "%.3f\n", (at - (t - lead)) * 1000 }' >>"$work/errors"
done

sort -g "$work/errors" | awk -v settings="$settings" -v runs="$runs" '
    { error[NR] = $1; size = $1 < 0 ? -$1 : $1; if (size > largest) largest = size }
    END {
        p95 = error[int(NR * 0.95 + 0.999)]
        median = NR % 2 ? error[(NR + 1) / 2] : (error[NR / 2] + error[NR / 2 + 1]) / 2
        printf "%d runs under wine at %s: CR error min %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms; largest size %.2f ms\n",
            NR, settings, error[1], median, p95, error[NR], largest
        met = largest <= 20 ? "yes" : "no"
        printf "figure\tmorvik-send.exe under wine: CR error at %s (min / median / p95 / max)\t%.2f / %.2f / %.2f / %.2f ms\t|error| <= 20 ms\t%s\n",
            settings, error[1], median, p95, error[NR], met
        exit met == "yes" ? 0 : 1
    }'
