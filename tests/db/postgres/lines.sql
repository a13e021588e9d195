-- Lines of CURRENCY<TAB>AMOUNT answered as the batch tool answers them:
-- the window's 24 texts, or the legal route's 12 rounded ones, or ERROR
-- and the message.
CREATE EXTENSION IF NOT EXISTS ambimint;
CREATE TABLE lines (n bigserial PRIMARY KEY, line text NOT NULL);

CREATE FUNCTION window_line(line text, symbol text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    answer text;
BEGIN
    SELECT string_agg(value || E'\t' || rounded, E'\t' ORDER BY n) INTO answer
    FROM ambimint.window_texts(substr(line, strpos(line, E'\t') + 1), split_part(line, E'\t', 1), symbol)
         WITH ORDINALITY AS t(currency, value, rounded, n);
    RETURN answer;
EXCEPTION WHEN OTHERS THEN
    RETURN 'ERROR' || E'\t' || SQLERRM;
END $$;

CREATE FUNCTION legal_line(line text, mode text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    answer text;
    amount numeric := substr(line, strpos(line, E'\t') + 1)::numeric;
BEGIN
    SELECT string_agg(ambimint.convert(amount, split_part(line, E'\t', 1), code, mode)::text, E'\t' ORDER BY n)
    INTO answer
    FROM unnest(ARRAY['Euro', 'ATS', 'BEF', 'DEM', 'ESP', 'FIM', 'FRF', 'IEP', 'ITL', 'LUF', 'NLG', 'PTE'])
         WITH ORDINALITY AS t(code, n);
    RETURN answer;
EXCEPTION WHEN OTHERS THEN
    RETURN 'ERROR' || E'\t' || SQLERRM;
END $$;

-- Anything at all, for the fuzz run: every function, every error caught.
CREATE FUNCTION fuzz_line(line text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    source text := split_part(line, E'\t', 1);
    amount text := substr(line, strpos(line, E'\t') + 1);
    answer text := window_line(line, '.') || window_line(line, ',');
BEGIN
    BEGIN
        answer := answer || ambimint.convert(amount::numeric, source, 'EUR')::text
                         || ambimint.convert(amount::numeric, 'Euro', source, 'round-up,triangulate:3')::text
                         || ambimint.convert_exact(amount::numeric, source, 'ITL')::text;
    EXCEPTION WHEN OTHERS THEN
        answer := answer || SQLSTATE;
    END;
    RETURN answer;
END $$;
