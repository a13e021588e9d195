#!/bin/sh
# The window started with its standard descriptors closed: each is opened on
# /dev/null before anything else, so that no file the window opens (its
# settings) takes one of their numbers. Run under with_xvfb.sh.
set -u
. "$(dirname "$0")/../checks.sh"
. "$(dirname "$0")/../x11_windows.sh"
app=$1
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config LC_ALL=C.UTF-8 "$app" <&- >&- 2>&- &
pid=$!
win=$(first_window 60 --pid $pid)
check "the window opens" yes "$([ -n "$win" ] && echo yes || echo no)"
for fd in 0 1 2; do
    check "descriptor $fd" /dev/null "$(readlink "/proc/$pid/fd/$fd")"
done
kill $pid
wait $pid 2>/dev/null
exit $fail
