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

# Amounts that carry their own currency; --default-currency for those that
# carry none, and for an empty currency cell (a DATEV batch's WKZ).
loose="--loose-amounts --delimiter ; --decimal-symbol , --thousands-separator ."
none="The record names no currency; --default-currency CODE gives one."
ledger "own currency" 'Betrag\nDM 1.234,56\nFF 500,00\n1.234,56 öS\n100,00\n' \
    "Betrag;Betrag_Euro;Betrag_error\nDM 1.234,56;631,22;\nFF 500,00;76,22;\n1.234,56 öS;89,72;\n100,00;;\"$none\"" 1 \
    "$(failed "1 of 4 records" "4 (line 5)")" $loose --amount Betrag --to EUR
ledger "own currency, a default" 'Betrag\nFF 500,00\n100,00\n' \
    "Betrag;Betrag_Euro;Betrag_error\nFF 500,00;76,22;\n100,00;51,13;" 0 "" $loose --amount Betrag --to EUR --default-currency DEM
ledger "empty currency cell, a default" 'Umsatz;WKZ\n100,00;\n100,00; DEM \n100,00;FRF\n' \
    "Umsatz;WKZ;Umsatz_Euro;Umsatz_error\n100,00;;51,13;\n100,00; DEM ;51,13;\n100,00;FRF;15,24;" 0 "" \
    --delimiter ';' --decimal-symbol , --amount Umsatz --currency WKZ --default-currency DEM --to EUR
ledger "empty currency cell, no default" 'Umsatz;WKZ\n100,00;\n' "Umsatz;WKZ;Umsatz_Euro;Umsatz_error\n100,00;;;\"$none\"" 1 \
    "$(failed "1 of 1 record" "1 (line 2)")" --delimiter ';' --decimal-symbol , --amount Umsatz --currency WKZ --to EUR
ledger "a contradicting default is no default" 'a;c\nFF 1;DEM\n' \
    "a;c;a_Euro;a_error\nFF 1;DEM;;The amount's currency (FRF) is not the record's (DEM)." 1 \
    "$(failed "1 of 1 record" "1 (line 2)")" $loose --amount a --currency c --default-currency FRF --to EUR
ledger "a euro amount in another currency's record" 'a;c\n€ 1;DEM\n1 EUR;FRF\n€ 1;EUR\n' \
    "a;c;a_Euro;a_error\n€ 1;DEM;;The amount's currency (Euro) is not the record's (DEM).\n1 EUR;FRF;;The amount's currency (Euro) is not the record's (FRF).\n€ 1;EUR;1,00;" 1 \
    "$(failed "2 of 3 records" "1 (line 2), 2 (line 3)")" $loose --amount a --currency c --to EUR
usage() { # name message options...
    name=$1 message=$2
    shift 2
    ledger "$name" 'a\n1\n' "" 2 "$(printf 'ambimint-convert: %s\nTry '"'"'ambimint-convert --help'"'"'.' "$message")" "$@"
}
usage "default with --from" "--default-currency does not apply with --from, which gives every record's currency" \
    --amount a --from DEM --default-currency FRF --to EUR
usage "unknown default" "--default-currency: unknown currency 'XEU'" --amount a --currency 2 --default-currency XEU --to EUR
usage "no source without --loose-amounts" "--csv needs exactly one of --currency COLUMN and --from CURRENCY" \
    --amount a --default-currency DEM --to EUR

# Displayed amounts: Excel's text forms, the accounting zero, symbols in
# any case, a typographic apostrophe where "'" groups, U+202F around.
ledger "Excel's text forms" "a;b\n'1234,56;1\n\"=\"\"1.234,56\"\"\";2\n=\"1.234,56\";3\n-;4\n- DM;5\n" \
    "a;b;a_Euro;a_error\n'1234,56;1;631,22;\n\"=\"\"1.234,56\"\"\";2;631,22;\n=\"1.234,56\";3;631,22;\n-;4;0,00;\n- DM;5;0,00;" 0 "" \
    $loose --amount a --from DEM --to EUR
ledger "symbols" 'a\nÖS 13,76\n13,76 S\n166 PTAS\nEsc. 200\n200 Esc.\nƒ 2,20\nFB 40\nL. 1936\nF 6,56\nFmk 5,95\n' \
    "a;a_Euro;a_error\nÖS 13,76;1,00;\n13,76 S;1,00;\n166 PTAS;1,00;\nEsc. 200;1,00;\n200 Esc.;1,00;\nƒ 2,20;1,00;\nFB 40;0,99;\nL. 1936;1,00;\nF 6,56;1,00;\nFmk 5,95;1,00;" 0 "" \
    $loose --amount a --to EUR
ledger "a typographic apostrophe where ' groups" 'a\n1’234.50\n€ 1’000’000\n' \
    "a,a_DEM,a_error\n1’234.50,2414.47,\n€ 1’000’000,1955830.00," 0 "" \
    --loose-amounts --decimal-symbol . --thousands-separator "'" --amount a --from EUR --to DEM
nnbsp=$(printf '\342\200\257')
ledger "U+202F around an amount" "a\n${nnbsp}100${nnbsp}DM${nnbsp}\n" "a,a_Euro,a_error\n${nnbsp}100${nnbsp}DM${nnbsp},51.13," 0 "" \
    --loose-amounts --decimal-symbol . --amount a --to EUR

# Bad text stops the run after the last whole record, on any thread count:
# the record it cuts short (here one of two lines, after a megabyte of
# records) is not written at all.
awk 'BEGIN { print "id,amount,note"; for (i = 0; i < 30000; i++) printf "%d,%d.5,\"a\nb %d\"\n", i, i, i }' > "$work/whole.csv"
printf '9,9,"two\nlines \300"\n1,2,x\n' | cat "$work/whole.csv" - > "$work/bad.csv"
"$tool" --csv --decimal-symbol . --amount amount --from DEM --to EUR "$work/whole.csv" > "$work/whole.out"
for threads in 1 2 8; do
    "$tool" --csv --threads $threads --decimal-symbol . --amount amount --from DEM --to EUR "$work/bad.csv" > "$work/bad.out" 2> "$work/err"
    check "bad text on $threads threads: status" 4 $?
    check "bad text on $threads threads: the whole records" same "$(cmp -s "$work/whole.out" "$work/bad.out" && echo same)"
    check "bad text on $threads threads: the lines named" \
        "ambimint-convert: cannot read '$work/bad.csv': line 60003 is not valid UTF-8; --encoding names the file's encoding; the output ends before line 60002" \
        "$(cat "$work/err")"
done

# Excel's first line "sep=X": the delimiter when --delimiter is not given,
# kept as it came, and never the header.
ledger "sep=;" 'sep=;\r\nDatum;Betrag\r\n1.1.;1,5\r\n' 'sep=;\r\nDatum;Betrag;Betrag_Euro;Betrag_error\r\n1.1.;1,5;0,77;\r' 0 "" \
    --decimal-symbol , --amount Betrag --from DEM --to EUR
ledger "sep= after a byte-order mark, no header" '\357\273\277sep=\t\n1\t2\n' '\357\273\277sep=\t\n1\t2\t1.02\t' 0 "" \
    --no-header --decimal-symbol . --amount 2 --from DEM --to EUR
ledger "sep= and --header-line" 'sep=|\nnote\na|b\n1|2\n' 'sep=|\nnote\na|b|b_Euro|b_error\n1|2|1.02|' 0 "" \
    --header-line 3 --decimal-symbol . --amount b --from DEM --to EUR
ledger "sep= with --delimiter given" 'sep=|\na;b\n1;2\n' 'sep=|\na;b;b_Euro;b_error\n1;2;1.02;' 0 "" \
    --delimiter ';' --decimal-symbol . --amount b --from DEM --to EUR
ledger "no sep= line" 'sep=ab\n1\n' 'sep=ab,sep=ab_Euro,sep=ab_error\n1,0.51,' 0 "" --decimal-symbol . --amount 1 --from DEM --to EUR
check "sep= in UTF-16" "$(printf 'sep=;\r\na;b;b_Euro;b_error\r\n1;2;1.02;\r')" \
    "$(printf 'sep=;\r\na;b\r\n1;2\r\n' | iconv -f utf-8 -t utf-16 |
       "$tool" --csv --decimal-symbol . --amount b --from DEM --to EUR | iconv -f utf-16 -t utf-8)"
awk 'BEGIN { print "sep=;"; print "n;a"; for (i = 0; i < 60000; i++) printf "%d;%d,5\n", i, i }' > "$work/sep.csv"
for threads in 1 8; do
    "$tool" --csv --threads $threads --decimal-symbol , --amount a --from DEM --to EUR "$work/sep.csv" > "$work/sep.$threads"
done
check "sep= on 8 threads: what 1 writes" same "$(cmp -s "$work/sep.1" "$work/sep.8" && echo same)"
check "sep= on 8 threads: converted" "59999;59999,5;30677,26;" "$(tail -n 1 "$work/sep.8")"

# Messages that name the likely cause; nothing is written.
ledger "one field, another delimiter" 'Datum;Betrag\n1.1.;1,5\n' "" 2 \
    "$(printf "ambimint-convert: --amount: the header has no column 'Betrag'; the header is one field; the file looks ';'-separated: try --delimiter ';'\nTry 'ambimint-convert --help'.")" \
    --amount Betrag --from DEM --to EUR
for column in Betrag 2; do
    printf 'Konto 123\nBetrag,x\n' | "$tool" --csv --header-line 5 --amount $column --from DEM --to EUR > "$work/out" 2> "$work/err"
    check "--header-line past the end, column $column: status" 2 $?
    check "--header-line past the end, column $column: message" "ambimint-convert: --header-line 5: the input has 2 lines" \
        "$(head -n 1 "$work/err")"
    check "--header-line past the end, column $column: nothing written" 0 "$(wc -c < "$work/out")"
done
printf 'Konto 123\n' | "$tool" --csv --header-line 2 --no-header --amount 1 --from DEM --to EUR > /dev/null 2> "$work/err"
check "--header-line past the end, no header" "ambimint-convert: --header-line 2: the input has 1 line" "$(head -n 1 "$work/err")"
printf 'a,Betrag,Betrag\n1,2,3\n' | "$tool" --csv --amount Betrag --from DEM --to EUR > "$work/out" 2> "$work/err"
check "a name the header holds twice: status" 2 $?
check "a name the header holds twice: message" \
    "ambimint-convert: --amount: the header has more than one column 'Betrag' (2 and 3); name it by its number, such as --amount 2" \
    "$(head -n 1 "$work/err")"

exit $fail
