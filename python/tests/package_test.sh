#!/bin/sh
# The python3-ambimint package: its files in Debian's places, its
# dependencies, lintian clean, and the module from it converting. BUILD: the
# build folder.
set -u
. "$(dirname "$0")/../../tests/checks.sh"
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || { echo "FAIL cpack"; exit 1; }
deb=$(ls -t "$build"/python3-ambimint_*.deb | head -n 1)
check "the package is made" yes "$([ -f "$deb" ] && echo yes)"
check "its section" python "$(dpkg-deb -f "$deb" Section)"
depends=$(dpkg-deb -f "$deb" Depends)
check "it needs the Python it was built for" yes \
      "$(echo "$depends" | grep -q 'python3 (>= 3.11~), python3 (<< 3.12)' && echo yes)"
check "and the C++ runtime" yes "$(echo "$depends" | grep -q 'libstdc++6' && echo yes)"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/lib/python3/dist-packages/ambimint/__init__.py ./usr/lib/python3/dist-packages/ambimint/__init__.pyi \
         ./usr/lib/python3/dist-packages/ambimint/py.typed ./usr/share/doc/python3-ambimint/copyright \
         ./usr/share/doc/python3-ambimint/changelog.gz ./usr/share/doc/python3-ambimint/examples/dask_ledger.py; do
    check "package holds $f" yes "$(echo "$contents" | grep -qx "$f" && echo yes)"
done
check "package holds the native module" yes \
      "$(echo "$contents" | grep -q '^./usr/lib/python3/dist-packages/ambimint/_ambimint\.cpython-311-.*\.so$' && echo yes)"
check "nothing of the window's package" "" "$(echo "$contents" | grep -E '/usr/(bin|share/applications|lib/ambimint)/')"
findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ')
[ -z "$findings" ] || echo "$findings"
check "lintian finds no error or warning" "" "$findings"
dpkg-deb -x "$deb" "$work/root"
check "the packaged module converts" "51.13" \
      "$(cd "$work" && PYTHONPATH="$work/root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
         'import ambimint; print(ambimint.convert("100", "DEM", "EUR"))' 2>&1)"
exit $fail
