#!/bin/sh
# The batch tool under load and bad input: a million lines in flat memory,
# a 100 MB line, odd bytes and line ends, each answered on its own line.
set -u
. "$(dirname "$0")/../checks.sh"
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peak_kb() { # command... < input: prints the peak resident set in KB
    /usr/bin/time -f %M -o "$work/time" "$@" >"$work/out" 2>"$work/err"
    echo $? > "$work/status"
    tail -n 1 "$work/time"
}
lines() { awk -v n="$1" 'BEGIN { split("Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE", c, " ");
    for (i = 0; i < n; i++) printf "%s\t%d.%02d\n", c[i % 12 + 1], (i * 7919) % 100000, i % 100 }'; }

lines 10000 > "$work/small.tsv"
lines 1000000 > "$work/million.tsv"
small=$(peak_kb "$tool" --decimal-symbol . --batch --threads 1 < "$work/small.tsv")
big=$(peak_kb "$tool" --decimal-symbol . --batch --threads 1 < "$work/million.tsv")
check "a million lines convert" 0 "$(cat "$work/status")"
check "a million answers" 1000000 "$(wc -l < "$work/out")"
check "every answer has 24 texts" 0 "$(awk -F'\t' 'NF != 24' "$work/out" | wc -l)"
echo "peak resident: $small KB for 10 000 lines, $big KB for 1 000 000 lines"
check "memory does not grow with the input" yes "$([ "$big" -le $((small + 4096)) ] && echo yes || echo no)"
mv "$work/out" "$work/one-thread.out"
# With 8 threads the ring holds 16 chunks of about 32 KB of lines and their
# answers (under 1 MB each), and each thread has its stack and heap arena: a
# stated bound, well below what holding a million answers (400 MB) would take.
bound8=$((small + 48 * 1024))
big8=$(peak_kb "$tool" --decimal-symbol . --batch --threads 8 < "$work/million.tsv")
check "8 threads: the same output" same "$(cmp -s "$work/out" "$work/one-thread.out" && echo same || echo differs)"
echo "peak resident with 8 threads: $big8 KB for 1 000 000 lines (bound $bound8 KB)"
check "8 threads: memory bounded whatever the input's length" yes "$([ "$big8" -le "$bound8" ] && echo yes || echo no)"

# A 100 MB line between two ordinary ones.
{ printf 'Euro\t1\nEuro\t'; head -c 100000000 /dev/zero | tr '\0' '1'; printf '\nDEM\t100\n'; } > "$work/long.tsv"
long=$(peak_kb "$tool" --decimal-symbol . --batch < "$work/long.tsv")
check "long line: three answers" 3 "$(wc -l < "$work/out")"
check "long line refused" "ERROR	Line too long (over 1048576 bytes)." "$(sed -n 2p "$work/out")"
check "the line after it" "51.1291881196218" "$(sed -n 3p "$work/out" | cut -f1)"
check "long line: failure named" "ambimint-convert: 1 of 3 lines failed: 2" "$(cat "$work/err")"
echo "peak resident with a 100 MB line: $long KB"
check "long line is not held" yes "$([ "$long" -le $((small + 4096)) ] && echo yes || echo no)"

# Odd bytes and line ends: the answer for each line, in order.
printf 'Euro\t1\000\nEuro\t\377\376\nDEM\t1,5\r\n\n\r\nEuro\t2\r\nNLG\t-0' > "$work/odd.tsv"
"$tool" --decimal-symbol , --batch < "$work/odd.tsv" > "$work/out" 2> "$work/err"
check "odd input: status" 1 $?
check "odd input: one answer a line" 7 "$(wc -l < "$work/out")"
check "NUL byte" "ERROR	Not a valid value." "$(sed -n 1p "$work/out")"
check "invalid UTF-8" "ERROR	Not a valid value." "$(sed -n 2p "$work/out")"
check "CRLF line" "0,766937821794328" "$(sed -n 3p "$work/out" | cut -f1)"
check "empty line" "ERROR	No tab between the currency and the amount." "$(sed -n 4p "$work/out")"
check "a lone carriage return" "ERROR	No tab between the currency and the amount." "$(sed -n 5p "$work/out")"
check "CRLF before the last line" "2" "$(sed -n 6p "$work/out" | cut -f1)"
check "last line without newline" "0" "$(sed -n 7p "$work/out" | cut -f1)"
check "odd input: failures named" "ambimint-convert: 4 of 7 lines failed: 1, 2, 4, 5" "$(cat "$work/err")"
exit $fail
