#!/usr/bin/env bash
# The bash completion of both programs: the options, from morvik-send's own
# --help, and for morvik-send's DEVICE the serial devices present, the names
# under /dev/serial/by-id/ first. The devices are made up on a /dev of the
# test's own, in a mount namespace; that part skips (status 77) where no
# namespace can be had.
#
# Usage: bash_completion_test.sh COMPLETION MORVIK MORVIK_SEND
set -euo pipefail
devices=0
if [[ $1 == --devices ]]; then
    devices=1
    shift
fi
completion=$1 morvik=$2 morvik_send=$3

# The words the completion offers for a command line, COMP_CWORD the last.
offered() {
    bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
        complete -p "${COMP_WORDS[0]##*/}" >/dev/null
        _morvik
        printf "%s\n" "${COMPREPLY[@]}"' bash "$completion" "$@"
}

failed=0
expect() {
    local want=$1 got
    shift
    got=$(offered "$@")
    if [[ $got != "$want" ]]; then
        printf 'FAIL: %s\n  offered: %s\n  wanted:  %s\n' "$*" "${got//$'\n'/ }" "${want//$'\n'/ }"
        failed=1
    fi
}

if ((devices)); then
    by_id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0
    expect "$by_id"$'\n/dev/ttyUSB0\n/dev/ttyACM0\n/dev/ttyS0\n/dev/ttyS1' "$morvik_send" ''
    expect "$by_id"$'\n/dev/ttyUSB0\n/dev/ttyACM0\n/dev/ttyS0\n/dev/ttyS1' "$morvik_send" --dry-run ''
    expect $'/dev/ttyS0\n/dev/ttyS1' "$morvik_send" /dev/ttyS
    expect "$by_id" "$morvik_send" /dev/serial/
    exit "$failed"
fi

expect $'--help\n--version' "$morvik" --
expect '--version' "$morvik" --v
expect '' "$morvik" --help ''
# morvik-send's options are the ones its --help lists.
send_options=$("$morvik_send" --help | grep -o -- '^ *--[a-z-]*' | tr -d ' ')
[[ $send_options == *--dry-run* && $send_options == *--help* ]] || {
    echo "FAIL: no options in morvik-send --help"
    failed=1
}
expect "$send_options" "$morvik_send" --
expect '--dry-run' "$morvik_send" --dr
expect $'--history\n--help' "$morvik_send" --dry-run --h
expect $'--measure' "$morvik_send" --me
expect '' "$morvik_send" --history ''

# DEVICE: a made-up /dev, as root or in a user namespace.
namespace=(unshare -m)
((EUID == 0)) || namespace=(unshare -r -m)
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "SKIP: no mount namespace here for a /dev of the test's own; the options passed"
    exit $((failed ? 1 : 77))
fi
"${namespace[@]}" bash -c '
    set -e
    mount -t tmpfs none /dev
    mkdir -p /dev/serial/by-id
    touch /dev/null /dev/ttyS0 /dev/ttyS1 /dev/ttyUSB0 /dev/ttyACM0
    ln -s ../../ttyUSB0 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0
    exec bash "$0" --devices "$@"' "$0" "$completion" "$morvik" "$morvik_send" || failed=1
exit "$failed"
