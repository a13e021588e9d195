#!/bin/sh
# The software 80-bit type against the x87, in one run: the reference route
# (core_bench's BM_LinesReferenceRoute) and `ambimint-convert --batch
# --threads 1` on a million typical lines, each from the x87 build and the
# software-type build, best of RUNS; then the batch tool for 64-bit ARM under
# qemu, and what each operation costs (float80_bench).
# Usage: sh bench/soft_float80.sh [X87_BUILD] [SOFT_BUILD] [ARM_BUILD] [RUNS]
#   (defaults build, build-soft, build-arm, 3; each built with -DAMBIMINT_BUILD_BENCH=ON but ARM)
set -eu
x87=${1:-build} soft=${2:-build-soft} arm=${3:-build-arm} runs=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lines=1000000
awk -v n="$lines" 'BEGIN { split("Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE", c, " ");
    for (i = 0; i < n; i++) printf "%s\t%d.%02d\n", c[i % 12 + 1], (i * 7919) % 10000, i % 100 }' > "$work/in.tsv"

reference() { # build -> lines per second, best of the runs
    "$1/bench/core_bench" --benchmark_filter='BM_LinesReferenceRoute' --benchmark_repetitions="$runs" 2>/dev/null |
        grep -o 'items_per_second=[0-9.]*[kM]' | sed 's/items_per_second=//' |
        awk '{ v = $1 + 0; if ($1 ~ /M$/) v *= 1e6; else if ($1 ~ /k$/) v *= 1e3; if (v > best) best = v }
             END { printf "%.0f\n", best }'
}
batch() { # command... -> lines per second, best of the runs
    best=""
    for run in $(seq "$runs"); do
        /usr/bin/time -f "%e" -o "$work/time" "$@" --decimal-symbol . --batch --threads 1 < "$work/in.tsv" > "$work/out.tsv"
        seconds=$(cat "$work/time")
        [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ] && best=$seconds
    done
    echo "$lines / $best" | bc
}
ratio() { echo "scale=1; 100 * $1 / $2" | bc; }

r87=$(reference "$x87") rsoft=$(reference "$soft")
echo "reference route, lines/s:  x87 $r87  software $rsoft  ($(ratio "$rsoft" "$r87") %)"
b87=$(batch "$x87/cli/ambimint-convert") && cp "$work/out.tsv" "$work/x87.tsv"
bsoft=$(batch "$soft/cli/ambimint-convert")
cmp -s "$work/out.tsv" "$work/x87.tsv" || echo "the two builds' answers differ"
echo "ambimint-convert --batch --threads 1, lines/s:  x87 $b87  software $bsoft  ($(ratio "$bsoft" "$b87") %)"
if [ -x "$arm/cli/ambimint-convert" ] && command -v qemu-aarch64 >/dev/null; then
    barm=$(runs=1 batch qemu-aarch64 -L /usr/aarch64-linux-gnu "$arm/cli/ambimint-convert")
    cmp -s "$work/out.tsv" "$work/x87.tsv" || echo "the ARM build's answers differ"
    echo "the same for 64-bit ARM under qemu-aarch64, lines/s: $barm"
fi
echo "ns per operation (float80_bench, independent operations):"
"$x87/bench/float80_bench" 2>/dev/null | awk '/^BM_/ { printf "  %-24s %6.2f\n", $1, $2 / 1024 }'
