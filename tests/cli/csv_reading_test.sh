#!/bin/sh
# How --csv reads what people bring: numbers that could be read two ways,
# amounts that name their currency, Excel's marks, and the messages that
# point at the likely cause.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../checks.sh"
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name input expected-output status expected-stderr options...; input and
# output are printf formats.
ledger() {
    name=$1 input=$2 output=$3 status=$4 err=$5
    shift 5
    printf "$input" | "$tool" --csv "$@" > "$work/out" 2> "$work/err"
    check "$name: status" "$status" $?
    check "$name: output" "$(printf "$output")" "$(cat "$work/out")"
    check "$name: message" "$err" "$(cat "$work/err")"
}
failed() { echo "ambimint-convert: $1 failed: $2"; }

# A grouped number with an exponent has two readings: refused on every route.
german="--delimiter ; --decimal-symbol , --thousands-separator . --amount a --from DEM --to EUR"
for route in "" "--loose-amounts" "--legal" "--loose-amounts --legal"; do
    for amount in 1.234E+06 1.23E+06 1.234,5e2; do
        ledger "exponent $amount ${route:-plain}" "a\n$amount\n" "a;a_Euro;a_error\n$amount;;Not a valid value." 1 \
            "$(failed "1 of 1 record" "1 (line 2)")" $german $route
    done
done
ledger "exponent without grouping" "a\n1234E+06\n1,5E3\n" "a;a_Euro;a_error\n1234E+06;630934181,40;\n1,5E3;766,94;" 0 "" $german

# Amounts in a currency without decimals that look like grouped thousands
# still convert, with a warning that names the options reading them so.
lire() { printf 'ambimint-convert: %s in a currency without decimals %s like grouped thousands (such as 1%s500); --decimal-symbol %s --thousands-separator %s reads them so' "$@"; }
ledger "lire: grouped-looking" "a,c\n1.500,ITL\n-12.000,esp\n1.50,ITL\n1500.000,ITL\n1.500,DEM\n" \
    "a,c,a_Euro,a_error\n1.500,ITL,0.00,\n-12.000,esp,-0.07,\n1.50,ITL,0.00,\n1500.000,ITL,0.77,\n1.500,DEM,0.77," 0 \
    "$(lire "2 records" look . , .)" --decimal-symbol . --amount a --currency c --to EUR
ledger "lire: one with a comma" "a;c\n1,500;LUF\n" "a;c;a_Euro;a_error\n1,500;LUF;0,04;" 0 "$(lire "1 record" looks , . ,)" \
    --delimiter ';' --decimal-symbol , --amount a --currency c --to EUR
ledger "lire: a separator given" "a\n1.500\n" "a,a_Euro,a_error\n1.500,0.00," 0 "" \
    --decimal-symbol . --thousands-separator "'" --amount a --from ITL --to EUR

exit $fail
