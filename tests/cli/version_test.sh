#!/bin/sh
# --version and --help of each program: what they print, and that they
# answer at once, with no display and no input.
set -u
. "$(dirname "$0")/../checks.sh"
version=$1
shift
# No display is needed; under wine the prefix's desktop is left as it is.
bare="env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
[ -n "${AMBIMINT_ON_WINE:-}" ] && bare=env
for program in "$@"; do
    name=$(basename "$program" .exe)
    out=$($bare "$program" --version </dev/null 2>&1)
    check "$name --version: status" 0 $?
    check "$name --version: name and version" "$name (Ambimint) $version" "$(echo "$out" | head -n 1)"
    out=$($bare "$program" --help </dev/null 2>&1)
    check "$name --help: status" 0 $?
    check "$name --help: its usage" "Usage: $name" "$(echo "$out" | head -n 1 | cut -d ' ' -f 1-2)"
    check "$name --help: names --version" yes "$(echo "$out" | grep -q -- '--version' && echo yes || echo no)"
    "$program" --version > /dev/full 2>/dev/null
    check "$name --version that cannot be written" 3 $?
done
exit $fail
