#!/bin/sh
# pip install . as a user does it from a copy of the checkout, offline, into
# a virtual environment that sees Debian's packages; then the installed
# module converts. SOURCE: the checkout.
set -u
. "$(dirname "$0")/../../tests/checks.sh"
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy without the build folders, as a fresh clone has it.
(cd "$source" && tar -c --exclude='./build*' --exclude=./.git --exclude='*/node_modules' .) | (mkdir "$work/src" && tar -x -C "$work/src")
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} \
    "$work/venv/bin/pip" install --no-build-isolation --no-index --no-deps "$work/src" > "$work/pip.log" 2>&1
check "pip install ." 0 $?
[ $fail -eq 0 ] || tail -n 40 "$work/pip.log"
cd "$work"  # not the copy: the installed module is imported
check "the installed module converts" "51.13 ['Euro', 'ATS']" \
    "$("$work/venv/bin/python" -c 'import ambimint; print(ambimint.convert("100", "DEM", "EUR"), [r.currency for r in ambimint.window("1", "DEM")][:2])' 2>&1)"
check "it is the venv's" yes \
    "$("$work/venv/bin/python" -c 'import ambimint, sys; print("yes" if ambimint.__file__.startswith(sys.prefix) else ambimint.__file__)' 2>&1)"
check "with its stubs" yes "$([ -f "$("$work/venv/bin/python" -c 'import ambimint, os; print(os.path.dirname(ambimint.__file__))')/__init__.pyi" ] && echo yes)"
exit $fail
