#!/usr/bin/env bash
# morvik-send.exe under wine with the prefix's COM port on a pseudo-terminal
# of this test (com_pty.c, built here with the host's C compiler): what
# arrives, the settings left on the line, when the CR arrives, what is
# refused, and the line that listens to the TNC. Each case has COM ports of
# its own, so that cases run side by side; the registry names a link of the
# test's own for each, and
# com_pty.c checks both links right before and after each run, so that the
# program never reaches a real device.
#   wine_send_test.sh WINE MORVIK_SEND_EXE CASE [TNC_LINE_TOOL_EXE]
#   CASE: bytes | timing | break | refusals | unplugged | stream | fresh | verify |
#         measure | conversation
#   (the line that listens to the TNC, through the tool)
# Exit status 0 passed, 1 failed, 77 skipped.
set -euo pipefail

wine=$1 sender=$2 case=$3 tool=${4:-}
. "$(dirname "$0")/wine_test_start.sh" wine-send com_pty
sender_windows="Z:$(printf '%s' "$sender" | tr / '\\')"

# port N: the prefix's COMn led to this test's link $work/comN.
port() { point_com "$1" "$work/com$1"; }

# command_file N SETTINGS STAMP: MORVIK.BAT as morvik writes it for COMn.
command_file() {
    printf ': MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM%s: %s > NUL\r\nECHO \b\b\b\b\bDAY %s > COM%s:\r\n' \
        "$1" "$2" "$3" "$1" >"$work/MORVIK.BAT"
}

stamp_at() { date -d "@$1" +%y%m%d%H%M%S; }

# run N [com_pty option...] -- [argument...]: morvik-send.exe in $work with
# COMn on a pseudo-terminal; com_pty's report in $work/result, the program's
# streams in $work/out and $work/err.
run() {
    local n=$1
    shift
    local options=()
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    : >"$work/err"
    (cd "$work" && "$work/com_pty" --out "$work/out" --err "$work/err" "${options[@]}" \
        "$WINEPREFIX/dosdevices/com$n" "$work/com$n" -- "$wine" "$sender_windows" "$@" </dev/null) \
        >"$work/result" && made 0 || made $?
    unix_lines
}

# The program's standard streams are text: CR LF becomes LF for the checks.
unix_lines() { sed -i 's/\r$//' "$work/out" "$work/err"; }

# bare [argument...]: morvik-send.exe in $work without a pseudo-terminal;
# its exit status in $status.
bare() {
    status=0
    (cd "$work" && timeout 20 "$wine" "$sender_windows" "$@" </dev/null >"$work/out" 2>"$work/err") ||
        status=$?
    unix_lines
}

field() { sed -n "s/^$1 //p" "$work/result"; }

# The DAY line as bytes: five backspaces, DAY, the stamp, CR LF.
day_hex() { printf '\b\b\b\b\bDAY %s\r\n' "$1" | od -An -tx1 | tr -d ' \n'; }

# went STAMP: the stamp of the line the run reports it sent: the file's, or,
# where a slow start of wine (a busy machine) let its moment pass, the
# fresh one the report names (its moment had passed or was too near); the
# exact bytes are then those of that line.
went() {
    local fresh
    fresh=$(sed -n "s/^morvik-send: the file's moment .*; sent DAY \([0-9]\{12\}\) for .*/\1/p" "$work/out")
    printf '%s' "${fresh:-$1}"
}

expect_field() {
    local got
    got=$(field "$1")
    [ "$got" = "$2" ] || fail "$3: $1 is \"$got\", not \"$2\"; the program said: $(cat "$work/out" "$work/err")"
}

case $case in
bytes)
    # The exact bytes, and the line left at the file's speed and stop bits;
    # the data bits and the parity, which a pseudo-terminal does not keep,
    # come back through the DCB that the program reads and reports.
    port 5
    for settings in 9600,N,8,1 2400,E,7,2 300,O,7,1 4800,N,8,2; do
        stamp=$(stamp_at $(($(date +%s) + 3)))
        command_file 5 "$settings" "$stamp"
        run 5 --
        expect_field status 0 "$settings"
        stamp=$(went "$stamp")
        expect_field bytes "$(day_hex "$stamp")" "$settings"
        expect_field speed "${settings%%,*}" "$settings"
        expect_field stop_bits "${settings##*,}" "$settings"
        grep -q "^morvik-send: COM5 $settings: sent DAY $stamp" "$work/out" ||
            fail "$settings: the report is: $(cat "$work/out" "$work/err")"
        framing=${settings#*,}
        framing=${framing%,*}
        if [ "$framing" = "N,8" ]; then
            ! grep -q "the port reports" "$work/out" || fail "$settings: $(cat "$work/out")"
        else
            grep -q "; the port reports 8,N (the line takes" "$work/out" ||
                fail "$settings: the port's own framing is not reported: $(cat "$work/out")"
        fi
        [ ! -s "$work/err" ] || fail "$settings: standard error: $(cat "$work/err")"
    done
    # DEVICE in the forms Windows users write; the file's COM port is
    # another, which stays untouched.
    for device in COM5 'com5:' '\\.\COM5'; do
        stamp=$(stamp_at $(($(date +%s) + 3)))
        command_file 2 1200,N,8,1 "$stamp"
        run 5 -- "$device"
        expect_field status 0 "DEVICE $device"
        expect_field bytes "$(day_hex "$(went "$stamp")")" "DEVICE $device"
        # The report shows the name as it was written.
        grep -qF "morvik-send: $device 1200,N,8,1: sent" "$work/out" ||
            fail "DEVICE $device: $(cat "$work/out" "$work/err")"
    done
    echo "the DAY line and the line settings arrived as the file says"
    ;;
timing)
    # The CR arrives at the stamp's moment: a pseudo-terminal has no line
    # time, so the CR is seen when a serial line would start sending it,
    # the line's time to the end of the CR (22 characters of 10 bits at
    # 1200 baud: 183.3 ms) before the moment.
    port 6
    target=$(($(date +%s) + 3))
    command_file 6 1200,N,8,1 "$(stamp_at "$target")"
    run 6 --
    expect_field status 0 "the timed run"
    cr_at=$(field cr_at)
    [ "$cr_at" != none ] || fail "no CR arrived: $(cat "$work/out" "$work/err")"
    error_ms=$(awk -v at="$cr_at" -v t="$target" 'BEGIN { printf "%.2f", (at - (t - 22 * 10 / 1200)) * 1000 }')
    awk -v e="$error_ms" 'BEGIN { exit !(e >= -20 && e <= 20) }' ||
        fail "the CR arrived $error_ms ms from its moment (the aim: within 20 ms); $(cat "$work/out")"
    echo "the CR arrived $error_ms ms from its moment"
    ;;
break)
    # Ctrl-C typed in the console during the wait: nothing is sent, the
    # program says so and ends with status 1.
    port 7
    stamp=$(stamp_at $(($(date +%s) + 5)))
    command_file 7 9600,N,8,1 "$stamp"
    run 7 --console --break-after 2500 --
    expect_field status 1 "Ctrl-C"
    expect_field bytes "" "Ctrl-C"
    # The console draws blanks as cursor moves: compare without them.
    shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/out" | tr -d ' \r\n')
    case $shown in
    *"morvik-send:stoppedbeforethemoment;nothingsent"*) ;;
    *) fail "Ctrl-C: the console showed: $(cat -v "$work/out")" ;;
    esac
    echo "Ctrl-C during the wait sent nothing"
    ;;
refusals)
    port 8
    # A stamp long past, and one far ahead: status 2, nothing sent.
    for offset in -90 60; do
        command_file 8 9600,N,8,1 "$(stamp_at $(($(date +%s) + offset)))"
        run 8 --
        expect_field status 2 "a stamp $offset s away"
        expect_field bytes "" "a stamp $offset s away"
    done
    # The remedies name what Windows has: its Settings, its time service.
    grep -q "ahead of this computer's clock, .*: check the clock and the time zone in Settings, Time & language (or Control Panel, Date and Time); if the file was copied, its time was lost: run morvik again where you send; nothing sent$" "$work/err" ||
        fail "a stamp far ahead: $(cat "$work/err")"
    command_file 8 9600,N,8,1 "$(stamp_at $(($(date +%s) + 2)))"
    run 8 -- --require-sync
    expect_field status 1 "--require-sync"
    expect_field bytes "" "--require-sync"
    grep -q "^morvik-send: --require-sync: the PC clock's synchronization is unknown: Windows does not tell it: leave --require-sync out and keep the Windows Time service running (Settings, Time & language, Sync now); nothing sent$" "$work/err" ||
        fail "--require-sync: $(cat "$work/err")"
    # No MORVIK.BAT: status 1 and what to do.
    rm "$work/MORVIK.BAT"
    run 8 --
    expect_field status 1 "no command file"
    grep -q "^morvik-send: MORVIK.BAT: .*: run morvik in this directory first$" "$work/err" ||
        fail "no command file: $(cat "$work/err")"
    # A port that does not exist, and a device that is no serial port.
    command_file 9 9600,N,8,1 "$(stamp_at $(($(date +%s) + 2)))"
    port 9
    ln -sfn "$work/absent" "$work/com9"
    ln -sfn "$work/com9" "$WINEPREFIX/dosdevices/com9"
    [ "$(readlink "$WINEPREFIX/dosdevices/com9")" = "$work/com9" ] || fail "COM9 is not the test's"
    bare
    [ "$status" -eq 1 ] || fail "a missing port: status $status: $(cat "$work/err")"
    grep -q "^morvik-send: COM9: the port does not exist: check Device Manager (Ports (COM & LPT)) for the port's number and that the adapter is plugged in; name that port with SETCLOCK COM7, or for every later window with setx MORVIK_COMn COM7, n the port of TNC.INI; nothing sent$" "$work/err" ||
        fail "a missing port: $(cat "$work/err")"
    ln -sfn /dev/null "$work/com9"
    [ "$(readlink "$WINEPREFIX/dosdevices/com9")" = "$work/com9" ] || fail "COM9 is not the test's"
    bare
    [ "$status" -eq 1 ] || fail "the null device: status $status: $(cat "$work/err")"
    grep -q "^morvik-send: COM9: not a serial port: name one such as COM3; nothing sent$" "$work/err" ||
        fail "the null device: $(cat "$work/err")"
    # A name that is no COM port.
    bare LPT1
    [ "$status" -eq 1 ] || fail "LPT1: status $status: $(cat "$work/err")"
    grep -q '^morvik-send: LPT1: not the name of a COM port: name one such as COM3 or \\\\.\\COM12; nothing sent$' "$work/err" ||
        fail "LPT1: $(cat "$work/err")"
    echo "the refusals sent nothing and said why"
    ;;
stream)
    # The report reaches the console line by line: its first line, on the
    # clock's synchronization, shows while the program waits for the
    # moment, long before the line goes.
    port 14
    command_file 1 9600,N,8,1 "$(stamp_at $(($(date +%s) + 4)))"
    run 14 --console --mark synchronization -- COM14
    expect_field status 0 "the report line by line"
    mark_at=$(field mark_at)
    cr_at=$(field cr_at)
    [ "$mark_at" != none ] && [ "$cr_at" != none ] || fail "the report line by line: $(cat -v "$work/out")"
    ahead_ms=$(awk -v m="$mark_at" -v c="$cr_at" 'BEGIN { printf "%.0f", (c - m) * 1000 }')
    [ "$ahead_ms" -ge 500 ] || fail "the first line showed only $ahead_ms ms before the CR went: $(cat -v "$work/out")"
    echo "the report's first line showed $ahead_ms ms before the CR went"
    ;;
unplugged)
    # The adapter pulled out while the program waits for the moment: the
    # port's failure says what to do, and that nothing went.
    port 13
    command_file 1 9600,N,8,1 "$(stamp_at $(($(date +%s) + 4)))"
    run 13 --hang-up-after 2000 -- COM13
    expect_field status 1 "a port gone"
    expect_field bytes "" "a port gone"
    grep -q "^morvik-send: COM13: .*: check .*; nothing sent$" "$work/err" ||
        fail "a port gone: $(cat "$work/out" "$work/err")"
    echo "a port gone before the moment: $(cat "$work/err")"
    ;;
fresh)
    # A file whose moment has passed goes with the stamp of the next whole
    # second that can be met, on time; the TNC's answer is shown.
    port 10
    late=$(($(date +%s) - 4))
    command_file 1 9600,N,8,1 "$(stamp_at "$late")"
    touch -d "@$late" "$work/MORVIK.BAT"
    run 10 --answer 'DAY\r\ncmd:' -- COM10
    expect_field status 0 "a late file"
    bytes=$(field bytes)
    [ "${#bytes}" -eq 46 ] || fail "a late file: \"$bytes\" is no DAY line; $(cat "$work/out" "$work/err")"
    fresh=$(printf '%b' "$(printf '%s' "$bytes" | sed 's/^080808080844415920//; s/0d0a$//; s/../\\x&/g')")
    [ "$fresh" != "$(stamp_at "$late")" ] || fail "a late file went with its own stamp"
    target=$(date -d "$(printf '20%s-%s-%s %s:%s:%s' "${fresh:0:2}" "${fresh:2:2}" "${fresh:4:2}" "${fresh:6:2}" "${fresh:8:2}" "${fresh:10:2}")" +%s)
    error_ms=$(awk -v at="$(field cr_at)" -v t="$target" 'BEGIN { printf "%.2f", (at - (t - 22 * 10 / 9600)) * 1000 }')
    awk -v e="$error_ms" 'BEGIN { exit !(e >= -20 && e <= 20) }' ||
        fail "the fresh stamp's CR arrived $error_ms ms from its moment; $(cat "$work/out")"
    grep -q "has passed; sent DAY $fresh for " "$work/out" || fail "a late file: $(cat "$work/out")"
    grep -q "^morvik-send: the TNC answered: DAY | cmd:$" "$work/out" || fail "the answer: $(cat "$work/out")"
    echo "a late file went with the fresh stamp $fresh, its CR $error_ms ms from its moment"
    ;;
verify)
    # --verify measures the TNC's clock before and after the set; where the
    # measurement cannot be made (a prompt alone before the set, EH? after
    # it) the clock read back decides: right within a second, status 0; an
    # hour off, status 1. The test answers the query with its own clock.
    port 12
    for offset in 0 3600; do
        command_file 1 9600,N,8,1 "$(stamp_at $(($(date +%s) + 3)))"
        answer='\r\nDAYTIME %d-%b-%y %H:%M:%S\r\ncmd:'
        [ "$offset" -eq 0 ] || answer="\\r\\nDAYTIME $(date -d "@$(($(date +%s) + 3 - offset))" +%d-%b-%y\ %H:%M:%S)\\r\\ncmd:"
        run 12 --answer '\r\ncmd:' --answer '\r\ncmd:' --answer '\r\nEH?\r\ncmd:' --answer "$answer" -- --verify COM12
        expect_field bytes "$(printf 'DAY\r\b\b\b\b\bDAY %s\r\nDAY\rDAY\r' "$(went "$(sed -n 's/^ECHO \x08*DAY \([0-9]*\) .*/\1/p' "$work/MORVIK.BAT")")" | od -An -tx1 | tr -d ' \n')" "--verify"
        grep -q "^morvik-send: before the set: the TNC's clock cannot be measured: the TNC's answer to DAY is no clock: cmd:$" "$work/out" ||
            fail "--verify before the set: $(cat "$work/out" "$work/err")"
        if [ "$offset" -eq 0 ]; then
            expect_field status 0 "--verify, a clock that is right"
            grep -q "^morvik-send: after the set: the TNC's clock cannot be measured: the TNC refused DAY: EH?: .*; in whole seconds: TNC clock .*: set$" "$work/out" || fail "--verify: $(cat "$work/out" "$work/err")"
        else
            expect_field status 1 "--verify, a clock an hour off"
        fi
    done
    echo "--verify confirmed a clock that is right and failed one an hour off"
    ;;
measure)
    # (COM15: each case a port of its own, as they run side by side.)
    # --measure asks the TNC (the test, answering with its own clock) until
    # its seconds tick: the offset to a few hundredths, the line in
    # TNCCLOCK.LOG with CR LF, and --history's table of it.
    port 15
    command_file 1 9600,N,8,1 "$(stamp_at "$(date +%s)")"
    run 15 --answer-rest '\r\nDAYTIME %d-%b-%y %H:%M:%S\r\ncmd:' -- --measure COM15
    expect_field status 0 "--measure"
    grep -Eq '^morvik-send: the TNC is 0\.[0-9]{2} s (ahead|behind) \(\+/-0\.0[0-9] s\)$' "$work/out" ||
        fail "--measure: $(cat "$work/out" "$work/err")"
    grep -q $'^[0-9-]* [0-9:.]* 9600 unknown -\\?0\\.0[0-9]* 0\\.0[0-9]* measured - - COM15\r$' "$work/TNCCLOCK.LOG" ||
        fail "TNCCLOCK.LOG: $(cat -A "$work/TNCCLOCK.LOG")"
    bare --history
    [ "$status" -eq 0 ] || fail "--history: status $status: $(cat "$work/out" "$work/err")"
    grep -q ' 9600  unknown .* measured ' "$work/out" || fail "--history: $(cat "$work/out")"
    echo "--measure found the offset and logged it; --history showed it"
    ;;
conversation)
    # The line to the TNC over the port: the bytes out, the TNC's answer
    # heard whole (it comes as the TNC sends it, once the CR is in), and
    # another speed set on the port.
    [ -n "$tool" ] || fail "no TNC_LINE_TOOL_EXE"
    port 11
    tool_windows="Z:$(printf '%s' "$tool" | tr / '\\')"
    (cd "$work" && "$work/com_pty" --out "$work/out" --err "$work/err" \
        --answer 'DAY\r\nDAY 261225143008\r\ncmd:' \
        "$WINEPREFIX/dosdevices/com11" "$work/com11" -- "$wine" "$tool_windows" COM11 DAY 1200 </dev/null) \
        >"$work/result" && made 0 || made $?
    unix_lines
    expect_field status 0 "the conversation"
    expect_field bytes "$(printf 'DAY\r' | od -An -tx1 | tr -d ' \n')" "the conversation"
    expect_field speed 1200 "the conversation"
    heard=$(sed -n 's/^heard //p' "$work/out")
    [ "$heard" = "$(printf 'DAY\r\nDAY 261225143008\r\ncmd:' | od -An -tx1 | tr -d ' \n')" ] ||
        fail "heard \"$heard\": $(cat "$work/out" "$work/err")"
    grep -q '^speed set$' "$work/out" || fail "$(cat "$work/out" "$work/err")"
    echo "the TNC's answer was heard whole and the speed set"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
