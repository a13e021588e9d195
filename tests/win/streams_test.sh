#!/bin/sh
# The Windows executable's standard streams carry bytes unchanged: no CR
# added on output, no end of input at a 0x1A byte, CRLF input read as LF;
# the command line is UTF-8; the decimal symbol follows the Windows regional
# setting.
set -u
. "$(dirname "$0")/../checks.sh"
tool=$1 wine=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
crs() { tr -cd '\r' < "$1" | wc -c; }

printf 'Euro\t1\nEuro\t2\032\nEuro\t3\nEuro\t4\n' > "$work/eof.tsv"
"$tool" --decimal-symbol . --batch < "$work/eof.tsv" > "$work/out" 2> "$work/err"
check "0x1A: status" 1 $?
check "0x1A: every line answered" 4 "$(wc -l < "$work/out")"
check "0x1A: its line refused" "ERROR	Not a valid value." "$(sed -n 2p "$work/out")"
check "0x1A: the line after it" "4" "$(sed -n 4p "$work/out" | cut -f1)"
check "standard error has no CR" 0 "$(crs "$work/err")"
check "standard error text" "ambimint-convert: 1 of 4 lines failed: 2" "$(cat "$work/err")"

printf 'DEM\t100\r\nEuro\t1,5\r\nNLG\t-0\r\n' > "$work/crlf.tsv"
tr -d '\r' < "$work/crlf.tsv" > "$work/lf.tsv"
"$tool" --decimal-symbol , --batch < "$work/crlf.tsv" > "$work/crlf.out"
check "CRLF input: status" 0 $?
"$tool" --decimal-symbol , --batch < "$work/lf.tsv" > "$work/lf.out"
check "CRLF input answered as LF input" same "$(cmp -s "$work/crlf.out" "$work/lf.out" && echo same)"
check "batch output has no CR" 0 "$(crs "$work/crlf.out")"
check "CRLF input: lines" 3 "$(wc -l < "$work/crlf.out")"
"$tool" --decimal-symbol . 100 DEM > "$work/table"
check "table output has no CR" 0 "$(crs "$work/table")"
check "table rows" 13 "$(wc -l < "$work/table")"

# The command line arrives as UTF-8 (the .exe's code page), byte for byte.
check "UTF-8 argument" "ambimint-convert: unknown currency 'Mark €ü'" "$("$tool" 1 'Mark €ü' 2>&1 | head -n 1)"

# The regional setting, changed for this prefix and put back; each change
# saved before the next program reads it.
key='HKCU\Control Panel\International'
saved=$("$wine" reg query "$key" /v sDecimal 2>/dev/null | tr -d '\r' | awk '$1 == "sDecimal" { print $3 }')
"$wine" reg add "$key" /v sDecimal /t REG_SZ /d , /f >/dev/null 2>&1
"$wine" --settle
check "regional comma reads 1,5" "Euro      1,5       1,50" "$("$tool" 1,5 Euro | sed -n 2p)"
# UTF-8 is the tool's code page: there "·" is two bytes, so the default.
"$wine" reg add "$key" /v sDecimal /t REG_SZ /d "·" /f >/dev/null 2>&1
"$wine" --settle
check "regional middle dot, two bytes in UTF-8, reads 1.5" "Euro      1.5       1.50" "$("$tool" 1.5 Euro | sed -n 2p)"
"$wine" reg add "$key" /v sDecimal /t REG_SZ /d "${saved:-.}" /f >/dev/null 2>&1
"$wine" --settle
check "regional setting restored" "Euro      1.5       1.50" "$("$tool" 1.5 Euro | sed -n 2p)"
exit $fail
