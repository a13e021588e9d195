#!/bin/sh
# The --csv conversion under load: a million records in flat memory, and a
# 100 MB record that passes through untouched but is refused, as is a 2 MiB amount.
set -u
. "$(dirname "$0")/../checks.sh"
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Under AddressSanitizer freed memory is held back for a while: not here,
# where the peak is what is measured.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
peak_kb() { # command...: prints the peak resident set in KB
    /usr/bin/time -f %M -o "$work/time" "$@" >"$work/out" 2>"$work/err"
    echo $? > "$work/status"
    tail -n 1 "$work/time"
}
records() { awk -v n="$1" 'BEGIN { split("Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE", c, " ");
    print "date;amount;currency;note"
    for (i = 0; i < n; i++) printf "2001-01-%02d;%d,%02d;%s;\"note %d; \"\"quoted\"\"\"\r\n", i % 28 + 1, (i * 7919) % 100000, i % 100, c[i % 12 + 1], i }'; }
convert="--csv --delimiter ; --decimal-symbol , --amount amount --currency currency --to EUR,DEM --texts both"

records 10000 > "$work/small.csv"
records 1000000 > "$work/million.csv"
small=$(peak_kb "$tool" $convert --threads 1 -o "$work/small.out" "$work/small.csv")
big=$(peak_kb "$tool" $convert --threads 1 -o "$work/million.out" "$work/million.csv")
check "a million records convert" 0 "$(cat "$work/status")"
check "a million records and the header" 1000001 "$(wc -l < "$work/million.out")"
check "every record gains five fields (its note holds a ;)" 0 "$(awk -F';' 'NR > 1 && NF != 10' "$work/million.out" | wc -l)"
echo "peak resident: $small KB for 10 000 records, $big KB for 1 000 000 records"
check "memory does not grow with the input" yes "$([ "$big" -le $((small + 4096)) ] && echo yes || echo no)"

# Eight threads: the same bytes, and at most 2 x 8 pieces of up to 1 MiB
# (and their converted text) in flight, whatever the input's length: a
# stated bound of 64 MiB over one thread's, well below what a million
# converted records (100 MB here) would take.
bound8=$((small + 64 * 1024))
threaded=$(peak_kb "$tool" $convert --threads 8 -o "$work/threads.out" "$work/million.csv")
check "eight threads: status" 0 "$(cat "$work/status")"
check "eight threads: the same bytes as one" same "$(cmp -s "$work/million.out" "$work/threads.out" && echo same)"
threaded_small=$(peak_kb "$tool" $convert --threads 8 -o "$work/threads-small.out" "$work/small.csv")
echo "peak resident with eight threads: $threaded_small KB for 10 000 records, $threaded KB for 1 000 000 records (bound $bound8 KB)"
check "eight threads: memory within its bound" yes "$([ "$threaded" -le "$bound8" ] && echo yes || echo no)"

# A 100 MB note and a 2 MiB amount between ordinary records.
{ printf 'amount,note\n1,a\n2,"'; head -c 100000000 /dev/zero | tr '\0' 'x'; printf '"\n'
  head -c 2100000 /dev/zero | tr '\0' '1'; printf ',b\n4,c\n'; } > "$work/long.csv"
long=$(peak_kb "$tool" --csv --threads 1 --amount amount --from DEM --to EUR --decimal-symbol . "$work/long.csv")
check "long fields: status" 1 "$(cat "$work/status")"
check "long fields: failures named" "ambimint-convert: 2 of 4 records failed: 2 (line 3), 3 (line 4)" "$(cat "$work/err")"
check "a 100 MB note passes through, its record refused" \
    "$(head -n 3 "$work/long.csv" | tail -n 1),,The record is longer than 1048576 bytes." "$(sed -n 3p "$work/out")"
check "a 2 MiB amount is refused" ",b,,Field too long (over 1048576 bytes)." "$(sed -n 4p "$work/out" | sed 's/^1*//')"
check "the record after them" "4,c,2.05," "$(sed -n 5p "$work/out")"
echo "peak resident with a 100 MB field: $long KB"
check "long fields are not held" yes "$([ "$long" -le $((small + 4096)) ] && echo yes || echo no)"
cp "$work/out" "$work/long.one"
long8=$(peak_kb "$tool" --csv --threads 8 --amount amount --from DEM --to EUR --decimal-symbol . "$work/long.csv")
check "long fields on eight threads: the same bytes" same "$(cmp -s "$work/out" "$work/long.one" && echo same)"
echo "peak resident with a 100 MB field on eight threads: $long8 KB (bound $bound8 KB)"
check "long fields on eight threads: memory within its bound" yes "$([ "$long8" -le "$bound8" ] && echo yes || echo no)"
exit $fail
