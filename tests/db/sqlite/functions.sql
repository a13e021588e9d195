-- Every function, its modes, NULLs and every error, in Debian's shell.
.mode list
.separator " | "
WITH t(amount, source, target, mode) AS (VALUES
    ('100', 'DEM', 'EUR', 'legal'),
    ('100', 'dem', 'Euro', 'legal'),
    ('-1250.00', 'DEM', 'EUR', 'legal'),
    ('0.005', 'EUR', 'DEM', 'legal'),
    ('-0.005', 'EUR', 'DEM', 'legal'),
    ('0.00977914', 'DEM', 'EUR', 'legal'),
    ('0.00977915', 'DEM', 'EUR', 'legal'),
    ('100', 'DEM', 'FRF', 'legal'),
    ('100', 'DEM', 'FRF', 'triangulate:3'),
    ('2000', 'BGN', 'EUR', 'round-up'),
    ('-2000', 'BGN', 'EUR', 'round-up'),
    ('100', 'DEM', 'FRF', 'round-up,triangulate:3'),
    ('1e-30', 'EUR', 'ITL', 'round-up'),
    (' 1', 'DEM', 'EUR', 'legal'),
    ('999999.995', 'EUR', 'EUR', 'legal'),
    ('1e20', 'DEM', 'EUR', 'legal')
)
SELECT amount, source, target, mode, ambimint_convert(amount, source, target, mode) FROM t;
SELECT ambimint_convert('100', 'DEM', 'EUR') AS default_mode, ambimint_convert(100, 'DEM', 'EUR') AS from_integer;
SELECT ambimint_convert_exact('1', 'DEM', 'EUR'), ambimint_convert_exact('1.50', 'EUR', 'BEF'),
       ambimint_convert_exact('-0', 'DEM', 'EUR');
SELECT * FROM ambimint_window_texts('100', 'DEM');
SELECT * FROM ambimint_window_texts('1,5', 'Euro', ',');
SELECT currency, rounded FROM ambimint_window_texts WHERE amount = '1e-5' AND source = 'GRD' AND currency = 'ITL';
SELECT * FROM ambimint_rates WHERE code IN ('Euro', 'DEM', 'BGN', 'ITL');
SELECT count(*) FROM ambimint_rates;
-- NULL in, NULL out.
SELECT quote(ambimint_convert(NULL, 'DEM', 'EUR')), quote(ambimint_convert('1', NULL, 'EUR')),
       quote(ambimint_convert('1', 'DEM', 'EUR', NULL)), quote(ambimint_convert_exact('1', 'DEM', NULL));
SELECT count(*) FROM ambimint_window_texts(NULL, 'DEM');
-- Errors: each statement fails alone, in the tool's words.
SELECT ambimint_convert('1', 'XEU', 'EUR');
SELECT ambimint_convert_exact('1', 'DEM', '');
SELECT * FROM ambimint_window_texts('1', 'Euro ');
SELECT ambimint_convert('NaN', 'DEM', 'EUR');
SELECT ambimint_convert('', 'DEM', 'EUR');
SELECT ambimint_convert('1,5', 'DEM', 'EUR');
SELECT * FROM ambimint_window_texts('1e5000', 'DEM');
SELECT ambimint_convert('9.4e4931', 'IEP', 'EUR');
SELECT * FROM ambimint_window_texts('9.4e4931', 'IEP');
SELECT ambimint_convert('1', 'DEM', 'EUR', 'triangulate:2');
SELECT ambimint_convert('1', 'DEM', 'EUR', 'fast');
SELECT * FROM ambimint_window_texts('1', 'DEM', '');
SELECT * FROM ambimint_window_texts('1', 'DEM', 'e');
SELECT * FROM ambimint_window_texts('1');
SELECT ambimint_convert('1', 'EUR', 'DEM') AS still_answering;
-- Deterministic and innocuous: generated columns and indexes, with the
-- schema untrusted as well.
PRAGMA trusted_schema = OFF;
CREATE TABLE konto (betrag TEXT, waehrung TEXT,
                    betrag_eur TEXT GENERATED ALWAYS AS (ambimint_convert(betrag, waehrung, 'EUR')) STORED);
INSERT INTO konto (betrag, waehrung) VALUES ('100', 'DEM'), ('-1250.00', 'DEM'), ('1000', 'ITL'), (NULL, 'DEM');
SELECT betrag, waehrung, quote(betrag_eur) FROM konto;
INSERT INTO konto (betrag, waehrung) VALUES ('1', 'XEU');
SELECT count(*) FROM konto;
CREATE INDEX konto_eur ON konto (ambimint_convert(betrag, 'DEM', 'EUR'));
EXPLAIN QUERY PLAN SELECT betrag FROM konto WHERE ambimint_convert(betrag, 'DEM', 'EUR') = '51.13';
SELECT betrag FROM konto WHERE ambimint_convert(betrag, 'DEM', 'EUR') = '51.13';
