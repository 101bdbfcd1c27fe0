#!/usr/bin/env bash
# SETCLOCK.BAT, the archive's batch file, run by wine's cmd in a folder with
# morvik.exe (and morvik-send.exe, or not) beside it, COM3 of the prefix on
# a pseudo-terminal of the test (com_pty.c, which checks the links right
# before and after the run).
#   setclock_test.sh WINE MORVIK_EXE MORVIK_SEND_EXE SETCLOCK_BAT CASE
#   CASE: send     a normal run with morvik-send.exe: one DAY line
#         call     without morvik-send.exe: MORVIK.BAT's own DAY line
#         declined the setup declined: nothing sent, no MORVIK.BAT left
# Exit status 0 passed, 1 failed, 77 skipped.
set -euo pipefail

wine=$1 morvik=$2 sender=$3 setclock=$4 case=$5
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

command -v "$wine" >/dev/null 2>&1 || skip "wine is not installed"
command -v "${CC:-cc}" >/dev/null 2>&1 || skip "no C compiler (cc) for the host side of the test"
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ] ||
    skip "WINEPREFIX names no wine prefix made for the tests (bash .ci/windows.sh makes one)"

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/morvik-setclock.XXXXXX)
trap 'rm -rf "$work"' EXIT
"${CC:-cc}" -O2 -Wall -Wextra -Werror -o "$work/com_pty" "$here/com_pty.c" -lutil
folder="$work/folder"
mkdir "$folder"
cp "$morvik" "$folder/morvik.exe"
[ "$case" = call ] || cp "$sender" "$folder/morvik-send.exe"
cp "$setclock" "$folder/SETCLOCK.BAT"
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM3 /d "$work/com3" /f </dev/null >/dev/null 2>&1 ||
    fail "cannot set COM3 in the registry of $WINEPREFIX"

# An old command file, which a declined setup must not leave to be run.
printf ': MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM3: 9600,N,8,1 > NUL\r\nECHO \b\b\b\b\bDAY 990101000000 > COM3:\r\n' \
    >"$folder/MORVIK.BAT"
if [ "$case" = declined ]; then
    printf 'n\r\n' >"$work/answers"
else
    printf '3       <=== COM PORT (1,2,3,4)\r\n9600    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n' >"$folder/TNC.INI"
    printf 'N       <=== PARITY (N,E,O)\r\n8       <=== DATA BITS (7,8)\r\n1       <=== STOP BITS (0,1)\r\n' >>"$folder/TNC.INI"
    printf '\r\n\r\n\r\nEDIT THIS FILE TO MATCH YOUR TNC SETTINGS.\r\n' >>"$folder/TNC.INI"
    : >"$work/answers"
fi

(cd "$folder" && "$work/com_pty" --input "$work/answers" --out "$work/out" --err "$work/err" --deadline 40 \
    "$WINEPREFIX/dosdevices/com3" "$work/com3" -- "$wine" cmd /c SETCLOCK.BAT) >"$work/result" ||
    fail "the run could not be made: $(cat "$work/result")"
field() { sed -n "s/^$1 //p" "$work/result"; }
said="cmd said: $(cat "$work/out" "$work/err")"
bytes=$(field bytes)

case $case in
send | call)
    stamp=$(LC_ALL=C sed -n 's/^ECHO \x08\x08\x08\x08\x08DAY \([0-9]\{12\}\) > COM3:\r$/\1/p' "$folder/MORVIK.BAT")
    [ -n "$stamp" ] && [ "$stamp" != 990101000000 ] || fail "no new MORVIK.BAT; $said"
    # morvik-send sends the line as it is; cmd keeps the blank before ">".
    blank=
    [ "$case" = send ] || blank=' '
    expected=$(printf '\b\b\b\b\bDAY %s%s\r\n' "$stamp" "$blank" | od -An -tx1 | tr -d ' \n')
    [ "$bytes" = "$expected" ] || fail "COM3 received \"$bytes\", not one DAY line \"$expected\"; $said"
    if [ "$case" = send ]; then
        [ "$(field status)" = 0 ] || fail "status $(field status); $said"
        grep -q "^morvik-send: COM3 9600,N,8,1: sent DAY $stamp" "$work/out" || fail "$said"
    fi
    echo "SETCLOCK.BAT sent one DAY line for $stamp ($case)"
    ;;
declined)
    [ -z "$bytes" ] || fail "COM3 received \"$bytes\" after a declined setup; $said"
    [ ! -e "$folder/MORVIK.BAT" ] || fail "a MORVIK.BAT is left after a declined setup"
    [ ! -e "$folder/TNC.INI" ] || fail "a TNC.INI was written after a declined setup"
    [ "$(field status)" = 0 ] || fail "status $(field status); $said"
    echo "a declined setup sent nothing and left no MORVIK.BAT"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
