# What each wine test script does first, sourced after `set -euo pipefail`
# with $wine set: skip() and fail(); a skip where wine or a prefix of the
# tests' own (WINEPREFIX set, as .ci/windows.sh does) is missing; $here, the
# folder of the scripts; $work, a folder of the test's own, removed at exit;
# point_com N PATH, the prefix's COMn led to PATH in the registry. With
# com_pty, the host's C compiler builds com_pty.c as $work/com_pty, and
# made STATUS reads what it returned.
#   . "$(dirname "$0")/wine_test_start.sh" NAME [com_pty]
# Exit status of the test: 0 passed, 1 failed, 77 skipped.

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

command -v "$wine" >/dev/null 2>&1 || skip "wine is not installed"
if [ "${2:-}" = com_pty ]; then
    command -v "${CC:-cc}" >/dev/null 2>&1 || skip "no C compiler (cc) for the host side of the test"
fi
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ] ||
    skip "WINEPREFIX names no wine prefix made for the tests (bash .ci/windows.sh makes one)"

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "/tmp/morvik-$1.XXXXXX")
trap 'rm -rf "$work"' EXIT

point_com() {
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /d "$2" /f </dev/null >/dev/null 2>&1 ||
        fail "cannot set COM$1 in the registry of $WINEPREFIX"
}

if [ "${2:-}" = com_pty ]; then
    "${CC:-cc}" -O2 -Wall -Wextra -Werror -o "$work/com_pty" "$here/com_pty.c" -lutil
    # com_pty's status: 3 when a COM port of the prefix leads to a device of
    # this machine, where the test does not run.
    made() {
        [ "$1" -ne 3 ] || skip "wine maps a serial device of this machine to a COM port: run the tests under tests/win32/without_serial_devices.sh"
        [ "$1" -eq 0 ] || fail "the run could not be made: $(cat "$work/result")"
    }
fi
