#!/bin/sh
# ambimint-convert --csv --propose: the command line proposed for a ledger,
# what it leaves to the user, and that the line it prints runs as printed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../checks.sh"
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$here/../data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# propose FILE STATUS STDERR OPTIONS-PROPOSED [GIVEN...]: the first line is
# the command line, the status and standard error as expected; the line run
# as printed converts (status 0 or 1, never a usage error).
propose() {
    file=$1 status=$2 err=$3 proposed=$4
    shift 4
    "$tool" --csv --propose "$@" "$file" > "$work/out" 2> "$work/err"
    check "$file: status" "$status" $?
    check "$file: the command line" "ambimint-convert --csv $proposed $file" "$(head -n 1 "$work/out")"
    check "$file: what is left to choose" "$err" "$(cat "$work/err")"
    if [ "$status" = 0 ]; then
        line=$(head -n 1 "$work/out")
        eval "\"\$tool\"${line#ambimint-convert}" > "$work/converted" 2> "$work/converted.err"
        ran=$?
        check "$file: the proposed line converts" yes "$([ $ran -le 1 ] && echo yes || cat "$work/converted.err")"
    fi
}
nnbsp=$(printf '\342\200\257')
propose "$data/csv/quoted.csv" 0 "" "--decimal-symbol . --amount 'Price, net' --currency Currency --to EUR"
propose "$data/csv/french.csv" 0 "" \
    "--delimiter ';' --decimal-symbol , --thousands-separator '$nnbsp' --amount Montant --currency Devise --to EUR"
propose "$data/csv/windows-1252.csv" 0 "ambimint-convert: line 1 is not UTF-8; windows-1252 proposed" \
    "--encoding windows-1252 --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag --currency 'Währung' --to EUR"
propose "$data/csv/utf16.csv" 0 "" "--decimal-symbol . --amount Amount --currency Currency --to EUR"
propose "$data/proposal/utf16le-unmarked.csv" 0 "" \
    "--encoding utf-16le --decimal-symbol . --amount Amount --currency Currency --to EUR"
propose "$data/proposal/quoted-grouping.csv" 0 "" \
    "--decimal-symbol . --thousands-separator , --amount Amount --currency Currency --to EUR"
propose "$data/proposal/displayed-marks.csv" 0 "" \
    "--delimiter ';' --decimal-symbol , --thousands-separator . --loose-amounts --amount Betrag --from DEM --to EUR"
check "displayed amounts: the first records in the chosen columns" "
line  Betrag
   2  DM 1.234,56
   3  (99,90)
   4  12,00-
   5  DM 3,10" "$(tail -n +2 "$work/out")"
check "displayed amounts: converted as proposed" "631,22;-51,08;-6,14;1,59;" \
    "$(tail -n +2 "$work/converted" | cut -d ';' -f 4 | tr '\n' ';')"
no_currency="ambimint-convert: neither a column nor the amounts name their currency; choose --from CURRENCY or --currency COLUMN"
propose "$data/proposal/padded-preamble.csv" 1 "$no_currency" \
    "--delimiter ';' --header-line 5 --decimal-symbol , --thousands-separator . --amount Betrag --to EUR"
propose "$data/csv/bank.csv" 1 "$no_currency" \
    "--delimiter ';' --header-line 5 --decimal-symbol , --thousands-separator . --amount Betrag --to EUR"
propose "$data/proposal/latin9-euro.csv" 1 "ambimint-convert: line 1 is not UTF-8; iso-8859-15 proposed
ambimint-convert: the amounts are in euros; choose --to CURRENCY[,CURRENCY...]" \
    "--encoding iso-8859-15 --delimiter ';' --decimal-symbol , --thousands-separator ' ' --loose-amounts --amount Montant --from Euro"
# Given options are kept, and the proposal follows them.
propose "$data/proposal/latin9-euro.csv" 0 "ambimint-convert: line 1 is not UTF-8; iso-8859-15 proposed" \
    "--encoding iso-8859-15 --delimiter ';' --decimal-symbol , --thousands-separator ' ' --loose-amounts --amount Montant --from Euro --to FRF,DEM" \
    --to FRF,DEM
propose "$data/csv/bank.csv" 1 "$no_currency" \
    "--encoding windows-1252 --delimiter ';' --header-line 5 --decimal-symbol , --thousands-separator . --amount Betrag --to EUR" \
    --encoding windows-1252 --delimiter ';' --header-line 5

# Shapes the proposal must name by number, or leave to the user.
printf '12.50,DEM\n3.20,FRF\n' > "$work/bare.csv"
propose "$work/bare.csv" 0 "" "--no-header --decimal-symbol . --amount 1 --currency 2 --to EUR"
printf 'Betrag;Betrag;W\n1,00;2,00;DEM\n' > "$work/twice.csv"
propose "$work/twice.csv" 0 "" "--delimiter ';' --decimal-symbol , --amount 2 --currency W --to EUR"
# A name with a terminal's escape sequence is named by number, and shown
# without it.
printf 'Nr;Be\033[2Jtrag;W\n1;2,00;DEM\n' > "$work/escape.csv"
propose "$work/escape.csv" 0 "" "--delimiter ';' --decimal-symbol , --amount 2 --currency W --to EUR"
check "escape sequences: not shown" "$(printf 'line  Be\357\277\275[2Jtrag  W')" "$(sed -n 3p "$work/out")"
printf 'Nr;Betrag\n1;DM 5,00\n2;FF 3,00\n' > "$work/two-symbols.csv"
propose "$work/two-symbols.csv" 1 \
    "ambimint-convert: the amounts name DEM, FRF and no column names a record's currency; choose --from CURRENCY or --currency COLUMN" \
    "--delimiter ';' --decimal-symbol , --loose-amounts --amount Betrag --to EUR"
printf 'Name;Text\nA;Miete\n' > "$work/no-amounts.csv"
propose "$work/no-amounts.csv" 1 "ambimint-convert: no column holds amounts; choose one with --amount COLUMN
$no_currency" "--delimiter ';' --decimal-symbol , --to EUR"

# The encoding from every byte: UTF-8 for 70 KiB, then windows-1252.
: > "$work/late.csv"
echo 'Datum;Text;Betrag;W' > "$work/late.csv"
i=0
while [ $i -lt 2700 ]; do echo "02.01.2001;Miete;-1250,00;DEM"; i=$((i + 1)); done >> "$work/late.csv"
printf '03.01.2001;Br\366tchen;3,20;DEM\n' >> "$work/late.csv"
propose "$work/late.csv" 0 "ambimint-convert: line 2702 is not UTF-8; windows-1252 proposed" \
    "--encoding windows-1252 --delimiter ';' --decimal-symbol , --amount Betrag --currency W --to EUR"

# Words the shell would split or expand are quoted; a FILE like an option
# comes after "--".
printf "Kunde's Betrag;\$W\n1,00;DEM\n" > "$work/-Kunde's ledger.csv"
(cd "$work" && "$tool" --csv --propose -- "-Kunde's ledger.csv" > quoted.out)
check "quoted words" "ambimint-convert --csv --delimiter ';' --decimal-symbol , --amount 'Kunde'\\''s Betrag' --currency '\$W' --to EUR -- '-Kunde'\\''s ledger.csv'" \
    "$(head -n 1 "$work/quoted.out")"
line=$(head -n 1 "$work/quoted.out")
check "quoted words: the line runs" "Kunde's Betrag;\$W;Kunde's Betrag_Euro;Kunde's Betrag_error
1,00;DEM;0,51;" "$(cd "$work" && eval "\"\$tool\"${line#ambimint-convert}")"

"$tool" --csv --propose --amount Betrag "$data/csv/german.csv" > /dev/null 2> "$work/err"
check "an option the proposal makes: usage" "2 ambimint-convert: --propose takes FILE and, kept as given, --encoding, --delimiter, --header-line and --to, not --amount" \
    "$? $(head -n 1 "$work/err")"
"$tool" --csv --propose "$work/missing.csv" > /dev/null 2> "$work/err"
check "a missing file" "4 ambimint-convert: cannot read '$work/missing.csv': No such file or directory" "$? $(cat "$work/err")"
check "standard input" "ambimint-convert --csv --delimiter ';' --decimal-symbol , --loose-amounts --amount b --from DEM --to EUR" \
    "$(printf 'a;b\n1;DM 5\n' | "$tool" --csv --propose 2>/dev/null | head -n 1)"

exit $fail
