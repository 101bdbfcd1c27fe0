#!/usr/bin/env bash
# Runs a command on a pseudo-terminal made by script(1), so that wine gives
# the Windows program in it a console; what the command writes goes to a
# file and is shown afterwards, free of the console's screen updates. The
# pseudo-terminal's input is a FIFO that this script holds open and never
# writes: no key from outside reaches the console, and script sends no
# end-of-file key into it. The exit status is the command's; a GoogleTest
# program that ends without its summary fails too (under wine a program
# ended by Ctrl-C leaves with status 0).
#   in_console.sh COMMAND [ARGUMENT...]
set -euo pipefail

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkfifo "$folder/keys"
exec 3<>"$folder/keys"

command="$(printf '%q ' "$@") >$(printf '%q' "$folder/output") 2>&1"
status=0
script --quiet --return --command "$command" /dev/null <&3 >/dev/null 2>&1 || status=$?
cat "$folder/output"
if [ "$status" -eq 0 ] && grep -q 'Running [0-9]* tests\?' "$folder/output" &&
    ! grep -q '^\[  PASSED  \]' "$folder/output"; then
    echo "in_console.sh: the test program ended before its summary" >&2
    status=1
fi
exit "$status"
