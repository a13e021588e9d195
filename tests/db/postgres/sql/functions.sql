-- Every function, its modes, NULLs and every error with its SQLSTATE.
CREATE EXTENSION ambimint;

SELECT amount, source, target, mode, ambimint.convert(amount, source, target, mode)
FROM (VALUES
    (100, 'DEM', 'EUR', 'legal'),
    (100, 'dem', 'Euro', 'legal'),               -- codes in any case, the euro by either name
    (-1250.00, 'DEM', 'EUR', 'legal'),
    (0.005, 'EUR', 'DEM', 'legal'),               -- a half rounds away from zero
    (-0.005, 'EUR', 'DEM', 'legal'),
    (0.00977914, 'DEM', 'EUR', 'legal'),         -- just below half a cent
    (0.00977915, 'DEM', 'EUR', 'legal'),          -- half a cent exactly
    (0.00977916, 'DEM', 'EUR', 'legal'),          -- just above
    (100, 'DEM', 'FRF', 'legal'),                 -- through the exact euro amount
    (100, 'DEM', 'FRF', 'triangulate:3'),         -- through 51.129 EUR
    (100, 'DEM', 'ITL', 'triangulate:1000'),
    (2000, 'BGN', 'EUR', 'legal'),
    (2000, 'BGN', 'EUR', 'round-up'),
    (-2000, 'BGN', 'EUR', 'round-up'),            -- away from zero, downwards
    (100, 'DEM', 'FRF', 'round-up,triangulate:3'),
    (1e-30, 'EUR', 'ITL', 'round-up'),
    (0, 'ITL', 'EUR', 'legal'),
    (999999.995, 'EUR', 'EUR', 'legal'),          -- a carry into a new digit
    (1e17, 'EUR', 'DEM', 'legal'),
    (1e20, 'DEM', 'EUR', 'legal'),                -- from 10^18 on every digit still
    (-1e25, 'DEM', 'BEF', 'round-up')
) AS t(amount, source, target, mode);

SELECT ambimint.convert(100, 'DEM', 'EUR') AS default_mode;

SELECT amount, source, target, ambimint.convert_exact(amount, source, target)
FROM (VALUES
    (1, 'DEM', 'EUR'),
    (100, 'EUR', 'DEM'),
    (1.50, 'EUR', 'BEF'),                         -- trailing zeros dropped
    (-2, 'EUR', 'ITL'),
    (1, 'DEM', 'FRF'),
    (1e-40, 'DEM', 'EUR'),
    (123456789012345678901234567890, 'DEM', 'EUR'),
    (0.00, 'FRF', 'DEM'),
    (6.55957, 'FRF', 'EUR')
) AS t(amount, source, target);

-- The exact result rounded is the rounded result.
SELECT count(*) AS disagreements
FROM generate_series(-20000, 20000) AS i,
     (VALUES ('DEM'), ('BEF'), ('ITL'), ('FRF'), ('GRD'), ('BGN')) AS c(code),
     LATERAL (SELECT i * 0.37 AS amount) AS a
WHERE round(ambimint.convert_exact(amount, code, 'EUR'), 2) <> ambimint.convert(amount, code, 'EUR')
   OR round(ambimint.convert_exact(amount, 'EUR', code), (SELECT decimals FROM ambimint.rates WHERE rates.code = c.code))
      <> ambimint.convert(amount, 'EUR', code);

SELECT * FROM ambimint.window_texts('100', 'DEM');
SELECT * FROM ambimint.window_texts('1,5', 'Euro', ',');
SELECT * FROM ambimint.window_texts('1e-5', 'GRD');
SELECT * FROM ambimint.rates ORDER BY code;
SELECT pg_typeof(rate) AS rate_type, pg_typeof(date) AS date_type, pg_typeof(decimals) AS decimals_type
FROM ambimint.rates LIMIT 1;

-- NULL in, NULL out.
SELECT ambimint.convert(NULL, 'DEM', 'EUR') IS NULL AS amount,
       ambimint.convert(1, NULL, 'EUR') IS NULL AS source,
       ambimint.convert(1, 'DEM', NULL) IS NULL AS target,
       ambimint.convert(1, 'DEM', 'EUR', NULL) IS NULL AS mode,
       ambimint.convert_exact(NULL, 'DEM', 'EUR') IS NULL AS exact;
SELECT count(*) AS rows_for_null FROM ambimint.window_texts(NULL, 'DEM');

-- Errors: the SQLSTATE and the tool's words.
CREATE FUNCTION pg_temp.fault(query text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE query;
    RETURN 'no error';
EXCEPTION WHEN OTHERS THEN
    RETURN SQLSTATE || ' ' || SQLERRM;
END $$;

SELECT query, pg_temp.fault(query)
FROM (VALUES
    ($$SELECT ambimint.convert(1, 'XEU', 'EUR')$$),
    ($$SELECT ambimint.convert(1, 'DEM', '')$$),
    ($$SELECT ambimint.convert_exact(1, 'DM', 'EUR')$$),
    ($$SELECT * FROM ambimint.window_texts('1', 'Euro ')$$),
    ($$SELECT ambimint.convert('NaN', 'DEM', 'EUR')$$),
    ($$SELECT ambimint.convert('Infinity', 'DEM', 'EUR')$$),
    ($$SELECT ambimint.convert_exact('-Infinity', 'DEM', 'EUR')$$),
    ($$SELECT * FROM ambimint.window_texts('1,5', 'DEM')$$),
    ($$SELECT * FROM ambimint.window_texts(' 1', 'DEM')$$),
    ($$SELECT * FROM ambimint.window_texts('', 'DEM')$$),
    ($$SELECT * FROM ambimint.window_texts('1e5000', 'DEM')$$),
    ($$SELECT ambimint.convert(9.4e4931, 'IEP', 'EUR')$$),
    ($$SELECT ambimint.convert(1e4931, 'EUR', 'ITL')$$),
    ($$SELECT ambimint.convert(1e5000, 'DEM', 'EUR')$$),
    ($$SELECT ambimint.convert_exact(1e4932, 'EUR', 'EUR')$$),
    ($$SELECT * FROM ambimint.window_texts('9.4e4931', 'IEP')$$),
    ($$SELECT ambimint.convert(1, 'DEM', 'EUR', 'triangulate:2')$$),
    ($$SELECT ambimint.convert(1, 'DEM', 'EUR', 'triangulate:')$$),
    ($$SELECT ambimint.convert(1, 'DEM', 'EUR', 'fast')$$),
    ($$SELECT ambimint.convert(1, 'DEM', 'EUR', 'legal,')$$),
    ($$SELECT * FROM ambimint.window_texts('1', 'DEM', '')$$),
    ($$SELECT * FROM ambimint.window_texts('1', 'DEM', 'e')$$),
    ($$SELECT * FROM ambimint.window_texts('1', 'DEM', '€')$$)
) AS t(query);

-- The session goes on after its errors.
SELECT ambimint.convert(1, 'EUR', 'DEM') AS still_answering;
