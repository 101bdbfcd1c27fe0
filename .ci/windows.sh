#!/usr/bin/env bash
# The Windows build: cross-compiled with mingw-w64 and tested under wine, in
# a wine prefix of its own that lives only as long as this script. Called by
# .ci/run; runs as root on a Debian machine, with no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n==== %s\n' "$*"; }

step "windows: install"
# gcc: the host side of the tests that put a COM port on a pseudo-terminal.
packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest bsdutils gcc libc6-dev)
if ! apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

# Wine gives the machine's serial devices the first free COM numbers: the
# rest runs in a mount namespace whose /dev has none, so that no test can
# reach a real port.
if [ -z "${MORVIK_WINE_NAMESPACE:-}" ]; then
    step "windows: a /dev without serial devices"
    status=0
    MORVIK_WINE_NAMESPACE=1 bash tests/win32/without_serial_devices.sh bash "$0" "$@" || status=$?
    [ "$status" -eq 77 ] || exit "$status"
    echo "no mount namespace: the tests that use COM ports skip" >&2
fi

step "windows: wine prefix"
temp=$(mktemp -d /tmp/morvik-wine.XXXXXX)
export WINEPREFIX="$temp/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$temp"
}
trap cleanup EXIT
mkdir "$WINEPREFIX"
# A server that stays up for the whole job, and one command that makes the
# prefix and starts wine's background processes with every stream on
# /dev/null: started later by a test, they would hold CTest's pipes open.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
for port in "$WINEPREFIX"/dosdevices/com*; do
    if [ -n "${MORVIK_WINE_NAMESPACE:-}" ] && [ -e "$port" ]; then
        echo "wine made $port -> $(readlink "$port"), a serial device of this machine" >&2
        exit 1
    fi
done

step "windows: build"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMORVIK_WERROR=ON >/dev/null
cmake --build build-win -j"$(nproc)"

step "windows: test under wine"
ctest --test-dir build-win --output-on-failure -j"$(nproc)" </dev/null

step "windows: the archive"
rm -f build-win/morvik-*-win64.zip
(cd build-win && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^set(MORVIK_VERSION_TEXT "\(.*\)")$/\1/p' CMakeLists.txt)
archive="build-win/morvik-$version-win64.zip"
unpacked="$temp/archive"
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$archive")
ls -l "$unpacked"
expected="LICENSE.TXT README.TXT SETCLOCK.BAT TNC.DOC morvik-send.exe morvik.exe"
[ "$(cd "$unpacked" && ls | LC_ALL=C sort | xargs)" = "$expected" ] || { echo "$archive holds other files than $expected" >&2; exit 1; }
for program in morvik.exe morvik-send.exe; do
    if x86_64-w64-mingw32-objdump -h "$unpacked/$program" | grep -q '\.debug'; then
        echo "$program in $archive is not stripped" >&2; exit 1
    fi
    # Stripped, it keeps its version resource and manifest.
    if ! x86_64-w64-mingw32-objdump -p "$unpacked/$program" | grep 'Resource Directory \[\.rsrc\]' >/dev/null; then
        echo "$program in $archive has no version resource and manifest" >&2; exit 1
    fi
    # Windows 7 starts the program: nothing of Windows 8 is imported by name.
    if x86_64-w64-mingw32-objdump -p "$unpacked/$program" | grep -q 'GetSystemTimePreciseAsFileTime'; then
        echo "$program imports GetSystemTimePreciseAsFileTime, which Windows 7 lacks" >&2; exit 1
    fi
done
# Text for Windows users: CR LF line ends, at most 80 columns of printable
# characters, and no word of the POSIX manual pages.
for text in LICENSE.TXT README.TXT SETCLOCK.BAT TNC.DOC; do
    if LC_ALL=C grep -qv $'\r$' "$unpacked/$text"; then
        echo "$text in $archive has a line that does not end in CR LF" >&2; exit 1
    fi
    if LC_ALL=C awk '{ sub(/\r$/, "") } length($0) > 80 || /[^ -~]/ { print FILENAME ": line " NR ": " $0; bad = 1 } END { exit bad }' "$unpacked/$text"; then :; else
        echo "$text in $archive has a line of more than 80 columns or another character than printable ASCII" >&2; exit 1
    fi
done
for text in README.TXT SETCLOCK.BAT TNC.DOC; do
    if LC_ALL=C grep -nE '\<(man|stty|apt-get)\>|/dev/tty' "$unpacked/$text"; then
        echo "$text in $archive speaks of POSIX tools or devices" >&2; exit 1
    fi
done

echo "windows passed"
