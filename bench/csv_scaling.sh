#!/bin/sh
# The --csv ledger conversion end to end on a million typical records (a
# quoted note with the delimiter in it, CRLF, twelve target currencies with
# both texts): wall time, records a second and peak resident memory for 1,
# 2, 4 and 8 threads, each run RUNS times (default 3), the output compared
# between thread counts.
# Usage: sh bench/csv_scaling.sh build/cli/ambimint-convert [RECORDS] [RUNS]
set -eu
tool=$1 records=${2:-1000000} runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$records" 'BEGIN { split("Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE", c, " ");
    print "date;amount;currency;note"
    for (i = 0; i < n; i++) printf "2001-01-%02d;%d,%02d;%s;\"note %d; \"\"quoted\"\"\"\r\n",
        i % 28 + 1, (i * 7919) % 100000, i % 100, c[i % 12 + 1], i }' > "$work/in.csv"
convert="--csv --delimiter ; --decimal-symbol , --amount amount --currency currency
    --to EUR,ATS,BEF,DEM,ESP,FIM,FRF,IEP,ITL,LUF,NLG,PTE --texts both"
# shellcheck disable=SC2086
"$tool" $convert --threads 1 "$work/in.csv" | md5sum > "$work/one.md5"
echo "threads  seconds (each run)        records/s (best)  peak RSS KB (max)"
for threads in 1 2 4 8; do
    times="" best="" rss=0
    for run in $(seq "$runs"); do
        # shellcheck disable=SC2086
        /usr/bin/time -f "%e %M" -o "$work/time" "$tool" $convert --threads "$threads" "$work/in.csv" > /dev/null
        read -r seconds kb < "$work/time"
        times="$times $seconds"
        [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ] && best=$seconds
        [ "$kb" -gt "$rss" ] && rss=$kb
    done
    # shellcheck disable=SC2086
    "$tool" $convert --threads "$threads" "$work/in.csv" | md5sum | cmp -s - "$work/one.md5" \
        || echo "output with $threads threads differs from one thread"
    printf "%7s %-26s %16s %18s\n" "$threads" "$times" "$(echo "$records / $best" | bc)" "$rss"
done
