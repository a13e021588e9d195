#!/usr/bin/env bash
# Builds ambimint.exe and ambimint-convert.exe against the cached static Qt
# for Windows (windows-qt.sh), checks that they need only Windows' own DLLs,
# runs the Windows tests under wine (the installer's among them) and packs the zip:
#   build-windows/ambimint-1.2.0-windows-x86_64.zip
#     ambimint.exe  ambimint-convert.exe  ambimint.txt  README.txt
#   build-windows/ambimint-1.2.0-windows-x86_64.msi   (the per-user installer, built by wixl)
# Run by `scripts/dev windows` once the packages are installed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-windows
qt=$(bash scripts/windows-qt.sh)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$dir" --parallel "${AMBIMINT_JOBS:-4}"

programs=("$dir/app/ambimint.exe" "$dir/cli/ambimint-convert.exe")
for exe in "${programs[@]}"; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' |
            grep -iE 'libstdc|libgcc|winpthread|^qt|zlib|png|freetype|harfbuzz|pcre' || true)
  if [ -n "$foreign" ]; then echo "$exe needs DLLs Windows does not have: $foreign" >&2; exit 1; fi
done

echo "== the Windows tests, under wine"
(cd "$dir" && ctest --output-on-failure --timeout 300)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
name=ambimint-$version-windows-x86_64
stage=$dir/zip/$name
rm -rf "$dir/zip" "$dir/$name.zip"
mkdir -p "$stage"
for exe in "${programs[@]}"; do x86_64-w64-mingw32-strip -o "$stage/$(basename "$exe")" "$exe"; done
# Text files with CR LF, as Windows' editors expect them.
sed 's/$/\r/' ambimint.txt >"$stage/ambimint.txt"
sed 's/$/\r/' data/README-Windows.txt >"$stage/README.txt"
(cd "$dir/zip" && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "$dir/$name.zip: $(stat -c %s "$dir/$name.zip") bytes"
echo "$dir/$name.msi: $(stat -c %s "$dir/$name.msi") bytes"
