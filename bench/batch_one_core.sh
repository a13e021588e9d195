#!/bin/sh
# The batch route on one core against the C library's (strtold and
# snprintf's "%.15Lg", "%.2Lf", "%.0Lf" on the same million typical lines):
# BM_BatchMillionLines (RunBatch from memory to /dev/null, with its reading,
# chunking and writing), BM_LinesFastRoute (ConvertLine alone) and
# BM_LinesGlibcRoute, the three run in turn in each of ROUNDS rounds
# (default 5), so a load that comes and goes hits them alike. Prints each
# round's times and the median ratios against the C library's route.
# Usage: sh bench/batch_one_core.sh build/bench/core_bench [ROUNDS]
set -eu
bench=$1 rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
echo "load before:$(uptime | sed 's/.*average://')"
echo "round  RunBatch ms  ConvertLine ms  C library ms  RunBatch x  ConvertLine x"
for round in $(seq "$rounds"); do
    "$bench" --benchmark_filter='^BM_(BatchMillionLines|LinesFastRoute|LinesGlibcRoute)/' \
        --benchmark_format=csv 2>/dev/null > "$work/csv"
    time_of() { grep "^\"BM_$1/" "$work/csv" | cut -d, -f3; }
    batch=$(time_of BatchMillionLines) line=$(time_of LinesFastRoute) glibc=$(time_of LinesGlibcRoute)
    awk -v r="$round" -v b="$batch" -v l="$line" -v g="$glibc" \
        'BEGIN { printf "%5d %12.1f %15.1f %13.1f %11.2f %14.2f\n", r, b, l, g, g / b, g / l }' | tee -a "$work/rows"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median: RunBatch $(awk '{ print $5 }' "$work/rows" | median)x, ConvertLine $(awk '{ print $6 }' "$work/rows" | median)x the C library's route"
echo "load after:$(uptime | sed 's/.*average://')"
