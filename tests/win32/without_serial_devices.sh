#!/usr/bin/env bash
# Runs a command where the machine's serial devices are out of sight: in a
# mount namespace of its own whose /dev is a new tmpfs that holds all of the
# real /dev, bound entry by entry, except the serial devices (ttyS*,
# ttyUSB*, ttyACM*, ttyAMA*, rfcomm*, serial/). Wine gives the serial
# devices it finds the first free COM numbers; there it finds none, so a
# test's COM port can only be one the test made. Nothing of the real /dev is
# changed: the namespace and its mounts end with the command.
#   without_serial_devices.sh COMMAND [ARGUMENT...]
# Needs root, or user namespaces open to this user; without them it ends
# with status 77 and runs nothing.
set -euo pipefail

if [ "${MORVIK_WITHOUT_SERIAL_DEVICES:-}" = inside ]; then
    old=$(mktemp -d /tmp/morvik-dev.XXXXXX)
    mount --rbind /dev "$old"
    mount -t tmpfs -o mode=0755,size=1m morvik-dev /dev
    # Only once /dev is the new tmpfs is anything made in it.
    [ "$(findmnt -n -o SOURCE,FSTYPE --mountpoint /dev | tail -n 1)" = "morvik-dev tmpfs" ] || {
        echo "without_serial_devices.sh: /dev is not the namespace's tmpfs" >&2
        exit 1
    }
    for entry in "$old"/* "$old"/.[!.]*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        name=${entry##*/}
        case $name in
        ttyS[0-9]* | ttyUSB* | ttyACM* | ttyAMA* | rfcomm* | serial) continue ;;
        # A new pseudo-terminal comes from the devpts beside ptmx: that of
        # the real /dev, bound below.
        ptmx)
            ln -s pts/ptmx /dev/ptmx
            continue
            ;;
        esac
        if [ -L "$entry" ]; then
            cp -P "$entry" "/dev/$name"
        elif [ -d "$entry" ]; then
            mkdir "/dev/$name"
            mount --rbind "$entry" "/dev/$name"
        else
            : >"/dev/$name"
            mount --bind "$entry" "/dev/$name"
        fi
    done
    umount -l "$old"
    rmdir "$old"
    unset MORVIK_WITHOUT_SERIAL_DEVICES
    exec "$@"
fi

[ "$#" -gt 0 ] || { echo "usage: without_serial_devices.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
command -v unshare >/dev/null 2>&1 || { echo "without_serial_devices.sh: no unshare" >&2; exit 77; }
if [ "$(id -u)" -eq 0 ]; then
    namespace=(unshare --mount --propagation private)
else
    namespace=(unshare --map-root-user --mount --propagation private)
fi
"${namespace[@]}" true 2>/dev/null || {
    echo "without_serial_devices.sh: no mount namespace for this user" >&2
    exit 77
}
MORVIK_WITHOUT_SERIAL_DEVICES=inside exec "${namespace[@]}" bash "$0" "$@"
