#!/bin/sh
# The SQLite extension in Debian's sqlite3 shell: the cases file, the
# vector files through ambimint_window_texts byte for byte against the
# batch tool, the legal route on the ledger fixtures against --legal, a
# fuzz run; then once through Python's sqlite3 module.
# Usage: sqlite_test.sh EXTENSION BATCH_TOOL
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../checks.sh"
extension=$1 tool=$2
data=$here/../data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tab=$(printf '\t')

# The shell with the extension; errors go where the answers go, in order,
# as ERROR<TAB>message lines.
shell() {
    stdbuf -o0 -e0 sqlite3 -batch -cmd ".load ${extension%.so}" "$@" 2>&1
}
as_lines() { sed "s/^Runtime error near line [0-9]*: /ERROR$tab/"; }

shell :memory: < "$here/sqlite/functions.sql" > "$work/functions.out"
check "the cases file" same "$(diff "$here/sqlite/functions.out" "$work/functions.out" && echo same)"

# statements TEMPLATE FILE: one statement a line of FILE, @A its amount and
# @C its currency as SQL literals, written by SQLite itself.
statements() {
    tr '\n' '\036' < "$2" > "$work/lines.ascii"
    rm -f "$work/lines.db"
    sqlite3 -batch "$work/lines.db" "CREATE TABLE lines (line TEXT)" ".mode ascii" ".import $work/lines.ascii lines" \
        ".mode list" "SELECT replace(replace('$1', '@A', quote(substr(line, instr(line, char(9)) + 1))),
                                     '@C', quote(substr(line, 1, instr(line, char(9)) - 1))) FROM lines ORDER BY rowid"
}

for vectors in dot:. comma:,; do
    name=${vectors%%:*} symbol=${vectors#*:}
    statements "SELECT group_concat(x, char(9)) FROM (SELECT value || char(9) || rounded AS x
                FROM ambimint_window_texts(@A, @C, ''$symbol''));" "$data/public-$name.in.tsv" > "$work/window.sql"
    shell :memory: < "$work/window.sql" | as_lines > "$work/sql.tsv"
    "$tool" --decimal-symbol "$symbol" --batch < "$data/public-$name.in.tsv" > "$work/tool.tsv"
    check "ambimint_window_texts on the $name vectors, byte for byte" same \
        "$(cmp "$work/tool.tsv" "$work/sql.tsv" && echo same)"
done

/usr/bin/python3 "$here/ledger_amounts.py" "$data/csv" > "$work/ledger.tsv" || exit 1
for mode in legal:--legal round-up:--round-up triangulate:3:"--triangulate 3"; do
    sql=${mode%:*} flags=${mode##*:}
    row=
    for code in Euro ATS BEF DEM ESP FIM FRF IEP ITL LUF NLG PTE; do
        row="$row${row:+ || char(9) || }ambimint_convert(@A, @C, ''$code'', ''$sql'')"
    done
    statements "SELECT $row;" "$work/ledger.tsv" > "$work/legal.sql"
    shell :memory: < "$work/legal.sql" | as_lines > "$work/sql.tsv"
    "$tool" --decimal-symbol . $flags --batch < "$work/ledger.tsv" |
        awk -F '\t' -v OFS='\t' '$1 == "ERROR" { print; next }
            { line = $2; for (i = 4; i <= NF; i += 2) line = line OFS $i; print line }' > "$work/tool.tsv"
    check "ambimint_convert($sql) on the ledger fixtures as $flags" same \
        "$(diff "$work/tool.tsv" "$work/sql.tsv" && echo same)"
done

# Random texts and currencies: every statement answered or refused, and
# the shell alive at the end to answer the last one.
seed=${AMBIMINT_FUZZ_SEED:-$(date +%s)}
echo "fuzz seed $seed (AMBIMINT_FUZZ_SEED repeats it)"
/usr/bin/python3 "$here/fuzz_lines.py" "$seed" 3000 > "$work/fuzz.tsv"
statements "SELECT 1 FROM (SELECT count(*) FROM ambimint_window_texts(@A, @C, ''.''),
                                   (SELECT ambimint_convert(@A, @C, ''EUR'', ''round-up,triangulate:3'')),
                                   (SELECT ambimint_convert_exact(@A, ''Euro'', @C)));" "$work/fuzz.tsv" > "$work/fuzz.sql"
echo "SELECT ambimint_convert('100', 'DEM', 'EUR');" >> "$work/fuzz.sql"
shell :memory: < "$work/fuzz.sql" > "$work/fuzz.out"
status=$?
check "fuzz: the shell ended by no signal" yes "$([ $status -lt 128 ] && echo yes)"
check "fuzz: every statement answered or refused" 3001 "$(grep -cvE '^$' "$work/fuzz.out")"
check "fuzz: still answering at the end" 51.13 "$(tail -n 1 "$work/fuzz.out")"

/usr/bin/python3 "$here/sqlite_module_test.py" "$extension" || fail=1
exit $fail
