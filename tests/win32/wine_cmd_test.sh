#!/usr/bin/env bash
# MORVIK.BAT as wine's cmd runs it: morvik.exe writes the command file for
# COM<n>, `wine cmd /c MORVIK.BAT` runs it, and the prefix's COM<n> is a FIFO
# that this test reads: what arrives is what a TNC on that port would get.
# Wine has no MODE command (the MODE line fails with a message), so only the
# ECHO line is proven.
#
# Wine maps COM1 to the machine's first real serial device by itself; this
# test points COM<n> at its FIFO, in the registry (which wine's mount manager
# follows when it starts) and in the prefix's dosdevices, checks the link
# before cmd runs, and runs only in a prefix of its own (WINEPREFIX set, as
# .ci/windows.sh does), never in a user's.
#   wine_cmd_test.sh WINE MORVIK_EXE N
# Exit status 0 passed, 1 failed, 77 skipped.
set -euo pipefail

wine=$1 morvik=$2 n=$3
. "$(dirname "$0")/wine_test_start.sh" wine-cmd
case $n in 1 | 2 | 3 | 4) ;; *) fail "COM port $n: 1 to 4" ;; esac

port="$work/com$n"
mkfifo "$port"
link="$WINEPREFIX/dosdevices/com$n"
point_com "$n" "$port"
ln -sfn "$port" "$link"

# The settings file as the setup writes it, for COM<n> at 9600 baud, N, 8, 1.
{
    printf '%s       <=== COM PORT (1,2,3,4)\r\n' "$n"
    printf '9600    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n'
    printf 'N       <=== PARITY (N,E,O)\r\n8       <=== DATA BITS (7,8)\r\n'
    printf '1       <=== STOP BITS (0,1)\r\n\r\r\r\n'
    printf 'EDIT THIS FILE TO MATCH YOUR TNC SETTINGS.\r\n'
    printf 'IF FILE IS CORRUPT, DELETE IT AND Morvik WILL CREATE ANOTHER.\r\n'
    printf 'FOR MORE INFORMATION REFER TO THE DOCUMENTATION IN TNC.DOC.\r\n'
} >"$work/TNC.INI"
(cd "$work" && timeout 10 "$wine" "$morvik" </dev/null >"$work/morvik.out" 2>&1) ||
    fail "morvik.exe ended with status $?: $(cat "$work/morvik.out")"
stamp=$(LC_ALL=C sed -n 's/^ECHO \x08\x08\x08\x08\x08DAY \([0-9]\{12\}\) > COM'"$n"':\r$/\1/p' "$work/MORVIK.BAT")
[ -n "$stamp" ] || fail "MORVIK.BAT has no DAY line for COM$n: $(od -c "$work/MORVIK.BAT")"

# No other COM port of the prefix leads to a device of this machine (wine
# maps the serial devices it sees): tests/win32/without_serial_devices.sh.
for other in "$WINEPREFIX"/dosdevices/com*; do
    target=$(readlink -f "$other" || true)
    if [ -c "$target" ] && [ "${target#/dev/pts/}" = "$target" ] && [ "$target" != /dev/null ]; then
        skip "$other leads to $target, a device of this machine: run the tests under tests/win32/without_serial_devices.sh"
    fi
done
timeout 10 cat "$port" >"$work/received" &
reader=$!
[ "$(readlink "$link")" = "$port" ] || fail "COM$n of the prefix points at $(readlink "$link"), not at the test's FIFO"
started=$(date +%s%N)
status=0
(cd "$work" && timeout 10 "$wine" cmd /c MORVIK.BAT </dev/null >"$work/cmd.out" 2>&1) || status=$?
took_ms=$((($(date +%s%N) - started) / 1000000))
# A reader still waiting for a writer (cmd never opened the port) is let go:
# opening a FIFO for reading and writing does not block.
exec 3<>"$port"
exec 3>&-
wait "$reader" || fail "nothing reached COM$n within 10 s; cmd said: $(cat "$work/cmd.out")"
# Wine's cmd has no MODE: that line fails with "Can't recognize" and leaves
# the error level 9009 (status 49, its low byte); that is not a fault here.
[ "$status" -ne 124 ] || fail "wine cmd did not end within 10 s: $(cat "$work/cmd.out")"

# cmd keeps the blank before ">" and adds CR LF.
expected=$(printf '\b\b\b\b\bDAY %s \r\n' "$stamp" | od -An -c)
got=$(od -An -c "$work/received")
[ "$got" = "$expected" ] || fail "COM$n received
$got
expected
$expected"
echo "COM$n received the DAY line for $stamp; wine cmd took $took_ms ms, status $status"
