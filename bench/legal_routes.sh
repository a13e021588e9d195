#!/bin/sh
# The exact routes beside each other and beside the plain one, on one core,
# for three classes of amounts (typical, 30 to 45 digits, near 10^4932), in
# the batch and CSV modes. Every round runs each route once in turn; the
# figures are the medians, so all ratios come from the same run.
# Usage: sh bench/legal_routes.sh build/cli/ambimint-convert [rounds]
set -eu
tool=$1 rounds=${2:-5}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM

# class lines -> CURRENCY<TAB>AMOUNT lines, the same ones on every run
generate() {
    awk -v class="$1" -v n="$2" 'BEGIN {
        srand(7)
        split("DEM FRF ITL ESP BEF ATS NLG PTE FIM IEP LUF EUR BGN HRK GRD", codes, " ")
        for (i = 0; i < n; i++) {
            code = codes[int(rand() * 15) + 1]
            if (class == "typical") {
                amount = sprintf("%d.%02d", int(rand() * 100000), int(rand() * 100))
            } else if (class == "long") {
                len = 30 + int(rand() * 16); s = int(rand() * 9) + 1
                for (j = 1; j < len; j++) s = s int(rand() * 10)
                p = 1 + int(rand() * (len - 1)); amount = substr(s, 1, p) "." substr(s, p + 1)
            } else {
                amount = sprintf("%d.%06de%d", 1 + int(rand() * 9), int(rand() * 1000000), 4899 + int(rand() * 33))
            }
            print code "\t" amount
        }
    }'
}

now() { date +%s%N; }
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ratio() { echo "scale=3; $1 / $2" | bc; }

# mode class route -> milliseconds; a route that fails stops the benchmark
run() {
    case $3 in
        plain) options= ;;
        legal) options=--legal ;;
        tri3) options='--triangulate 3' ;;
        up) options=--round-up ;;
    esac
    start=$(now)
    if [ "$1" = batch ]; then
        # shellcheck disable=SC2086
        "$tool" --decimal-symbol . --batch --threads 1 $options < "$dir/$2.tsv" > /dev/null 2>&1 || [ $? -eq 1 ]
    else
        # shellcheck disable=SC2086
        "$tool" --csv --decimal-symbol . --amount amount --currency currency --to EUR,DEM,FRF,ITL,NLG,BGN \
            --threads 1 $options "$dir/$2.csv" > /dev/null 2>&1 || [ $? -eq 1 ]
    fi
    echo $(( ($(now) - start) / 1000000 ))
}

for spec in typical:200000 long:50000 large:33180; do
    class=${spec%%:*}
    generate "$class" "${spec#*:}" > "$dir/$class.tsv"
    { echo "currency,amount"; tr '\t' ',' < "$dir/$class.tsv"; } > "$dir/$class.csv"
done

echo "rounds: $rounds (medians, one thread); load: $(uptime | sed 's/.*load average: //')"
printf '%-6s %-8s %8s %8s %8s %8s %10s %10s %12s\n' mode class plain legal tri3 up tri3/legal up/legal plain/legal
for mode in batch csv; do
    for class in typical long large; do
        for route in plain legal tri3 up; do : > "$dir/$route.ms"; done
        i=0
        while [ $i -lt "$rounds" ]; do
            for route in plain legal tri3 up; do run $mode $class $route >> "$dir/$route.ms"; done
            i=$((i + 1))
        done
        p=$(median < "$dir/plain.ms") l=$(median < "$dir/legal.ms")
        t=$(median < "$dir/tri3.ms") u=$(median < "$dir/up.ms")
        printf '%-6s %-8s %6s ms %5s ms %5s ms %5s ms %10s %10s %12s\n' $mode $class "$p" "$l" "$t" "$u" \
            "$(ratio "$t" "$l")" "$(ratio "$u" "$l")" "$(ratio "$p" "$l")"
    done
done
echo "load after: $(uptime | sed 's/.*load average: //')"
