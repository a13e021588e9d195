#!/bin/sh
# The Windows zip: the .exe, the licence and the README in one folder; the
# .exe needs only Windows' own DLLs and converts the public vectors.
set -u
. "$(dirname "$0")/../checks.sh"
build=$1 wine=$2 data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work" >/dev/null || { echo "FAIL cpack"; exit 1; }
zip=$(ls "$work"/*.zip)
check "zip name" "ambimint-convert-" "$(basename "$zip" | cut -c1-17)"
(cd "$work" && cmake -E tar xf "$zip") || { echo "FAIL unpack"; exit 1; }
folder=$(basename "$zip" .zip)
check "zip contents" "$folder/README.txt $folder/ambimint-convert.exe $folder/ambimint.txt" \
      "$(cd "$work" && find "$folder" -type f | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
exe=$work/$folder/ambimint-convert.exe

imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }' | tr '\n' ' ')
echo "DLL imports: $imports"
check "only Windows' own DLLs" "" \
      "$(echo "$imports" | tr ' ' '\n' | grep -viE '^(kernel32|msvcrt|advapi32|user32|ntdll|api-ms-win-.*)\.dll$' | grep .)"

for set in dot comma; do
    symbol=.; [ $set = comma ] && symbol=,
    "$wine" "$exe" --decimal-symbol $symbol --batch < "$data/public-$set.in.tsv" > "$work/$set.out" 2>/dev/null
    check "the zip's .exe: $set vectors" same "$(cmp -s "$work/$set.out" "$data/public-$set.out.tsv" && echo same)"
done
exit $fail
