#!/bin/sh
# The PostgreSQL extension against the server's own arithmetic, in one
# server: UPDATE ... SET eur = ambimint.convert(dem, 'DEM', 'EUR') against
# round(dem / 1.95583, 2) on ROWS rows (default 10 million), the two
# interleaved ROUNDS times (default 3), medians compared; then
# SELECT sum(ambimint.convert(...)) on 4 parallel workers against one.
# Usage: sh bench/db_speed.sh PG_CONFIG EXTENSION_BUILD_DIR [ROWS] [ROUNDS]
# (as built: /usr/lib/postgresql/15/bin/pg_config build/db/postgres)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/db/pg_cluster.sh"
rows=${3:-10000000} rounds=${4:-3}
trap pg_stop EXIT
pg_options="-c shared_buffers=1GB -c max_wal_size=8GB -c synchronous_commit=off"
pg_start "$1" "$2"
sql() { pg_psql -d postgres -At "$@"; }
sql -c "CREATE EXTENSION ambimint" \
    -c "CREATE TABLE t AS SELECT round((i::bigint * 7919 % 10000000) / 100.0, 2) AS dem, NULL::numeric AS eur
        FROM generate_series(1, $rows) AS i" \
    -c "ALTER TABLE t SET (parallel_workers = 4)" -c "VACUUM ANALYZE t"
# milliseconds STATEMENT...: the server's own clock, the last statement's.
milliseconds() {
    sql -c '\timing on' "$@" | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | tail -n 1
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
exact="" binary="" serial="" parallel=""
for round in $(seq "$rounds"); do
    binary="$binary $(milliseconds -c "UPDATE t SET eur = round(dem / 1.95583, 2)")"
    sql -c "VACUUM t"
    exact="$exact $(milliseconds -c "UPDATE t SET eur = ambimint.convert(dem, 'DEM', 'EUR')")"
    sql -c "VACUUM t"
    serial="$serial $(milliseconds -c "SET max_parallel_workers_per_gather = 0" \
        -c "SELECT sum(ambimint.convert(dem, 'DEM', 'EUR')) FROM t")"
    parallel="$parallel $(milliseconds -c "SET max_parallel_workers_per_gather = 4" -c "SET parallel_setup_cost = 0" \
        -c "SELECT sum(ambimint.convert(dem, 'DEM', 'EUR')) FROM t")"
done
workers=$(sql -c "SET max_parallel_workers_per_gather = 4" -c "SET parallel_setup_cost = 0" \
    -c "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) SELECT sum(ambimint.convert(dem, 'DEM', 'EUR')) FROM t" |
    sed -n 's/.*Workers Launched: \([0-9]*\).*/\1/p')
wrong=$(sql -c "SELECT count(*) FROM t WHERE eur <> round(ambimint.convert_exact(dem, 'DEM', 'EUR'), 2)")
differ=$(sql -c "SELECT count(*) FROM t WHERE eur <> round(dem / 1.95583, 2)")
b=$(echo "$binary" | median) e=$(echo "$exact" | median) s=$(echo "$serial" | median) p=$(echo "$parallel" | median)
echo "$rows rows, $rounds rounds, load:$(uptime | sed 's/.*load average//')"
echo "UPDATE round(dem / 1.95583, 2):           ms$binary (median $b)"
echo "UPDATE ambimint.convert(dem, 'DEM', 'EUR'): ms$exact (median $e)"
echo "SELECT sum(ambimint.convert(...)), one process: ms$serial (median $s)"
echo "SELECT sum(ambimint.convert(...)), 4 workers: ms$parallel (median $p; $workers launched)"
echo "convert / round time: $(echo "scale=3; $e / $b" | bc) (at most 2)"
echo "one process / 4 workers time: $(echo "scale=2; $s / $p" | bc) (at least 3)"
echo "rows whose stored convert differs from the exact result rounded: $wrong"
echo "rows where round(dem / 1.95583, 2) differs from convert: $differ"
