#!/bin/sh
# Runs a command on a private Xvfb display: a display server without a window
# manager, where activating windows is left to the program.
# usage: sh tests/with-xvfb.sh ./test_binary [arguments]
set -eu
dir="$(mktemp -d)"
mkfifo "$dir/display"
# Xvfb picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
number=""
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
    cat "$dir/xvfb.log" >&2
    echo "with-xvfb.sh: Xvfb did not start" >&2
    rm -rf "$dir"
    exit 1
fi
status=0
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@" || status=$?
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
rm -rf "$dir"
exit $status
