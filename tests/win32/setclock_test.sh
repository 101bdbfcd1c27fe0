#!/usr/bin/env bash
# SETCLOCK.BAT, the archive's batch file, run by wine's cmd in a folder with
# morvik.exe (and morvik-send.exe, or not) beside it, a COM port of the
# prefix on a pseudo-terminal of the test (com_pty.c, which checks the links
# right before and after the run): COM3, the port of the folder's TNC.INI,
# or another that the run names.
#   setclock_test.sh WINE MORVIK_EXE MORVIK_SEND_EXE SETCLOCK_BAT CASE
#   CASE: send      a normal run with morvik-send.exe: one DAY line
#         call      without morvik-send.exe: MORVIK.BAT's own DAY line
#         declined  the setup declined: nothing sent, no MORVIK.BAT left
#         arguments passed on to morvik-send: --dry-run, COM5, and
#                   MORVIK_COM3 with the blank that "set ... &&" leaves
#         setx      MORVIK_COM1=COM7 kept for later windows, as setx keeps it
#         help      /?, -? and --help run nothing; without morvik-send.exe
#                   arguments are refused
#         folder    a folder named MORVIK.BAT is left whole
#         pause     started by a double click, it waits for a key
# Exit status 0 passed, 1 failed, 77 skipped.
set -euo pipefail

wine=$1 morvik=$2 sender=$3 setclock=$4 case=$5
. "$(dirname "$0")/wine_test_start.sh" setclock com_pty
folder="$work/folder"
mkdir "$folder"
cp "$morvik" "$folder/morvik.exe"
[ "$case" = call ] || cp "$sender" "$folder/morvik-send.exe"
cp "$setclock" "$folder/SETCLOCK.BAT"

# An old command file, which a declined setup must not leave to be run.
old_command_file() {
    printf ': MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM3: 9600,N,8,1 > NUL\r\nECHO \b\b\b\b\bDAY 990101000000 > COM3:\r\n' \
        >"$folder/MORVIK.BAT"
}
# settings N: TNC.INI for COMn at 9600 baud, N, 8, 1.
settings() {
    printf '%s       <=== COM PORT (1,2,3,4)\r\n9600    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n' "$1" >"$folder/TNC.INI"
    printf 'N       <=== PARITY (N,E,O)\r\n8       <=== DATA BITS (7,8)\r\n1       <=== STOP BITS (0,1)\r\n' >>"$folder/TNC.INI"
    printf '\r\n\r\n\r\nEDIT THIS FILE TO MATCH YOUR TNC SETTINGS.\r\n' >>"$folder/TNC.INI"
}

# run N [com_pty option...] -- COMMAND...: cmd /c COMMAND in the folder
# with COMn on a pseudo-terminal; what came in $bytes and $status, what
# cmd showed in $said, its standard streams in $work/out and $work/err.
run() {
    local n=$1
    shift
    local options=()
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    point_com "$n" "$work/com$n"
    [ -e "$work/answers" ] || : >"$work/answers"
    (cd "$folder" && "$work/com_pty" --input "$work/answers" --out "$work/out" --err "$work/err" --deadline 40 \
        "${options[@]}" "$WINEPREFIX/dosdevices/com$n" "$work/com$n" -- "$wine" cmd /c "$@") >"$work/result" &&
        made 0 || made $?
    sed -i 's/\r$//' "$work/out" "$work/err"
    said="cmd said: $(cat "$work/out" "$work/err")"
    bytes=$(field bytes)
    status=$(field status)
}
field() { sed -n "s/^$1 //p" "$work/result"; }
stamp_of_file() { LC_ALL=C sed -n 's/^ECHO \x08\x08\x08\x08\x08DAY \([0-9]\{12\}\) > COM[0-9]:\r$/\1/p' "$folder/MORVIK.BAT"; }
day_hex() { printf '\b\b\b\b\bDAY %s%s\r\n' "$1" "${2:-}" | od -An -tx1 | tr -d ' \n'; }
# sent N WHAT: the last run sent one DAY line, of the new MORVIK.BAT, to
# COMn, with status 0 and morvik-send's report naming COMn.
# Where a slow start on a busy machine let the file's moment pass, the line
# goes with the fresh stamp that the report names.
sent() {
    local stamp fresh
    stamp=$(stamp_of_file)
    [ -n "$stamp" ] && [ "$stamp" != 990101000000 ] || fail "$2: no new MORVIK.BAT; $said"
    fresh=$(sed -n "s/^morvik-send: the file's moment .*; sent DAY \([0-9]\{12\}\) for .*/\1/p" "$work/out")
    stamp=${fresh:-$stamp}
    [ "$bytes" = "$(day_hex "$stamp")" ] || fail "$2: COM$1 received \"$bytes\", not one DAY line; $said"
    [ "$status" = 0 ] || fail "$2: status $status; $said"
    grep -q "^morvik-send: COM$1 9600,N,8,1: sent DAY $stamp" "$work/out" || fail "$2: $said"
}

case $case in
send | call)
    old_command_file
    settings 3
    run 3 -- SETCLOCK.BAT
    stamp=$(stamp_of_file)
    [ -n "$stamp" ] && [ "$stamp" != 990101000000 ] || fail "no new MORVIK.BAT; $said"
    if [ "$case" = send ]; then
        sent 3 "a normal run"
    else
        # cmd keeps the blank before ">".
        [ "$bytes" = "$(day_hex "$stamp" ' ')" ] || fail "COM3 received \"$bytes\", not one DAY line; $said"
    fi
    ! grep -q "Press any key" "$work/out" || fail "a run from a prompt waited for a key; $said"
    echo "SETCLOCK.BAT sent one DAY line for $stamp ($case)"
    ;;
declined)
    old_command_file
    printf 'n\r\n' >"$work/answers"
    run 3 -- SETCLOCK.BAT
    [ -z "$bytes" ] || fail "COM3 received \"$bytes\" after a declined setup; $said"
    [ ! -e "$folder/MORVIK.BAT" ] || fail "a MORVIK.BAT is left after a declined setup"
    [ ! -e "$folder/TNC.INI" ] || fail "a TNC.INI was written after a declined setup"
    [ "$status" = 0 ] || fail "status $status; $said"
    echo "a declined setup sent nothing and left no MORVIK.BAT"
    ;;
arguments)
    settings 3
    run 3 -- SETCLOCK.BAT --dry-run
    [ -z "$bytes" ] || fail "--dry-run: COM3 received \"$bytes\"; $said"
    # The dry run looks the port up without opening it, and wine's mount
    # manager knows only the ports of its start: a port the test added since
    # is "missing" then (the run itself opens it all the same).
    { [ "$status" = 0 ] && grep -q "^morvik-send: COM3 9600,N,8,1: would send DAY [0-9]\{12\} " "$work/out"; } ||
        { [ "$status" = 1 ] && grep -q "^morvik-send: COM3: the port does not exist: .*; nothing sent$" "$work/err"; } ||
        fail "--dry-run: status $status; $said"
    # A port above COM4, which TNC.INI cannot name.
    run 5 -- SETCLOCK.BAT COM5
    sent 5 "SETCLOCK COM5"
    # "set MORVIK_COM3=COM5 && SETCLOCK" leaves a blank at the end of the value.
    run 5 -- set MORVIK_COM3=COM5 '&&' SETCLOCK.BAT
    sent 5 "MORVIK_COM3=\"COM5 \""
    echo "SETCLOCK passed its arguments on: --dry-run sent nothing, COM5 and MORVIK_COM3 reached COM5"
    ;;
setx)
    # What README.TXT gives for a port above COM4: "setx MORVIK_COM1 COM7",
    # stored where setx stores it for the windows opened later (wine's own
    # setx stores nothing); a new cmd then reaches COM7.
    settings 1
    trap '"$wine" reg delete "HKCU\\Environment" /v MORVIK_COM1 /f </dev/null >/dev/null 2>&1; rm -rf "$work"' EXIT
    "$wine" reg add 'HKCU\Environment' /v MORVIK_COM1 /d COM7 /f </dev/null >/dev/null 2>&1 ||
        fail "cannot set MORVIK_COM1 in HKCU\\Environment"
    run 7 -- SETCLOCK.BAT
    sent 7 "MORVIK_COM1 kept by setx"
    echo "MORVIK_COM1 as setx keeps it led SETCLOCK to COM7"
    ;;
help)
    # No TNC.INI: anything run but the help would ask for the settings.
    old_command_file
    cp "$folder/MORVIK.BAT" "$work/old"
    for asked in /? -? --help "COM5 /?"; do
        # shellcheck disable=SC2086
        run 3 -- SETCLOCK.BAT $asked
        [ "$status" = 0 ] && [ -z "$bytes" ] || fail "SETCLOCK $asked: status $status, COM3 \"$bytes\"; $said"
        grep -q "^Usage: SETCLOCK \[PORT\] \[OPTION...\]$" "$work/out" || fail "SETCLOCK $asked: $said"
        grep -q "^Usage: morvik-send " "$work/out" || fail "SETCLOCK $asked shows no options of morvik-send: $said"
        ! grep -q "Configuration file not found\|Morvik Time Set" "$work/out" || fail "SETCLOCK $asked ran morvik: $said"
        [ ! -s "$work/err" ] || fail "SETCLOCK $asked: $said"
    done
    # Without morvik-send.exe: the help without its options, and arguments
    # refused in one line.
    rm "$folder/morvik-send.exe"
    run 3 -- SETCLOCK.BAT /?
    [ "$status" = 0 ] && grep -q "^Usage: SETCLOCK " "$work/out" && ! grep -q "morvik-send " "$work/out" ||
        fail "SETCLOCK /? without morvik-send.exe: $said"
    run 3 -- SETCLOCK.BAT COM5
    [ "$status" = 2 ] && [ -z "$bytes" ] && [ ! -s "$work/out" ] || fail "SETCLOCK COM5 without morvik-send.exe: status $status; $said"
    [ "$(cat "$work/err")" = "SETCLOCK: the arguments are for morvik-send.exe, which is not beside SETCLOCK.BAT: put it back from the archive, or run SETCLOCK alone; nothing run" ] ||
        fail "SETCLOCK COM5 without morvik-send.exe: $said"
    cmp -s "$folder/MORVIK.BAT" "$work/old" && [ ! -e "$folder/TNC.INI" ] || fail "the help or the refusal touched the files"
    echo "SETCLOCK's help ran nothing; without morvik-send.exe its arguments were refused"
    ;;
folder)
    settings 3
    mkdir -p "$folder/MORVIK.BAT/inside"
    echo kept >"$folder/MORVIK.BAT/inside/file.txt"
    run 3 -- SETCLOCK.BAT
    [ "$status" = 1 ] && [ -z "$bytes" ] || fail "a folder named MORVIK.BAT: status $status, COM3 \"$bytes\"; $said"
    [ "$(cat "$folder/MORVIK.BAT/inside/file.txt" 2>/dev/null)" = kept ] || fail "the folder MORVIK.BAT lost what it held; $said"
    grep -q "^SETCLOCK: MORVIK.BAT is a folder, .*; nothing run$" "$work/err" || fail "a folder named MORVIK.BAT: $said"
    echo "a folder named MORVIK.BAT was left whole"
    ;;
pause)
    # A double click starts cmd /c with the file's full path: the window
    # would close at the end, so SETCLOCK waits for a key first.
    settings 3
    printf 'x\r\n' >"$work/answers"
    self="Z:$(printf '%s' "$folder/SETCLOCK.BAT" | tr / '\\')"
    CMDCMDLINE="C:\\windows\\system32\\cmd.exe /c \"\"$self\" \"" run 3 -- SETCLOCK.BAT
    sent 3 "a double click"
    grep -q "Press any key" "$work/out" || fail "a double-clicked SETCLOCK did not wait for a key; $said"
    echo "a double-clicked SETCLOCK waited for a key"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
