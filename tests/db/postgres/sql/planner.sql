-- What IMMUTABLE PARALLEL SAFE is for: parallel workers, generated
-- columns and indexes on an expression.
CREATE EXTENSION IF NOT EXISTS ambimint;

CREATE TABLE ledger AS
SELECT i AS id, round((i::bigint * 7919 % 1000003) / 100.0 - 5000, 2) AS dem
FROM generate_series(1, 300000) AS i;
ANALYZE ledger;
ALTER TABLE ledger SET (parallel_workers = 4);

SET max_parallel_workers_per_gather = 4;
EXPLAIN (COSTS OFF) SELECT sum(ambimint.convert(dem, 'DEM', 'EUR')) FROM ledger;
CREATE TABLE parallel_sum AS SELECT sum(ambimint.convert(dem, 'DEM', 'EUR')) AS total FROM ledger;
SET max_parallel_workers_per_gather = 0;
SELECT total = (SELECT sum(ambimint.convert(dem, 'DEM', 'EUR')) FROM ledger) AS parallel_equals_serial,
       total = (SELECT sum(round(ambimint.convert_exact(dem, 'DEM', 'EUR'), 2)) FROM ledger) AS equals_exact_rounded
FROM parallel_sum;
RESET max_parallel_workers_per_gather;

CREATE TABLE konto (
    id integer PRIMARY KEY,
    betrag numeric,
    waehrung text,
    betrag_eur numeric GENERATED ALWAYS AS (ambimint.convert(betrag, waehrung, 'EUR')) STORED
);
INSERT INTO konto (id, betrag, waehrung)
VALUES (1, 100, 'DEM'), (2, -1250.00, 'DEM'), (3, 1000, 'ITL'), (4, NULL, 'DEM'), (5, 340.750, 'GRD');
SELECT * FROM konto ORDER BY id;
UPDATE konto SET betrag = 200 WHERE id = 1;
SELECT betrag_eur FROM konto WHERE id = 1;
-- A row whose currency is unknown is refused whole.
INSERT INTO konto (id, betrag, waehrung) VALUES (6, 1, 'XEU');
SELECT count(*) AS rows_kept FROM konto;

CREATE INDEX ledger_eur ON ledger (ambimint.convert(dem, 'DEM', 'EUR'));
SET enable_seqscan = off;
EXPLAIN (COSTS OFF) SELECT id FROM ledger WHERE ambimint.convert(dem, 'DEM', 'EUR') = 51.13;
SELECT id, dem FROM ledger WHERE ambimint.convert(dem, 'DEM', 'EUR') BETWEEN 51.13 AND 51.14 ORDER BY id LIMIT 5;
RESET enable_seqscan;
