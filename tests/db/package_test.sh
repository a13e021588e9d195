#!/bin/sh
# The database extensions' packages: what they hold, where the server and
# the shell look for it, what they need, lintian clean; the packed SQLite
# extension loads. Usage: package_test.sh BUILD_DIR PG_CONFIG
set -u
. "$(dirname "$0")/../checks.sh"
build=$1 pg_config=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || { echo "FAIL cpack"; exit 1; }
pg=$(ls -t "$build"/postgresql-15-ambimint_*.deb | head -n 1)
lite=$(ls -t "$build"/sqlite3-ambimint_*.deb | head -n 1)
pglib=$("$pg_config" --pkglibdir)
pgshare=$("$pg_config" --sharedir)
version=$(dpkg-deb -f "$pg" Version)
contents=$(dpkg-deb -c "$pg" | awk '{ print $6 }')
for f in "$pglib/ambimint.so" "$pgshare/extension/ambimint.control" "$pgshare/extension/ambimint--$version.sql" \
         /usr/share/doc/postgresql-15-ambimint/copyright; do
    check "postgresql-15-ambimint holds $f" yes "$(echo "$contents" | grep -qx ".$f" && echo yes)"
done
check "postgresql-15-ambimint needs the server" yes "$(dpkg-deb -f "$pg" Depends | grep -q 'postgresql-15' && echo yes)"
check "the control file's version is the package's" "default_version = '$version'" \
    "$(dpkg-deb --fsys-tarfile "$pg" | tar -xO ".$pgshare/extension/ambimint.control" | grep default_version)"
check "sqlite3-ambimint holds the extension" yes \
    "$(dpkg-deb -c "$lite" | grep -qE '\./usr/lib/[^ ]*sqlite3/ambimint\.so$' && echo yes)"
dpkg-deb -x "$lite" "$work/lite"
check "the packed SQLite extension loads" 51.13 \
    "$(sqlite3 -batch :memory: ".load $(find "$work/lite" -name ambimint.so)" "SELECT ambimint_convert('100', 'DEM', 'EUR')")"
for deb in "$pg" "$lite"; do
    findings=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E '^[EW]: ')
    [ -z "$findings" ] || echo "$findings"
    check "lintian finds no error or warning in $(basename "$deb")" "" "$findings"
done
exit $fail
