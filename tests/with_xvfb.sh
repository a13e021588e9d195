#!/bin/sh
# Runs a command against a private X server: Xvfb on a free display with a
# window manager, a D-Bus session beside it, all gone when the command ends.
# Usage: with_xvfb.sh COMMAND [ARG...]
set -u
dir=$(mktemp -d)
# Sockets (the accessibility bus's among them) go here, apart from other runs.
XDG_RUNTIME_DIR=$dir
export XDG_RUNTIME_DIR
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:"; cat "$dir/xvfb.log"; kill $xvfb 2>/dev/null; rm -rf "$dir"; exit 1
fi
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
openbox --sm-disable >"$dir/wm.log" 2>&1 &
wm=$!
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || [ $i -ge 100 ]; do sleep 0.1; i=$((i+1)); done
"$@"
status=$?
kill $wm $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
rm -rf "$dir"
exit $status
