\echo Use "CREATE EXTENSION ambimint" to load this file. \quit

-- Every function is a pure function of its arguments: the planner may run
-- it in parallel workers, fold it, and index or store its results.

CREATE FUNCTION ambimint.convert(amount numeric, source text, target text, mode text DEFAULT 'legal')
RETURNS numeric
AS 'MODULE_PATHNAME', 'ambimint_convert'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION ambimint.convert(numeric, text, text, text) IS
'The legal conversion rounded to the target''s customary decimals; mode legal, round-up or triangulate:N';

CREATE FUNCTION ambimint.convert_exact(amount numeric, source text, target text)
RETURNS numeric
AS 'MODULE_PATHNAME', 'ambimint_convert_exact'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION ambimint.convert_exact(numeric, text, text) IS
'The legal conversion unrounded: every digit when the decimal ends, else 40 significant digits';

CREATE FUNCTION ambimint.window_texts(amount text, source text, decimal_symbol text DEFAULT '.')
RETURNS TABLE (currency text, value text, rounded text)
AS 'MODULE_PATHNAME', 'ambimint_window_texts'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 12;

COMMENT ON FUNCTION ambimint.window_texts(text, text, text) IS
'The window''s twelve rows of texts for an amount typed in a currency';

CREATE FUNCTION ambimint.rate_table(OUT code text, OUT name text, OUT rate text, OUT date text,
                                       OUT regulation text, OUT decimals integer)
RETURNS SETOF record
AS 'MODULE_PATHNAME', 'ambimint_rate_table'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 22;

CREATE VIEW ambimint.rates AS
SELECT code, name, rate::numeric AS rate, date::date AS date, regulation, decimals
FROM ambimint.rate_table();

COMMENT ON VIEW ambimint.rates IS 'The 22 currencies: units per euro, when and by which regulation';
