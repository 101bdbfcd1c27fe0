#!/usr/bin/env bash
# The Windows build: cross-compiled with mingw-w64 and tested under wine, in
# a wine prefix of its own that lives only as long as this script. Called by
# .ci/run; runs as root on a Debian machine, with no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n==== %s\n' "$*"; }

step "windows: install"
packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest bsdutils)
if ! apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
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

step "windows: build"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-win -j"$(nproc)"

step "windows: test under wine"
ctest --test-dir build-win --output-on-failure -j"$(nproc)" </dev/null

echo "windows passed"
