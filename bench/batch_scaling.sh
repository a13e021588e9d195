#!/bin/sh
# The batch tool end to end on four million typical lines: wall time, lines
# a second, the speed against one thread and peak resident memory for 1, 2,
# 4, 8 and 12 threads, each run RUNS times (default 3; the best counts), and
# the output compared between thread counts.
# Usage: sh bench/batch_scaling.sh build/cli/ambimint-convert [LINES] [RUNS]
set -eu
tool=$1 lines=${2:-4000000} runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$lines" 'BEGIN { split("Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE", c, " ");
    for (i = 0; i < n; i++) printf "%s\t%d.%02d\n", c[i % 12 + 1], (i * 7919) % 10000, i % 100 }' > "$work/in.tsv"
"$tool" --decimal-symbol . --batch --threads 1 < "$work/in.tsv" | md5sum > "$work/one.md5"
echo "threads  seconds (each run)        lines/s (best)  x one thread  peak RSS KB (max)"
first=
for threads in 1 2 4 8 12; do
    times="" best="" rss=0
    for run in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o "$work/time" "$tool" --decimal-symbol . --batch --threads "$threads" \
            < "$work/in.tsv" > /dev/null
        read -r seconds kb < "$work/time"
        times="$times $seconds"
        [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ] && best=$seconds
        [ "$kb" -gt "$rss" ] && rss=$kb
    done
    "$tool" --decimal-symbol . --batch --threads "$threads" < "$work/in.tsv" | md5sum | cmp -s - "$work/one.md5" \
        || echo "output with $threads threads differs from one thread"
    [ -n "$first" ] || first=$best
    printf "%7s %-26s %14s %13s %18s\n" "$threads" "$times" "$(echo "$lines / $best" | bc)" \
        "$(echo "scale=2; $first / $best" | bc)" "$rss"
done
