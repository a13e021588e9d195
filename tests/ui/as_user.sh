#!/bin/sh
# Runs a test binary as nobody, where root would read past permissions.
# The binary runs from a copy in a fresh folder nobody can reach: the build
# may lie under a home closed to others (Debian makes homes 0700).
# Usage: as_user.sh BINARY [TEST FUNCTION...]  ->  the binary's status; 77 = skipped
set -u
if [ "$(id -u)" -ne 0 ]; then echo "skipped: only root can run the test as another user"; exit 77; fi
binary=$1; shift
dir=$(mktemp -d /tmp/ambimint-as-user.XXXXXX) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/home"
cp "$binary" "$dir/test"
chmod 755 "$dir" "$dir/test"
chown nobody:nogroup "$dir/home"
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
# LeakSanitizer reads its suppressions as the user the test runs as.
case "${LSAN_OPTIONS:-}" in
*suppressions=*)
    supp=$(printf '%s\n' "$LSAN_OPTIONS" | sed -n 's/.*suppressions=\([^:]*\).*/\1/p')
    cp "$supp" "$dir/lsan.supp" && chmod 644 "$dir/lsan.supp"
    LSAN_OPTIONS=$(printf '%s\n' "$LSAN_OPTIONS" | sed "s|suppressions=[^:]*|suppressions=$dir/lsan.supp|")
    export LSAN_OPTIONS
    ;;
esac
if ! as_nobody test -x "$dir/test"; then
    echo "skipped: nobody cannot reach $dir (is /tmp closed to others?)"; exit 77
fi
cd "$dir/home" || exit 1
# Not exec: the trap removes the folder afterwards.
as_nobody env HOME="$dir/home" TMPDIR="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" QT_QPA_PLATFORM=offscreen \
    "$dir/test" "$@"
