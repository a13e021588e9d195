#!/bin/sh
# Runs every fuzz target for a bounded time on a copy of its seed corpus,
# side by side, and fails on any finding. Usage: run_fuzzers.sh BUILD_DIR SECONDS
set -u
build=$1 seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in calculate format setting_text batch_line csv_ledger csv_invariants legal fast_route vector_route soft_float80 ledger_proposal batch_bytes; do
    mkdir -p "$work/$target"
    cp "$here/corpus/$target/"* "$work/$target/"
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$work/$target-" "$work/$target" >"$work/$target.log" 2>&1 &
    echo $! > "$work/$target.pid"
done
fail=0
for target in calculate format setting_text batch_line csv_ledger csv_invariants legal fast_route vector_route soft_float80 ledger_proposal batch_bytes; do
    wait "$(cat "$work/$target.pid")"
    status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    if [ $status -ne 0 ]; then
        echo "FAIL fuzz_$target (exit $status):"
        grep -E 'property failed|ERROR|SUMMARY|runtime error' "$work/$target.log" | head -n 10
        for a in "$work/$target-"*; do [ -f "$a" ] && { echo "input:"; od -c "$a" | head -n 5; }; done
        fail=1
    else
        echo "ok   fuzz_$target: ${runs:-?} executions in ${seconds} s, no finding"
    fi
done
exit $fail
