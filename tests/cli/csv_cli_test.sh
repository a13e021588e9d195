#!/bin/sh
# The --csv ledger conversion end to end: the fixture ledgers byte for byte
# and round trip, -o replacing its file whole or not at all, exit statuses.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../checks.sh"
tool=$1
data=$here/../data/csv
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
umask 022

fixture() { # name delimiter added-fields status stderr options...; $encoding and $header_line for the round trip
    name=$1 delimiter=$2 added=$3 status=$4 err=$5
    shift 5
    "$tool" --csv "$@" "$data/$name.csv" > "$work/$name.out" 2> "$work/$name.err"
    check "$name: status" "$status" $?
    check "$name: output as expected" same "$(cmp -s "$work/$name.out" "$data/$name.expected.csv" && echo same || cmp "$work/$name.out" "$data/$name.expected.csv")"
    check "$name: failures named" "$err" "$(cat "$work/$name.err")"
    /usr/bin/python3 "$here/csv_roundtrip.py" "$data/$name.csv" "$work/$name.out" "$delimiter" "$added" \
        "${encoding:-utf-8}" "${header_line:-1}" || fail=1
}
german="--delimiter ; --decimal-symbol , --thousands-separator . --amount Betrag --from DEM --to EUR --texts both"
fixture german ';' 3 1 "ambimint-convert: 1 of 7 records failed: 5 (line 6)" $german
grouped() { printf 'ambimint-convert: %s in a currency without decimals %s like grouped thousands (such as 1.500); --decimal-symbol , --thousands-separator . reads them so\n' "$@"; }
fixture quoted , 5 1 "$(grouped "1 record" looks)
ambimint-convert: 2 of 7 records failed: 5 (line 7), 6 (line 8)" \
    --decimal-symbol . --amount "price, net" --currency Currency --to EUR,ITL --texts both
fixture mixed , 7 1 \
    "$(grouped "2 records" look)
ambimint-convert: 6 of 21 records failed: 15 (line 16), 16 (line 17), 17 (line 18), 18 (line 19), 20 (line 21), 21 (line 22)" \
    --decimal-symbol . --amount amount --currency currency --to EUR,BEF,LUF --texts both

# Ledgers as they come: French grouping (U+202F, U+00A0), Windows-1252,
# -1251, -1253 and CP850 with columns named in them, UTF-16 found by its mark, a bank statement's account
# lines before the header, short and long records, amounts as displayed.
nnbsp=$(printf '\342\200\257') nbsp=$(printf '\302\240')
fixture french ';' 3 1 "ambimint-convert: 1 of 5 records failed: 4 (line 5)" \
    --delimiter ';' --decimal-symbol , --thousands-separator "$nnbsp" --amount Montant --currency Devise --to EUR,DEM
fixture french-nbsp ';' 2 0 "" \
    --delimiter ';' --decimal-symbol , --thousands-separator "$nbsp" --amount Montant --from FRF --to EUR
encoding=cp1252 fixture windows-1252 ';' 2 1 "ambimint-convert: 1 of 4 records failed: 4 (line 5)" \
    --encoding windows-1252 --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag --currency Währung --to EUR
encoding=cp1251 fixture windows-1251 ';' 5 1 "ambimint-convert: 1 of 4 records failed: 4 (line 5)" \
    --encoding windows-1251 --delimiter ';' --decimal-symbol , --thousands-separator ' ' --amount Сума --from BGN \
    --to EUR,DEM --texts both
encoding=cp850 fixture cp850 ';' 2 1 "ambimint-convert: 1 of 5 records failed: 5 (line 6)" \
    --encoding cp850 --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag --currency Währung --to EUR
encoding=cp1253 fixture windows-1253 ';' 2 1 "ambimint-convert: 1 of 4 records failed: 4 (line 5)" \
    --encoding windows-1253 --delimiter ';' --decimal-symbol , --thousands-separator . --amount Ποσό --from GRD --to EUR
encoding=utf-16 fixture utf16 , 2 1 "ambimint-convert: 1 of 4 records failed: 4 (line 5)" \
    --decimal-symbol . --amount Amount --currency Currency --to EUR
header_line=5 fixture bank ';' 3 0 "" \
    --header-line 5 --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag --from DEM --to EUR --texts both
fixture ragged , 2 1 "ambimint-convert: 3 of 8 records failed: 4 (line 5), 5 (line 6), 6 (line 7)" \
    --decimal-symbol . --amount amount --currency currency --to EUR
fixture displayed ';' 2 1 "ambimint-convert: 2 of 19 records failed: 18 (line 19), 19 (line 20)" \
    --loose-amounts --delimiter ';' --decimal-symbol , --thousands-separator . --amount Betrag --currency Währung --to EUR
# Excel's sep= line, text forms and accounting zeros; a DATEV batch whose
# WKZ is empty for its base currency; a lire journal whose thousands lost
# their separator.
header_line=2 fixture excel-sep ';' 3 1 "ambimint-convert: 1 of 5 records failed: 5 (line 7)" \
    --loose-amounts --decimal-symbol , --thousands-separator . --amount Betrag --from DEM --to EUR --texts both
fixture datev ';' 2 0 "" \
    --delimiter ';' --decimal-symbol , --thousands-separator . --amount 1 --currency 'WKZ Umsatz' --default-currency DEM --to EUR
fixture lire , 3 0 "$(grouped "2 records" look)" --decimal-symbol . --amount Importo --from ITL --to EUR,DEM
for sep in "'" "$(printf '\342\200\231')" " "; do  # the Swiss apostrophes and a blank
    check "--thousands-separator '$sep'" "1${sep}234.50,2414.47," \
        "$(printf 'a\n1%s234.50\n' "$sep" | "$tool" --csv --thousands-separator "$sep" --decimal-symbol . --amount a --from EUR --to DEM | tail -n 1)"
done
"$tool" --csv --thousands-separator ab --amount a --from EUR --to DEM < /dev/null > /dev/null 2>&1
check "--thousands-separator of two characters: usage" 2 $?
check "without --loose-amounts the window's reading" "1;DM 100,00;;Not a valid value." \
    "$(printf 'n;a\n1;DM 100,00\n' | "$tool" --csv --delimiter ';' --decimal-symbol , --amount a --from DEM --to EUR 2>/dev/null | tail -n 1)"
check "a delimiter of two bytes, its first byte in other characters" \
    "$(printf 'a\302\240b\302\240b_Euro\302\240b_error\n\302\2431\302\2402,1\302\2401,07\302\240')" \
    "$(printf 'a\302\240b\n\302\2431\302\2402,1\n' | "$tool" --csv --delimiter "$nbsp" --decimal-symbol , --amount b --from DEM --to EUR 2>/dev/null)"
check "--encoding: a Latin-1 file read as UTF-8 names its line" \
    "ambimint-convert: cannot read standard input: line 2 is not valid UTF-8; --encoding names the file's encoding; the output ends before line 2" \
    "$(printf 'a\n\344\n' | "$tool" --csv --amount a --from DEM --to EUR 2>&1 >/dev/null)"
printf 'a\n\344\n' | "$tool" --csv --amount a --from DEM --to EUR >/dev/null 2>&1
check "--encoding: bad text is an input failure" 4 $?
check "--encoding: a name the encoding cannot hold" \
    "ambimint-convert: --amount: 'Betrag€' cannot be written in ISO-8859-1" \
    "$(printf 'a\n' | "$tool" --csv --encoding iso-8859-1 --amount 'Betrag€' --from DEM --to EUR 2>&1 | head -n 1)"

# Failures that are not successes, and bounds.
"$tool" --csv --amount Betrag --from DEM --to EUR </dev/null >/dev/null 2>&1
check "a named column in an empty input: usage" 2 $?
"$tool" --csv --amount 1 --from DEM --to EUR </dev/null >/dev/null 2>&1
check "a column number in an empty input: nothing to do" 0 $?
"$tool" --csv $german "$data/german.expected.csv" >/dev/null 2>"$work/twice.err"
check "converting a converted ledger: usage" 2 $?
check "converting a converted ledger: the column named" \
    "ambimint-convert: the header already has a column 'Betrag_Euro'" "$(head -n 1 "$work/twice.err")"
head -c 1000000 /dev/zero | tr '\0' ',' > "$work/wide.csv"
printf '\n1\n' >> "$work/wide.csv"
/usr/bin/time -f %M -o "$work/wide.time" "$tool" --csv --amount 1 --from DEM --to EUR -o "$work/wide.out" "$work/wide.csv" 2>"$work/wide.err"
check "a million columns: refused" 4 $?
check "a million columns: why" "ambimint-convert: cannot read '$work/wide.csv': the header has more than 65536 columns" "$(cat "$work/wide.err")"
check "a million columns: nothing written" no "$([ -e "$work/wide.out" ] && echo yes || echo no)"
# Against the same tool on a two-line ledger: what a build adds (the
# sanitizers' shadow, more code) is not counted, a reader that held the
# fields (40 MB and more) would be.
printf '1\n1\n' > "$work/narrow.csv"
/usr/bin/time -f %M -o "$work/narrow.time" "$tool" --csv --amount 1 --from DEM --to EUR "$work/narrow.csv" >/dev/null 2>&1
echo "peak resident with a million columns: $(tail -n 1 "$work/wide.time") KB, with one: $(tail -n 1 "$work/narrow.time") KB"
check "a million columns: memory stays flat" yes \
    "$([ "$(tail -n 1 "$work/wide.time")" -le "$(($(tail -n 1 "$work/narrow.time") + 10000))" ] && echo yes || echo no)"
{ printf 'a,'; head -c 1100000 /dev/zero | tr '\0' 'x'; printf '\n1,2\n'; } > "$work/long-header.csv"
check "a header over 1 MiB" "ambimint-convert: cannot read standard input: the header is longer than 1048576 bytes" \
    "$("$tool" --csv --amount a --from DEM --to EUR < "$work/long-header.csv" 2>&1 >/dev/null)"

# Threads: the same bytes for every count, on a ledger of quoted notes over
# many lines, long enough for pieces to be cut inside them.
awk 'BEGIN { print "id,amount,currency,note"; for (i = 0; i < 40000; i++) {
    printf "%d,%d.%02d,%s,\"line one\nline \"\"two\"\", %d\n\"\r\n", i, i % 977, i % 100, (i % 3 ? "DEM" : "xyz"), i
    if (i % 1000 == 0) printf "%d,a\"quote,DEM,opens nothing\n", i } }' > "$work/notes.csv"
for threads in 1 2 8; do
    "$tool" --csv --threads $threads --decimal-symbol . --amount amount --currency currency --to EUR,FRF --texts both \
        "$work/notes.csv" > "$work/notes.$threads" 2> "$work/notes.$threads.err"
done
check "threads: 2 write what 1 writes" same "$(cmp -s "$work/notes.1" "$work/notes.2" && cmp -s "$work/notes.1.err" "$work/notes.2.err" && echo same)"
check "threads: 8 write what 1 writes" same "$(cmp -s "$work/notes.1" "$work/notes.8" && cmp -s "$work/notes.1.err" "$work/notes.8.err" && echo same)"
"$tool" --csv --threads 8 --decimal-symbol . --amount Amount --currency Currency --to EUR "$data/utf16.csv" 2>/dev/null > "$work/utf16.8"
check "threads: UTF-16" same "$(cmp -s "$work/utf16.8" "$data/utf16.expected.csv" && echo same)"
"$tool" --csv --threads 0 --amount a --from DEM --to EUR < /dev/null > /dev/null 2>&1
check "threads: 0 is a usage error" 2 $?

# The exact route and the later currencies in a ledger.
printf 'amount,currency\n100,DEM\n2000,bgn\n1000,BEF\n' > "$work/legal.csv"
check "legal ledger" "$(printf 'amount,currency,amount_FRF,amount_LUF,amount_HRK,amount_error\n100,DEM,335.38,2063,385.23,\n2000,bgn,6707.71,41251,7704.66,\n1000,BEF,162.61,1000,186.77,')" \
    "$("$tool" --csv --triangulate 3 --decimal-symbol . --amount amount --currency currency --to FRF,LUF,HRK "$work/legal.csv")"
check "round-up ledger" "$(printf 'amount,amount_Euro,amount_error\n2000,1022.59,')" \
    "$(printf 'amount\n2000\n' | "$tool" --csv --round-up --decimal-symbol . --amount amount --from BGN --to EUR)"
"$tool" --csv --triangulate 2 --amount a --from DEM --to EUR </dev/null >/dev/null 2>&1
check "ledger triangulate below 3" 2 $?

# Standard input, "-" and -o give the same bytes.
"$tool" --csv $german < "$data/german.csv" > "$work/stdin.out" 2>/dev/null
check "standard input" same "$(cmp -s "$work/stdin.out" "$data/german.expected.csv" && echo same)"
"$tool" --csv $german - < "$data/german.csv" > "$work/dash.out" 2>/dev/null
check "\"-\" is standard input" same "$(cmp -s "$work/dash.out" "$data/german.expected.csv" && echo same)"
"$tool" --csv $german -o "$work/new.csv" "$data/german.csv" 2>/dev/null
check "-o: status" 1 $?
check "-o: output" same "$(cmp -s "$work/new.csv" "$data/german.expected.csv" && echo same)"
check "-o: a new file's mode" 644 "$(stat -c %a "$work/new.csv")"
printf 'old\n' > "$work/private.csv"
chmod 600 "$work/private.csv"
ln -s private.csv "$work/link.csv"
"$tool" --csv $german --output="$work/link.csv" "$data/german.csv" 2>/dev/null
check "-o: replaced through a link" same "$(cmp -s "$work/private.csv" "$data/german.expected.csv" && echo same)"
check "-o: the link stays a link" yes "$([ -L "$work/link.csv" ] && echo yes)"
check "-o: an existing file keeps its mode" 600 "$(stat -c %a "$work/private.csv")"

leftovers() { find "$work" -name '.*.csv.*' | wc -l; }
printf 'keep me\n' > "$work/keep.csv"
kept() { [ "$(cat "$work/keep.csv")" = "keep me" ] && echo kept || echo changed; }

# -o naming the input, by name or by another name of the same file.
cp "$data/german.csv" "$work/in.csv"
ln "$work/in.csv" "$work/hard.csv"
for target in "$work/in.csv" "$work/hard.csv"; do
    "$tool" --csv $german -o "$target" "$work/in.csv" 2> "$work/err"
    check "-o naming the input ($(basename "$target")): status" 2 $?
    check "-o naming the input: message" "ambimint-convert: -o names the input file; write to another file" "$(head -n 1 "$work/err")"
done
"$tool" --csv $german -o "$work/in.csv" < "$work/in.csv" 2>/dev/null
check "-o naming the file on standard input" 2 $?
check "-o naming the input: input untouched" same "$(cmp -s "$work/in.csv" "$data/german.csv" && echo same)"

# A read error mid-way, an unreadable input, a missing column: FILE untouched.
"$tool" --csv $german -o "$work/keep.csv" "$work" 2> "$work/err"
check "read error: status" 4 $?
check "read error: message" "ambimint-convert: cannot read '$work': Is a directory" "$(cat "$work/err")"
check "read error: FILE untouched" kept "$(kept)"
"$tool" --csv $german -o "$work/keep.csv" "$work/absent.csv" 2> "$work/err"
check "missing input: status" 4 $?
check "missing input: message" "ambimint-convert: cannot read '$work/absent.csv': No such file or directory" "$(cat "$work/err")"
"$tool" --csv --amount Sum --from DEM --to EUR -o "$work/keep.csv" "$data/mixed.csv" 2> "$work/err"
check "missing column: status" 2 $?
check "missing column: message" "ambimint-convert: --amount: the header has no column 'Sum'" "$(head -n 1 "$work/err")"
check "missing column: FILE untouched" kept "$(kept)"
check "failed runs leave no temporary file" 0 "$(leftovers)"

# Closed and full outputs.
"$tool" --csv $german "$data/german.csv" >&- 2> "$work/err"
check "closed standard output: status" 3 $?
check "closed standard output: message" "ambimint-convert: cannot write the output: Bad file descriptor" "$(cat "$work/err")"
"$tool" --csv $german "$data/german.csv" > /dev/full 2>/dev/null
check "full output: status" 3 $?
"$tool" --csv $german -o "$work/nofolder/out.csv" "$data/german.csv" 2>/dev/null
check "-o into a missing folder" 3 $?
"$tool" --csv $german -o "$work" "$data/german.csv" 2> "$work/err"
check "-o naming a folder: status" 3 $?
check "-o naming a folder: message" "ambimint-convert: cannot write '$work': Is a directory" "$(cat "$work/err")"

# A folder that cannot be written: as an unprivileged user when run as root,
# with the tool and its input where that user can reach them (the checkout
# may lie in a home only its owner may enter).
cp "$tool" "$work/tool"
cp "$data/german.csv" "$work/german.csv"
mkdir "$work/readonly"
cp "$work/keep.csv" "$work/readonly/keep.csv"
chmod 555 "$work/readonly"
as_user() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi; }
as_user "$work/tool" --csv $german -o "$work/readonly/keep.csv" "$work/german.csv" 2> "$work/err"
check "read-only folder: status" 3 $?
check "read-only folder: message" "ambimint-convert: cannot write '$work/readonly/keep.csv': Permission denied" "$(cat "$work/err")"
check "read-only folder: FILE untouched" "keep me" "$(cat "$work/readonly/keep.csv")"
check "read-only folder: nothing added" 1 "$(ls -A "$work/readonly" | wc -l)"
# A file that may not be written, in a folder that may: left as it is.
mkdir "$work/open"
chmod 777 "$work/open"
cp "$work/keep.csv" "$work/open/locked.csv"
chmod 444 "$work/open/locked.csv"
if [ "$(id -u)" -eq 0 ]; then chown root "$work/open/locked.csv"; fi
as_user "$work/tool" --csv $german -o "$work/open/locked.csv" "$work/german.csv" 2> "$work/err"
check "read-only file: status" 3 $?
check "read-only file: message" "ambimint-convert: cannot write '$work/open/locked.csv': Permission denied" "$(cat "$work/err")"
check "read-only file: untouched" "keep me" "$(cat "$work/open/locked.csv")"
check "read-only file: nothing added" 1 "$(ls -A "$work/open" | wc -l)"

# An interrupted run leaves nothing behind. The new file has no name while
# it is written where the file system allows (Linux), so not even a kill -9
# leaves it; elsewhere its temporary name is removed on SIGTERM.
nameless() { ls -l "/proc/$1/fd" 2>/dev/null | grep -c "$work/#.* (deleted)"; }
mkfifo "$work/fifo"
for sig in TERM:143 KILL:137; do
    killed=${sig#*:} sig=${sig%:*}
    "$tool" --csv --no-header --amount 1 --from EUR --to DEM -o "$work/keep.csv" "$work/fifo" 2>/dev/null &
    pid=$!
    exec 3> "$work/fifo"
    printf '1\n' >&3
    tries=0
    while [ "$(leftovers)" -eq 0 ] && [ "$(nameless $pid)" -eq 0 ] && [ $tries -lt 200 ]; do
        sleep 0.05; tries=$((tries + 1))
    done
    anonymous=$(nameless $pid)
    check "interrupted by $sig: the new file exists while running" 1 $(($(leftovers) + anonymous))
    kill -$sig $pid
    { wait $pid; } 2>/dev/null
    status=$?
    exec 3>&-
    check "interrupted by $sig: FILE untouched" kept "$(kept)"
    if [ $sig = TERM ] || [ "$anonymous" -eq 1 ]; then
        check "interrupted by $sig: killed by the signal" $killed $status
        check "interrupted by $sig: no temporary file" 0 "$(leftovers)"
    fi
done

# Usage errors name the option.
usage() { # probe expected-message args...
    probe=$1 message=$2
    shift 2
    "$tool" --csv "$data/mixed.csv" "$@" > "$work/out" 2> "$work/err"
    check "usage, $probe: status" 2 $?
    check "usage, $probe: message" "ambimint-convert: $message" "$(head -n 1 "$work/err")"
    check "usage, $probe: no output" 0 "$(wc -c < "$work/out")"
}
usage "no --amount" "--csv needs --amount COLUMN" --from EUR --to DEM
usage "no --to" "--csv needs --to CURRENCY[,CURRENCY...]" --amount 2 --from EUR
usage "both sources" "--csv needs exactly one of --currency COLUMN and --from CURRENCY" --amount 2 --from EUR --currency 3 --to DEM
usage "no source" "--csv needs exactly one of --currency COLUMN and --from CURRENCY" --amount 2 --to DEM
usage "unknown target" "--to: unknown currency 'XEU'" --amount 2 --from EUR --to DEM,XEU
usage "unknown source" "--from: unknown currency 'XEU'" --amount 2 --from XEU --to DEM
usage "bad --texts" "--texts takes rounded, value or both, not 'all'" --amount 2 --from EUR --to DEM --texts all
usage "quote as delimiter" "--delimiter takes one character other than a quote or a line break" --amount 2 --from EUR --to DEM --delimiter '"'
usage "same separators" "--thousands-separator and the decimal symbol must differ" --amount 2 --from EUR --to DEM --decimal-symbol , --thousands-separator ,
usage "missing value" "--amount needs a COLUMN" --from EUR --to DEM --amount
usage "unknown option" "unknown option '--frobnicate' for --csv" --amount 2 --from EUR --to DEM --frobnicate
usage "number without header" "--amount: with --no-header COLUMN is a number from 1" --amount amount --from EUR --to DEM --no-header

# A thousands separator that is the delimiter groups only inside quotes: an
# unquoted grouped amount is cut in two fields, and is refused, never read as
# its first part; an unquoted small amount still converts.
printf 'Betrag,Text\n"1,234.50",a\n1,234.50\n12.50,345 Miete\n7.00,Miete 345\n' |
    "$tool" --csv --amount Betrag --from DEM --to EUR --decimal-symbol . --thousands-separator , > "$work/out" 2> "$work/err"
check "delimiter as thousands separator: status" 1 $?
check "delimiter as thousands separator: quoted, converted; cut, refused" \
      'Betrag,Text,Betrag_Euro,Betrag_error|"1,234.50",a,631.19,|1,234.50,,The amount may be cut in two by the delimiter that is also the thousands separator: an amount grouped so must be in quotes.|12.50,345 Miete,,The amount may be cut in two by the delimiter that is also the thousands separator: an amount grouped so must be in quotes.|7.00,Miete 345,3.58,' \
      "$(tr '\n' '|' < "$work/out" | sed 's/|$//')"

# Every numeric option at each of its bounds and their neighbours: accepted
# means the run converts; refused, a usage error that names the option.
# (the lines before a header stay under 1 MiB: empty ones)
awk 'BEGIN { for (i = 1; i < 999999; i++) print ""; print "a"; print "1" }' > "$work/lines.csv"
printf 'a\n1\n' > "$work/one.csv"
printf 'DEM\t1\n' > "$work/batch.tsv"
while read -r option value verdict mode; do
    case $mode in
        table) "$tool" --decimal-symbol . "$option" "$value" 1 DEM > /dev/null 2> "$work/err" ;;
        batch) "$tool" --batch "$option" "$value" < "$work/batch.tsv" > /dev/null 2> "$work/err" ;;
        lines) "$tool" --csv "$option" "$value" --amount a --from EUR --to DEM "$work/lines.csv" > /dev/null 2> "$work/err" ;;
        csv) "$tool" --csv "$option" "$value" --amount a --from EUR --to DEM "$work/one.csv" > /dev/null 2> "$work/err" ;;
    esac
    status=$?
    case $verdict in
        accepted) check "bounds: $mode $option $value accepted" 0 "$status" ;;
        # A header line within the bounds that names no column "a".
        missing) check "bounds: $mode $option $value: the header read there" \
            "ambimint-convert: --amount: the header has no column 'a'" "$(head -n 1 "$work/err")" ;;
        refused)
            check "bounds: $mode $option $value refused" 2 "$status"
            check "bounds: $mode $option $value: the option named" yes \
                "$(head -n 1 "$work/err" | grep -q -- "^ambimint-convert: $option" && echo yes || echo no)" ;;
    esac
done <<'EOF'
--triangulate 2 refused table
--triangulate 3 accepted table
--triangulate 1000 accepted table
--triangulate 1001 refused table
--triangulate 2 refused csv
--triangulate 3 accepted csv
--triangulate 1000 accepted csv
--triangulate 1001 refused csv
--triangulate +3 refused table
--threads 0 refused batch
--threads 1 accepted batch
--threads 256 accepted batch
--threads 257 refused batch
--threads 0 refused csv
--threads 1 accepted csv
--threads 256 accepted csv
--threads 257 refused csv
--threads +4 refused batch
--threads +4 refused csv
--threads 0256 accepted batch
--threads 0256 accepted csv
--header-line 0 refused csv
--header-line 1 accepted csv
--header-line +1 refused csv
--header-line 2 missing lines
--header-line 999998 missing lines
--header-line 999999 accepted lines
--header-line 1000000 refused lines
EOF

# The value of -o is a file name, whatever it looks like.
(cd "$work" && printf 'a\n1\n' | "$tool" --csv --decimal-symbol . --amount a --from EUR --to DEM -o --help > "$work/out" 2>&1)
check "-o --help: status" 0 $?
check "-o --help: nothing on standard output" 0 "$(wc -c < "$work/out")"
check "-o --help: the file" "$(printf 'a,a_DEM,a_error\n1,1.96,')" "$(cat "$work/--help")"
rm -f -- "$work/--help"
usage "empty inline file" "--output needs a FILE" --amount 2 --from EUR --to DEM --output=

"$tool" --csv --help | grep -q -- '--thousands-separator C'
check "--csv --help shows the help" 0 $?
"$tool" --csv --batch --amount 1 --from EUR --to DEM < /dev/null 2>/dev/null
check "--csv with --batch" 2 $?

# Tabs, --from, --texts value, --no-header, and no final line break.
printf '1\t100\n2\t1,5' | "$tool" --csv --delimiter tab --no-header --amount 2 --from DEM --to EUR,PTE --texts value --decimal-symbol , > "$work/out" 2>/dev/null
check "tabs: output" "$(printf '1\t100\t51,1291881196218\t10250,481892598\t\n2\t1,5\t0,766937821794328\t153,75722838897\t')" "$(cat "$work/out")"
check "tabs: no final line break added" 0 "$(tail -c 1 "$work/out" | tr -d '\t' | wc -c)"

# A decimal symbol that is the delimiter: the amount quoted in, the texts quoted out.
printf 'amount\r\n"100"\r\n"1,5"\r\n' | "$tool" --csv --amount amount --from DEM --to EUR --texts both --decimal-symbol , > "$work/out" 2>/dev/null
check "decimal comma in a comma ledger" "$(printf 'amount,amount_Euro,amount_Euro_value,amount_error\r\n"100","51,13","51,1291881196218",\r\n"1,5","0,77","0,766937821794328",\r\n')" "$(cat "$work/out")"

# The progress line: never when standard error is not a terminal, unless asked.
awk 'BEGIN { print "amount"; for (i = 0; i < 300000; i++) printf "%d.%02d\n", i, i % 100 }' > "$work/long.csv"
"$tool" --csv --amount amount --from DEM --to EUR "$work/long.csv" > /dev/null 2> "$work/err"
check "progress: status" 0 $?
check "progress: nothing on a standard error that is no terminal" 0 "$(wc -c < "$work/err")"
"$tool" --csv --progress --amount amount --from DEM --to EUR,ATS,BEF,DEM,ESP,FIM,FRF,IEP,ITL,LUF,NLG,PTE --texts both \
    "$work/long.csv" > /dev/null 2> "$work/err"
check "--progress: the first line at once" yes "$(head -c 16 "$work/err" | grep -q '^.  0%  0 records' && echo yes || echo no)"
check "--progress: the last line" "300000 records converted, 0 failed, in" \
    "$(tr '\r' '\n' < "$work/err" | tail -n 1 | sed 's/ in .*/ in/')"
check "--progress: ends its line" yes "$(tail -c 1 "$work/err" | od -An -c | grep -q '\\n' && echo yes || echo no)"

# By default on a terminal, for a regular file only; "script" lends a terminal.
if ! command -v script >/dev/null || ! script -qec true /dev/null >/dev/null 2>&1; then
    echo "skip terminal: no pseudo-terminal to lend here"
else
    script -qec "\"$tool\" --csv --amount amount --from DEM --to EUR,ATS,BEF,DEM,ESP,FIM,FRF,IEP,ITL,LUF,NLG,PTE --texts both \"$work/long.csv\" > \"$work/out\"" /dev/null > "$work/tty"
    check "terminal: a line drawn" yes "$(grep -q '0%  0 records' "$work/tty" && echo yes || echo no)"
    check "terminal: the last line" yes "$(grep -q '300000 records converted, 0 failed' "$work/tty" && echo yes || echo no)"
    check "terminal: the output unchanged" 300001 "$(wc -l < "$work/out")"
    script -qec "cat \"$work/long.csv\" | \"$tool\" --csv --amount amount --from DEM --to EUR,ATS,BEF,DEM,ESP,FIM,FRF,IEP,ITL,LUF,NLG,PTE --texts both > \"$work/out\"" /dev/null > "$work/tty"
    check "terminal: no line for a pipe" 0 "$(wc -c < "$work/tty")"
fi

exit $fail
