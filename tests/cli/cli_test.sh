#!/bin/sh
# The batch tool's command line, exit codes and streams, end to end.
set -u
. "$(dirname "$0")/../checks.sh"
tool=$1

"$tool" --help >/dev/null; check "help exits 0" 0 $?
"$tool" --help >/dev/full 2>/dev/null; check "help that cannot be written exits 3" 3 $?
"$tool" >/dev/null 2>&1; check "no arguments is a usage error" 2 $?
"$tool" --decimal-symbol ab 1 Euro >/dev/null 2>&1; check "two-character symbol" 2 $?
"$tool" --frobnicate >/dev/null 2>&1; check "unknown option" 2 $?
"$tool" 1 XYZ >/dev/null 2>&1; check "unknown currency" 2 $?

out=$("$tool" --decimal-symbol . 100 DEM); check "table exits 0" 0 $?
check "table Euro row" "Euro      51.1291881196218  51.13" "$(echo "$out" | sed -n 2p)"
check "table PTE row" "PTE       10250.481892598   10250" "$(echo "$out" | sed -n 13p)"
check "negative amount is not an option" 0 "$("$tool" --decimal-symbol . -5 FRF >/dev/null; echo $?)"
"$tool" --decimal-symbol . 1,5 Euro >/dev/null 2>&1; check "invalid amount exits 1" 1 $?
"$tool" --decimal-symbol . 1e4931 Euro >/dev/null 2>&1; check "overflow exits 1" 1 $?

# The exact route, the later currencies, --to and --rates.
out=$("$tool" --decimal-symbol . --triangulate 3 --to FRF,eur 100 DEM); check "triangulated table exits 0" 0 $?
check "triangulated FRF row" "FRF       335.38425453      335.38" "$(echo "$out" | sed -n 2p)"
check "exact Euro row" "Euro      51.1291881196218  51.13" "$(echo "$out" | sed -n 3p)"
check "round-up implies legal" "Euro      1022.58376239244  1022.59" \
    "$("$tool" --decimal-symbol . --round-up --to EUR 2000 BGN | sed -n 2p)"
check "legal table has twelve rows" 13 "$("$tool" --decimal-symbol . --legal 1 HRK | wc -l)"
check "binary later currency" "Euro      1022.58376239244  1022.58" \
    "$("$tool" --decimal-symbol . --to Euro 2000 bgn | sed -n 2p)"
"$tool" --triangulate 2 1 DEM >/dev/null 2>&1; check "triangulate below 3" 2 $?
"$tool" --triangulate x 1 DEM >/dev/null 2>&1; check "triangulate not a number" 2 $?
"$tool" --to DEM,XYZ 1 DEM >/dev/null 2>&1; check "unknown --to currency" 2 $?
# One reader of currency lists for every mode: blanks around a code are ignored.
check "blanks around --to codes" "$("$tool" --decimal-symbol . --to FRF,eur 100 DEM)" \
    "$("$tool" --decimal-symbol . --to ' FRF , eur' 100 DEM)"
"$tool" --to DEM --batch </dev/null >/dev/null 2>&1; check "--to with --batch" 2 $?
"$tool" --decimal-symbol . --legal --to ATS 1e4931 Euro >/dev/null 2>&1; check "legal overflow exits 1" 1 $?
out=$("$tool" --decimal-symbol , --rates); check "rates exit 0" 0 $?
check "rates lines" 23 "$(echo "$out" | wc -l)"
check "rates BGN" "$(printf 'BGN\tBulgarian lev\t1,95583\t2026-01-01\t(EU) 2025/1409\t2\t3FFF FA58A32F44912989\t3FFE 82E4065472B517B1')" \
    "$(echo "$out" | grep '^BGN')"
check "legal batch" "$(printf '335.38425453\t335.38')" \
    "$(printf 'DEM\t100\n' | "$tool" --decimal-symbol . --batch --triangulate 3 | cut -f13,14)"

out=$(printf 'Euro\t1\nbad\n' | "$tool" --decimal-symbol . --batch 2>/tmp/ambimint-cli-err.$$); status=$?
check "batch with a failure exits 1" 1 $status
check "batch failure summary" "ambimint-convert: 1 of 2 lines failed: 2" "$(cat /tmp/ambimint-cli-err.$$)"
rm -f /tmp/ambimint-cli-err.$$
check "batch line count" 2 "$(printf '%s\n' "$out" | wc -l)"
check "locale symbol" "1,5" "$(printf 'Euro\t1,5\n' | LC_ALL=C "$tool" --decimal-symbol , --batch | cut -f1)"

# Input that cannot be read is not an empty ledger.
err=$("$tool" --decimal-symbol . --batch < / 2>&1 >/dev/null); status=$?
check "directory as input exits 4" 4 $status
# The C library's own texts; Windows words them differently.
[ -n "${AMBIMINT_ON_WINE:-}" ] || check "directory as input is named" "ambimint-convert: cannot read the input: Is a directory" "$err"
err=$("$tool" --decimal-symbol . --batch <&- 2>&1 >/dev/null); status=$?
check "closed input exits 4" 4 $status
[ -n "${AMBIMINT_ON_WINE:-}" ] || check "closed input is named" "ambimint-convert: cannot read the input: Bad file descriptor" "$err"
# --threads is a plain decimal count in both modes that take it: no sign, no blanks.
for n in 0 -1 x 257 '' ' 4' '4 ' 99999999999; do
    "$tool" --batch --threads "$n" </dev/null >/dev/null 2>&1; check "--threads '$n' is a usage error" 2 $?
    printf 'a\n1\n' | "$tool" --csv --amount a --from DEM --to EUR --threads "$n" >/dev/null 2>&1
    check "--csv --threads '$n' is a usage error" 2 $?
done
"$tool" --batch --threads </dev/null >/dev/null 2>&1; check "--threads without a number" 2 $?

# Writing into a closed pipe ends with a status, not a signal.
yes "$(printf 'DEM\t100')" | head -n 200000 | "$tool" --decimal-symbol . --batch 2>/dev/null | head -n 1 >/dev/null
status=$(yes "$(printf 'DEM\t100')" | head -n 200000 | { "$tool" --decimal-symbol . --batch 2>/dev/null; echo $? >/tmp/ambimint-cli-st.$$; } | head -n 1 >/dev/null; cat /tmp/ambimint-cli-st.$$)
rm -f /tmp/ambimint-cli-st.$$
check "closed output pipe exits 3" 3 "$status"

# One parser for every mode: a value is the value of its option, whatever it
# looks like; an option of another mode is named.
usage() { # probe expected-message args...
    probe=$1 message=$2
    shift 2
    out=$("$tool" "$@" 2>/tmp/ambimint-cli-err.$$ </dev/null); status=$?
    check "usage, $probe: status" 2 $status
    check "usage, $probe: message" "ambimint-convert: $message" "$(head -n 1 /tmp/ambimint-cli-err.$$)"
    check "usage, $probe: says where to look" "Try 'ambimint-convert --help'." "$(sed -n 2p /tmp/ambimint-cli-err.$$)"
    check "usage, $probe: no output" "" "$out"
}
usage "value that looks like an option" "unknown currency '--rates' in --to" --to --rates 1 DEM
usage "flag with a value" "--legal takes no value" --legal=yes 1 DEM
usage "empty inline value" "--decimal-symbol needs a character" --decimal-symbol= 1 DEM
usage "option of another mode" "--threads does not apply to --rates" --rates --threads 2
usage "ledger option without --csv" "--amount does not apply to a single conversion" --amount 1 1 DEM
usage "table option in --batch" "--batch writes the 24 texts and takes no --to" --batch --to DEM
usage "short unknown option" "unknown option '-x'" -x 1 DEM
usage "empty code in --to" "unknown currency '' in --to" --to DEM,,FRF 1 DEM
usage "-,5 with a point" "unknown option '-,5'" --decimal-symbol . -,5 DEM
usage "-o before amounts" "--output does not apply to a single conversion" --decimal-symbol . -o -.5 1 DEM
usage "digit as decimal symbol" "--decimal-symbol cannot be a digit: amounts could not be read or written with it" --decimal-symbol 0 105 DEM
check "inline value" "Euro      0,766937821794328  0,77" "$("$tool" --decimal-symbol=, 1,5 DEM | sed -n 2p)"
# Whatever the amount reader takes is an amount, never an option, as in a
# batch line; the options' own spellings stay options.
while read -r symbol amount row; do
    check "amount $amount with '$symbol'" "$row" "$("$tool" --decimal-symbol "$symbol" "$amount" DEM 2>&1 | sed -n 2p)"
done <<'EOF'
. -.5 Euro      -0.255645940598109  -0.26
, -,5 Euro      -0,255645940598109  -0,26
. -0.5 Euro      -0.255645940598109  -0.26
. .5 Euro      0.255645940598109  0.26
. -.5e-3 Euro      -0.000255645940598109  0.00
EOF
check "amount after a value" "Euro      -0.255645940598109  -0.26" "$("$tool" --to EUR -.5 --decimal-symbol=. DEM 2>&1 | sed -n 2p)"
check "-h before an amount" "Usage: ambimint-convert [OPTIONS] AMOUNT CURRENCY" "$("$tool" --decimal-symbol . -h -.5 DEM | head -n 1)"
check "after --, a negative amount" "Euro      -0.766937821794328  -0.77" "$("$tool" --decimal-symbol . -- -1.5 DEM | sed -n 2p)"
check "--legal in --batch" "$(printf 'DEM\t100\n' | "$tool" --decimal-symbol . --legal --batch | cut -f1,2)" \
    "$(printf 'DEM\t100\n' | "$tool" --batch --legal --decimal-symbol=. | cut -f1,2)"
rm -f /tmp/ambimint-cli-err.$$

# A decimal symbol that would make amounts unreadable is refused in every mode.
tab=$(printf '\t')
for symbol in 0 9 + - e E ' ' "$tab" '"'; do
    "$tool" --decimal-symbol "$symbol" 105 DEM >/dev/null 2>&1; check "table, symbol [$symbol]" 2 $?
    printf 'DEM\t100\n' | "$tool" --decimal-symbol "$symbol" --batch >/dev/null 2>&1; check "batch, symbol [$symbol]" 2 $?
    "$tool" --decimal-symbol "$symbol" --rates >/dev/null 2>&1; check "rates, symbol [$symbol]" 2 $?
    printf 'a\n1\n' | "$tool" --csv --decimal-symbol "$symbol" --amount a --from DEM --to EUR >/dev/null 2>&1
    check "csv, symbol [$symbol]" 2 $?
done

# Every mode says so when its output cannot be written.
for mode in "100 DEM" --rates --batch "--csv --amount a --from DEM --to EUR"; do
    for target in full closed; do
        if [ $target = full ]; then
            printf 'a\n1\n' | "$tool" --decimal-symbol . $mode >/dev/full 2>/tmp/ambimint-cli-err.$$
        else
            printf 'a\n1\n' | "$tool" --decimal-symbol . $mode >&- 2>/tmp/ambimint-cli-err.$$
        fi
        check "$mode, $target output: status" 3 $?
        check "$mode, $target output: named" "ambimint-convert: cannot write the output:" \
            "$(cut -d' ' -f1-5 /tmp/ambimint-cli-err.$$)"
    done
done
rm -f /tmp/ambimint-cli-err.$$

exit $fail
