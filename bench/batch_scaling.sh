#!/bin/sh
# The batch tool end to end on typical lines (eight million by default) on
# 1, 2, 4, 8 and 12 threads to /dev/null: the median wall time of RUNS
# rounds (default 5; the thread counts interleaved in each round, so a load
# that comes and goes hits them alike; a nanosecond clock, as /usr/bin/time
# counts hundredths only), lines a second, the ratio against one thread and
# the peak resident memory. Every thread count's output is compared with
# one thread's. The last row is the machine's own ceiling in the same
# rounds: twelve one-thread runs at once, each on a twelfth of the lines
# (the time of the slowest), against one thread on all of them. A run over
# LIMIT seconds (default 300) is stopped and reported.
# Usage: sh bench/batch_scaling.sh build/cli/ambimint-convert [LINES] [RUNS]
set -eu
tool=$1 lines=${2:-8000000} runs=${3:-5} limit=${LIMIT:-300}
counts="1 2 4 8 12"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
awk -v n="$lines" 'BEGIN { split("Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE", c, " ");
    for (i = 0; i < n; i++) printf "%s\t%d.%02d\n", c[i % 12 + 1], (i * 7919) % 10000, i % 100 }' > "$work/in.tsv"
(cd "$work" && split -n l/12 -d in.tsv part.)

convert() { timeout "$limit" "$tool" --decimal-symbol . --batch --threads "$@"; }
convert 1 < "$work/in.tsv" | md5sum > "$work/one.md5"
for threads in $counts; do
    convert "$threads" < "$work/in.tsv" | md5sum | cmp -s - "$work/one.md5" ||
        { echo "output with $threads threads differs from one thread" >&2; exit 1; }
done

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'; }
# One run: "seconds peak-KB" appended to $work/run.<threads>.
run() { # threads
    start=$(date +%s%N)
    timeout "$limit" /usr/bin/time -f "%M" -o "$work/time" "$tool" --decimal-symbol . --batch --threads "$1" \
        < "$work/in.tsv" > /dev/null || { echo "$1 threads: failed or over $limit s" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$(elapsed "$start" "$end") $(cat "$work/time")" >> "$work/run.$1"
}
# Twelve separate processes on a twelfth each: what dividing the work
# perfectly would give on this machine at this moment.
ceiling() {
    start=$(date +%s%N)
    for part in "$work"/part.*; do convert 1 < "$part" > /dev/null & done
    wait
    end=$(date +%s%N)
    echo "$(elapsed "$start" "$end")" >> "$work/run.ceiling"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "$lines lines, $(wc -c < "$work/in.tsv") bytes; load before:$(uptime | sed 's/.*average://')"
for round in $(seq "$runs"); do
    for threads in $counts; do run "$threads"; done
    ceiling
done
echo "threads  median s  (each run)                         lines/s  x 1 thread  peak RSS KB"
one=$(cut -d' ' -f1 "$work/run.1" | median)
for threads in $counts ceiling; do
    seconds=$(cut -d' ' -f1 "$work/run.$threads" | median)
    each=$(cut -d' ' -f1 "$work/run.$threads" | tr '\n' ' ')
    rss=-
    [ "$threads" = ceiling ] || rss=$(cut -d' ' -f2 "$work/run.$threads" | sort -n | tail -1)
    label=$threads
    [ "$threads" = ceiling ] && label="12x1/12"
    printf "%7s %9s  %-34s %10.0f %11.2f %12s\n" "$label" "$seconds" "($each)" \
        "$(awk -v n="$lines" -v s="$seconds" 'BEGIN { print n / s }')" \
        "$(awk -v a="$one" -v b="$seconds" 'BEGIN { print a / b }')" "$rss"
done
echo "load after:$(uptime | sed 's/.*average://')"
