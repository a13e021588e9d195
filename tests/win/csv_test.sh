#!/bin/sh
# The ledger conversion on Windows: the fixture ledgers byte for byte (the
# encodings, separators, header line and amounts as displayed among them), UTF-8
# file names, -o replacing an existing file with nothing left beside it,
# backslash paths, the input refused as -o under another case, -o NUL, and
# the other reserved device names refused.
set -u
. "$(dirname "$0")/../checks.sh"
tool=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fixture() { # name options...; $status when not 1
    name=$1
    shift
    "$tool" --csv "$@" -o "$work/$name.out" "$data/$name.csv" 2>/dev/null
    check "$name: status" "${status:-1}" $?
    check "$name: output as expected" same "$(cmp -s "$work/$name.out" "$data/$name.expected.csv" && echo same)"
}
fixture german --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag --from DEM --to EUR \
    --texts both
fixture quoted --decimal-symbol . --amount "price, net" --currency Currency --to EUR,ITL --texts both
fixture mixed --decimal-symbol . --amount amount --currency currency --to EUR,BEF,LUF --texts both
# The encodings by the same table as on Linux, one-character separators,
# the lines before a header, amounts as displayed, and threads.
fixture french --delimiter ';' --decimal-symbol , --thousands-separator "$(printf '\342\200\257')" \
    --amount Montant --currency Devise --to EUR,DEM
fixture windows-1252 --encoding windows-1252 --delimiter ';' --decimal-symbol , --thousands-separator . \
    --amount Betrag --currency Währung --to EUR
fixture windows-1251 --encoding windows-1251 --delimiter ';' --decimal-symbol , --thousands-separator ' ' \
    --amount Сума --from BGN --to EUR,DEM --texts both
fixture cp850 --encoding cp850 --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag \
    --currency Währung --to EUR
fixture windows-1253 --encoding windows-1253 --delimiter ';' --decimal-symbol , --thousands-separator . \
    --amount Ποσό --from GRD --to EUR
fixture utf16 --threads 4 --decimal-symbol . --amount Amount --currency Currency --to EUR
status=0 fixture bank --header-line 5 --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag \
    --from DEM --to EUR --texts both
fixture displayed --threads 3 --loose-amounts --delimiter ';' --decimal-symbol , --thousands-separator . \
    --amount Betrag --currency Währung --to EUR
# --propose quotes for cmd and PowerShell (a comma too), names in UTF-8 as typed.
check "--propose: double quotes" "ambimint-convert --csv --decimal-symbol . --amount \"Price, net\" --currency Currency --to EUR $data/quoted.csv" \
    "$("$tool" --csv --propose "$data/quoted.csv" | head -n 1 | tr -d '\r')"
check "--propose: a name in windows-1252" \
    "ambimint-convert --csv --encoding windows-1252 --delimiter \";\" --decimal-symbol \",\" --thousands-separator . --amount Betrag --currency \"Währung\" --to EUR $data/windows-1252.csv" \
    "$("$tool" --csv --propose "$data/windows-1252.csv" 2>/dev/null | head -n 1 | tr -d '\r')"
printf 'Nr;Say "x"\n1;2,00\n' > "$work/say.csv"
check "--propose: a quote in a name" '--amount "Say \"x\""' \
    "$("$tool" --csv --propose "$work/say.csv" 2>/dev/null | head -n 1 | grep -o -- '--amount "[^ ]* [^ ]*')"
rm -f "$work/say.csv"

cd "$work" || exit 1
rm -f ./*.out
mkdir sub
printf 'Date,Amount\r\n2001-01-02,100\r\n2001-01-03,"1,5"\r\n' > 'Grüße €.csv'
expected=$(printf 'Date,Amount,Amount_Euro,Amount_FRF,Amount_error\r\n2001-01-02,100,"51,13","335,39",\r\n2001-01-03,"1,5","0,77","5,03",\r\n')
echo old > 'Résultat €.csv'
"$tool" --csv --decimal-symbol , --amount Amount --from DEM --to EUR,FRF -o 'Résultat €.csv' 'Grüße €.csv'
check "UTF-8 names: status" 0 $?
check "CRLF records kept, fields added" "$expected" "$(cat 'Résultat €.csv')"
check "the existing file replaced, nothing left beside it" "Grüße €.csv Résultat €.csv sub" "$(ls -A | tr '\n' ' ' | sed 's/ $//')"

"$tool" --csv --decimal-symbol , --amount Amount --from DEM --to EUR -o 'SUB\out.csv' 'Grüße €.csv'
check "backslash path: status" 0 $?
check "backslash path: written in that folder" "out.csv" "$(ls -A sub)"

cp 'Grüße €.csv' ledger.csv
"$tool" --csv --amount Amount --from DEM --to EUR -o LEDGER.CSV ledger.csv 2>/dev/null
check "the input under another case is refused" 2 $?
check "the input is unchanged" same "$(cmp -s ledger.csv 'Grüße €.csv' && echo same)"
# The null device is written, not replaced by a file.
before=$(ls -A | wc -l)
"$tool" --csv --decimal-symbol , --amount Amount --from DEM --to EUR -o NUL ledger.csv
check "-o NUL: status" 0 $?
check "-o NUL: nothing made in the folder" "$before" "$(ls -A | wc -l)"
# The other names Windows keeps for devices, in any case and with any
# extension, are refused; a name ending in a folder separator as well.
for name in AUX aux.csv Com1 COM1.txt con prn.csv LPT9 'sub\nul.csv' new/ 'new\'; do
    "$tool" --csv --decimal-symbol , --amount Amount --from DEM --to EUR -o "$name" ledger.csv 2> err.txt
    check "-o $name: status" 3 $?
    case $name in
        */|*\\) reason="a name that ends in '$(printf '%s' "$name" | tail -c 1)' names a folder, not a file" ;;
        *) reason="Windows reserves that name for a device in every folder; choose another name" ;;
    esac
    check "-o $name: message" "ambimint-convert: cannot write '$name': $reason" "$(tr -d '\r' < err.txt)"
done
rm -f err.txt
check "reserved names: nothing made in the folder" "$before" "$(ls -A | wc -l)"
# Names that only start like one are files.
"$tool" --csv --decimal-symbol , --amount Amount --from DEM --to EUR -o auxiliary.csv ledger.csv
check "-o auxiliary.csv: status" 0 $?
check "-o auxiliary.csv: a file" yes "$([ -s auxiliary.csv ] && echo yes)"
exit $fail
