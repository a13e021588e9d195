#!/bin/sh
# A Windows program's resources, read from the .exe: its icon (in every size
# the build renders), its version information and its manifest.
# Usage: resources_test.sh EXE OBJDUMP MANIFEST-TEXT...
#   each MANIFEST-TEXT must appear in the embedded manifest
set -u
. "$(dirname "$0")/../checks.sh"
exe=$1 objdump=$2; shift 2
name=$(basename "$exe")
check "$name has a resource section" yes "$("$objdump" -h "$exe" | grep -q ' \.rsrc ' && echo yes)"
# The root of the resource tree: one entry per type, as "0x00000e".
types=$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory/,$p' |
        sed -n 's/^[0-9a-f]*   Entry: ID: \(0x[0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
for type in "0x000003 icon" "0x00000e icon group" "0x000010 version" "0x000018 manifest"; do
    check "$name has its ${type#* }" yes "$(echo "$types" | grep -q "${type%% *}" && echo yes)"
done
# Seven sizes as bitmaps and the 256 one as PNG: eight icon images.
images=$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory/,$p' |
         awk '/^[0-9a-f]+   Entry: ID: / { icon = ($4 == "0x000003,") } icon && /Leaf:/ { n++ } END { print n + 0 }')
check "$name has eight icon images" 8 "$images"
# Version strings are UTF-16.
version=$(strings -e l "$exe")
for text in ProductName Ambimint ProductVersion 1.2.0 FileVersion LegalCopyright \
            "Copyright (c) 2026 The Ambimint Project" "$name"; do
    check "$name version information: $text" yes "$(echo "$version" | grep -qxF "$text" && echo yes)"
done
manifest=$(strings "$exe" | sed -n '/<assembly /,/<\/assembly>/p')
for text in "$@"; do
    check "$name manifest: $text" yes "$(echo "$manifest" | grep -qF "$text" && echo yes)"
done
exit $fail
