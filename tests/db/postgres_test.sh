#!/bin/sh
# The PostgreSQL extension in a real server of the test's own: the
# pg_regress files, the vector files through window_texts byte for byte
# against the batch tool, the legal route on the ledger fixtures against
# --legal, and a fuzz run after which the server still answers.
# Usage: postgres_test.sh PG_CONFIG EXTENSION_BUILD_DIR BATCH_TOOL
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../checks.sh"
. "$here/pg_cluster.sh"
pg_config=$1 built=$2 tool=$3
data=$here/../data
trap pg_stop EXIT
pg_start "$pg_config" "$built" || { echo "FAIL the server did not start"; exit 1; }
started=$(pg_psql -d postgres -At -c "SELECT pg_postmaster_start_time()")

# pg_regress writes its results beside the files it is given: a copy the server's user owns.
regress=$pg_work/regress
cp -r "$here/postgres" "$regress"
[ "$(id -u)" = 0 ] && chown -R nobody:nogroup "$regress"
as_server "$("$pg_config" --pkglibdir)/pgxs/src/test/regress/pg_regress" --inputdir="$regress" \
    --outputdir="$regress" --bindir="$pg_server_bin" --host="$pg_sock" --user=ambimint \
    --dbname=ambimint_regression functions planner
status=$?
[ $status = 0 ] || cat "$regress/regression.diffs"
check "pg_regress" 0 $status

pg_psql -d postgres -c "CREATE DATABASE lines" && pg_psql -d lines -f "$regress/lines.sql" ||
    { echo "FAIL the comparison's functions"; exit 1; }
# load FILE: the table holds FILE's lines, in order (COPY's text form escaped).
load() {
    sed 's/\\/\\\\/g; s/	/\\t/g' "$1" | pg_psql -d lines -c "TRUNCATE lines" -c "\\copy lines (line) from pstdin"
}
answers() {
    pg_psql -d lines -At -c "SELECT $1 FROM lines ORDER BY n"
}

for vectors in dot:. comma:,; do
    name=${vectors%%:*} symbol=${vectors#*:}
    load "$data/public-$name.in.tsv"
    "$tool" --decimal-symbol "$symbol" --batch < "$data/public-$name.in.tsv" > "$pg_work/tool.tsv"
    answers "window_line(line, '$symbol')" > "$pg_work/sql.tsv"
    check "window_texts on the $name vectors, byte for byte" same \
        "$(cmp "$pg_work/tool.tsv" "$pg_work/sql.tsv" && echo same)"
done

/usr/bin/python3 "$here/ledger_amounts.py" "$data/csv" > "$pg_work/ledger.tsv" || exit 1
load "$pg_work/ledger.tsv"
for mode in legal:--legal round-up:--round-up triangulate:3:"--triangulate 3"; do
    sql=${mode%:*} flags=${mode##*:}
    # The tool's rounded texts: every second field of an answer.
    "$tool" --decimal-symbol . $flags --batch < "$pg_work/ledger.tsv" |
        awk -F '\t' -v OFS='\t' '$1 == "ERROR" { print; next }
            { line = $2; for (i = 4; i <= NF; i += 2) line = line OFS $i; print line }' > "$pg_work/tool.tsv"
    answers "legal_line(line, '$sql')" > "$pg_work/sql.tsv"
    check "convert($sql) on the ledger fixtures as $flags" same \
        "$(diff "$pg_work/tool.tsv" "$pg_work/sql.tsv" && echo same)"
done

# Random texts and currencies: every one answered or refused, no process lost.
seed=${AMBIMINT_FUZZ_SEED:-$(date +%s)}
echo "fuzz seed $seed (AMBIMINT_FUZZ_SEED repeats it)"
/usr/bin/python3 "$here/fuzz_lines.py" "$seed" 3000 > "$pg_work/fuzz.tsv"
load "$pg_work/fuzz.tsv"
check "fuzz: every line answered" 3000 "$(answers "fuzz_line(line) IS NOT NULL" | grep -c '^t$')"
check "fuzz: the server still answers" 51.13 "$(pg_psql -d lines -At -c "SELECT ambimint.convert(100, 'DEM', 'EUR')")"
check "fuzz: no server process restarted" "$started" "$(pg_psql -d postgres -At -c "SELECT pg_postmaster_start_time()")"
check "fuzz: no process ended by a signal" "" "$(grep -E 'terminated by signal|was terminated' "$pg_work/home/server.log")"
exit $fail
