#!/usr/bin/env bash
# Runs the commands that README.md and the manual pages give, as they are
# written there, once the README's first command has installed morvik. Each
# command listed here must stand in its document word for word, and every
# line of the README's sh blocks must be one of them or one that .ci/run runs
# itself (the first command, the test command, the removal of the /usr/local
# install and, through .ci/package.sh, the package command). The
# serial devices the examples name are pseudo-terminals held by socat for the
# run, where the machine has no device of that name.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

documents=$(cat README.md
            for page in docs/*.1.in; do groff -man -Tascii -P-cbou -rLL=250n -dAD=l "$page"; done)
written() {
    grep -qF -- "$1" <<<"$documents" || { echo "no longer in README.md or docs/*.1.in: $1" >&2; exit 1; }
}

listed=(
    "printf 'y\n9600\n2\nn\n\n' | morvik > transcript.txt"
    "TZ=UTC morvik"
    "sed -i 's/\$/\r/' TNC.INI"
    "morvik && morvik-send /dev/ttyUSB0"
    "morvik-send /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0"
    "ls -l /dev/serial/by-id/"
    "export MORVIK_COM2=/dev/ttyUSB0"
    "morvik && morvik-send --dry-run"
    "morvik --help"
    "morvik --version"
    "man morvik"
    "man morvik-send"
    "man -l build/docs/morvik.1"
    "journalctl -u morvik-send"
    "mkdir -p /etc/morvik && cd /etc/morvik && morvik"
    "systemctl enable --now morvik-send.timer"
)
# Every line of the README's sh blocks is run here or by .ci/run.
while IFS= read -r line; do
    case $line in
        "apt-get update && apt-get "*) ;;  # the build, test and package commands
        "systemctl disable morvik-send.timer && "*) ;;  # .ci/run's removal of /usr/local
        *)
            found=0
            for command in "${listed[@]}"; do [[ $line == "$command" ]] && found=1; done
            ((found)) || { echo "README.md's command is run by no CI step: $line" >&2; exit 1; }
            ;;
    esac
done < <(awk '/^ *```sh$/ { inside = 1; next } /^ *```$/ { inside = 0 } inside { sub(/^ +/, ""); print }' README.md)
for command in "${listed[@]}"; do
    written "$command"
done

step() { printf '$ %s\n' "$1"; }
scratch=$(mktemp -d)
holders=()
made=()
cleanup() {
    for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; done
    for link in "${made[@]}"; do rm -f "$link"; done
    rmdir /dev/serial/by-id /dev/serial 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A pseudo-terminal under the device's name, what reaches it in a file.
by_id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0
devices=1
for link in /dev/ttyUSB0 "$by_id"; do
    if [[ -e $link || -L $link ]]; then
        echo "$link exists on this machine: the commands that send to it are left out"
        devices=0
    fi
done
if ((devices)); then
    mkdir -p /dev/serial/by-id
    for link in /dev/ttyUSB0 "$by_id"; do
        socat -u "PTY,link=$link,rawer" "OPEN:$scratch/received.${link##*/},creat,append" &
        holders+=($!)
        made+=("$link")
    done
    for _ in $(seq 50); do [[ -e /dev/ttyUSB0 && -e $by_id ]] && break; sleep 0.1; done
fi
# Whether a DAY line reached the device (socat passes it on a moment later).
arrived() {
    for _ in $(seq 40); do
        grep -qs 'DAY [0-9]\{12\}' "$scratch/received.${1##*/}" && return 0
        sleep 0.05
    done
    echo "no DAY line reached $1" >&2
    return 1
}

cd "$scratch"
run() {
    step "$1"
    eval "$1"
}
run "printf 'y\n9600\n2\nn\n\n' | morvik > transcript.txt"
grep -q 'Sending Command:  DAY [0-9]\{12\}' transcript.txt
grep -q '^2 ' TNC.INI
run "TZ=UTC morvik" </dev/null
printf '2\n9600\nN\n8\n1\n' >TNC.INI
run "sed -i 's/\$/\r/' TNC.INI"
morvik </dev/null | grep -q 'DAY [0-9]\{12\}'
run "morvik --help" | tail -1 | grep -q '^Report problems to'
run "morvik --version" | grep -q '^License MIT'
if ((devices)); then
    run "morvik && morvik-send /dev/ttyUSB0" </dev/null
    arrived /dev/ttyUSB0
    morvik </dev/null >/dev/null
    run "morvik-send /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0" </dev/null
    arrived "$by_id"
    run "ls -l /dev/serial/by-id/" | grep -q -- "${by_id##*/} -> "
    run "export MORVIK_COM2=/dev/ttyUSB0"
    run "morvik && morvik-send --dry-run" </dev/null | grep -q '/dev/ttyUSB0'
    unset MORVIK_COM2
fi
run "man morvik" | grep -q 'REPORTING BUGS'
run "man morvik-send" | grep -q 'REPORTING BUGS'
(cd "$top" && run "man -l build/docs/morvik.1" | grep -q 'REPORTING BUGS')
run "journalctl -u morvik-send"

# The service's settings, answered as the setup asks.
made_settings=0
[[ -e /etc/morvik ]] || made_settings=1
(run "mkdir -p /etc/morvik && cd /etc/morvik && morvik" < <(printf 'y\n9600\n2\nn\n\n')) >/dev/null
grep -q '^2 ' /etc/morvik/TNC.INI
((made_settings)) && rm -rf /etc/morvik

# Without systemd as the init system only the enabling half can take.
wants=/etc/systemd/system/timers.target.wants/morvik-send.timer
if [[ -d /run/systemd/system ]]; then
    run "systemctl enable --now morvik-send.timer"
    systemctl is-active --quiet morvik-send.timer
else
    run "systemctl enable --now morvik-send.timer" ||
        echo "(systemd is not running here: the timer is enabled, not started)"
fi
[[ -L $wants ]] || { echo "systemctl enable did not enable morvik-send.timer" >&2; exit 1; }
systemctl disable --now morvik-send.timer 2>/dev/null || systemctl disable morvik-send.timer
echo "the commands of README.md and the manual pages ran"
