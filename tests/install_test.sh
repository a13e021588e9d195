#!/bin/sh
# Installs the build into a temporary prefix and finds every file where a
# Linux desktop expects it; then packs the .deb and reads its metadata.
set -u
. "$(dirname "$0")/checks.sh"
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
has() { [ -e "$prefix/$1" ] && echo yes || echo no; }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL install"; exit 1; }
for f in lib/ambimint/ambimint lib/ambimint/ambimint.txt bin/ambimint bin/ambimint-convert \
         share/applications/example.ambimint.Ambimint.desktop share/metainfo/example.ambimint.Ambimint.metainfo.xml \
         share/icons/hicolor/scalable/apps/ambimint.svg share/man/man1/ambimint-convert.1.gz share/man/man1/ambimint.1.gz \
         share/doc/ambimint/copyright share/doc/ambimint/changelog.gz; do
    check "installed $f" yes "$(has "$f")"
done
check "bin/ambimint links to the real program" "$prefix/lib/ambimint/ambimint" "$(readlink -f "$prefix/bin/ambimint")"
check "the licence is beside the real program" "$(dirname "$(readlink -f "$prefix/bin/ambimint")")" \
      "$(dirname "$prefix/lib/ambimint/ambimint.txt")"
entry=$prefix/share/applications/example.ambimint.Ambimint.desktop
desktop-file-validate "$entry"
check "desktop entry valid" 0 $?
metainfo=$prefix/share/metainfo/example.ambimint.Ambimint.metainfo.xml
report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1)
check "metainfo valid" 0 $?
# Pedantic too, but for what the fixed component id brings (its "example."
# domain and its capital) and <developer>, which AppStream before 1.0 (Debian
# 12's) does not know yet.
findings=$(echo "$report" | grep -E '^[EWIP]: ' | grep -vE ' (cid-maybe-not-rdns|cid-contains-uppercase-letter) example\.ambimint\.Ambimint$' |
           grep -vE ' unknown-tag developer$')
check "metainfo clean, pedantic hints included" "" "$findings"
for language in nl de fr; do
    check "desktop entry in $language" 3 "$(grep -cE "^(GenericName|Comment|Keywords)\[$language\]=" "$entry")"
    check "metainfo in $language" yes \
          "$(grep -q "<summary xml:lang=\"$language\">" "$metainfo" && grep -q "<p xml:lang=\"$language\">" "$metainfo" &&
             grep -q "<caption xml:lang=\"$language\">" "$metainfo" && echo yes)"
done
# The screenshot is the one the window test takes, at the size the metadata gives.
shot=$(dirname "$0")/../data/screenshots/window.png
check "the metadata's screenshot" "$(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*|\1 x \2|p' "$metainfo")" \
      "$(file -b "$shot" 2>&1 | grep -o '[0-9]* x [0-9]*')"
check "the developer named" "The Ambimint Project" \
      "$(sed -n '/<developer id="example.ambimint">/,/<\/developer>/s|.*<name>\(.*\)</name>.*|\1|p' "$metainfo")"
"$prefix/bin/ambimint-convert" --help | grep -q -- '--batch'
check "batch tool help" 0 $?
for size in 16 22 24 32 48 64 128 256; do
    check "icon ${size}x$size" "$size x $size" \
          "$(file -b "$prefix/share/icons/hicolor/${size}x$size/apps/ambimint.png" 2>&1 | grep -o '[0-9]* x [0-9]*')"
done
# The window's WM_CLASS is "ambimint", "ambimint": docks match it to this entry.
check "the entry names the window's class" ambimint "$(sed -n 's/^StartupWMClass=//p' "$entry")"
check "the entry's icon is installed" ambimint "$(sed -n 's/^Icon=//p' "$entry")"
check "the AppStream file names the same icon" ambimint \
      "$(sed -n 's|.*<icon type="stock">\(.*\)</icon>.*|\1|p' "$prefix/share/metainfo/example.ambimint.Ambimint.metainfo.xml")"

(cd "$build" && cpack -G DEB >/dev/null 2>&1) || { echo "FAIL cpack"; exit 1; }
deb=$(ls -t "$build"/ambimint_*.deb | head -n 1)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
check "package needs Qt Widgets" yes "$(echo "$depends" | grep -q 'libqt6widgets6' && echo yes)"
check "package needs the condensed font" yes "$(echo "$depends" | grep -q 'fonts-dejavu-extra' && echo yes)"
check "package recommends the Wayland plugin" qt6-wayland "$(dpkg-deb -f "$deb" Recommends)"
contents=$(dpkg-deb -c "$deb")
check "package holds the licence beside the program" yes \
      "$(echo "$contents" | grep -q './usr/lib/ambimint/ambimint.txt' && echo yes)"
check "package holds the icons" 9 \
      "$(echo "$contents" | grep -cE './usr/share/icons/hicolor/([0-9]+x[0-9]+/apps/ambimint.png|scalable/apps/ambimint.svg)$')"
check "package holds the link" yes "$(echo "$contents" | grep -q './usr/bin/ambimint -> ../lib/ambimint/ambimint' && echo yes)"
check "the changelog's latest entry is this version" "$(dpkg-deb -f "$deb" Version)" \
      "$(gzip -dc "$prefix/share/doc/ambimint/changelog.gz" | sed -n '1s/^ambimint (\([^)]*\)).*/\1/p')"
if command -v lintian >/dev/null 2>&1; then
    findings=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E '^[EW]: ')
    [ -z "$findings" ] || echo "$findings"
    check "lintian finds no error or warning" "" "$findings"
else
    echo "FAIL lintian is not installed"; fail=1
fi
exit $fail
