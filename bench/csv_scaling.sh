#!/bin/sh
# The --csv ledger conversion end to end on typical records (a quoted note
# with the delimiter in it, CRLF), one target by default (EUR, rounded
# texts; TO and TEXTS widen it), on 1, 2, 4, 8 and 12 threads, written to
# /dev/null and to a file: the median wall time of RUNS rounds (default 3;
# the thread counts interleaved in each round, so a load that comes and goes
# hits them alike), its ratio against one thread, and the peak resident
# memory. Every thread count's output is compared with one thread's. A run
# over LIMIT seconds (default 300) is stopped and reported.
# Usage: sh bench/csv_scaling.sh build/cli/ambimint-convert [RECORDS] [RUNS]
set -eu
tool=$1 records=${2:-4000000} runs=${3:-3}
to=${TO:-EUR} texts=${TEXTS:-rounded} limit=${LIMIT:-300}
counts="1 2 4 8 12"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
awk -v n="$records" 'BEGIN { split("Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE", c, " ");
    print "date;amount;currency;note"
    for (i = 0; i < n; i++) printf "2001-01-%02d;%d,%02d;%s;\"note %d; \"\"quoted\"\"\"\r\n",
        i % 28 + 1, (i * 7919) % 100000, i % 100, c[i % 12 + 1], i }' > "$work/in.csv"
convert="--csv --delimiter ; --decimal-symbol , --amount amount --currency currency --to $to --texts $texts"

# One run: "seconds peak-KB" appended to $work/<sink>.<threads>.
run() { # threads, sink (null or file)
    target=/dev/null
    [ "$2" = file ] && target=$work/out.csv
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    if ! timeout "$limit" /usr/bin/time -f "%M" -o "$work/time" \
        "$tool" $convert --threads "$1" "$work/in.csv" > "$target"; then
        echo "$1 threads to $2: failed or over $limit s" >&2
        exit 1
    fi
    end=$(date +%s%N)
    printf "%.3f %s\n" "$(echo "scale=3; ($end - $start) / 1000000000" | bc)" "$(cat "$work/time")" >> "$work/$2.$1"
    rm -f "$work/out.csv"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# shellcheck disable=SC2086
timeout "$limit" "$tool" $convert --threads 1 "$work/in.csv" | md5sum > "$work/one.md5"
for threads in $counts; do
    # shellcheck disable=SC2086
    timeout "$limit" "$tool" $convert --threads "$threads" "$work/in.csv" | md5sum | cmp -s - "$work/one.md5" ||
        { echo "output with $threads threads differs from one thread" >&2; exit 1; }
done

echo "$records records, $(wc -c < "$work/in.csv") bytes, --to $to --texts $texts; load before:$(uptime | sed 's/.*average://')"
for round in $(seq "$runs"); do
    for threads in $counts; do
        run "$threads" null
        run "$threads" file
    done
done
for sink in null file; do
    [ "$sink" = null ] && echo "to /dev/null" || echo "to a file"
    echo "threads  median s  x 1 thread  peak RSS KB"
    one=$(cut -d' ' -f1 "$work/$sink.1" | median)
    for threads in $counts; do
        seconds=$(cut -d' ' -f1 "$work/$sink.$threads" | median)
        rss=$(cut -d' ' -f2 "$work/$sink.$threads" | sort -n | tail -1)
        printf "%7s %9s %11s %12s\n" "$threads" "$seconds" "$(echo "scale=2; $one / $seconds" | bc)" "$rss"
    done
done
echo "load after:$(uptime | sed 's/.*average://')"
