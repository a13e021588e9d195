#!/usr/bin/env python3
"""The SQLite extension through Python's sqlite3 module: loaded, answering,
failing with the tool's words, and usable where SQLite asks for
deterministic functions. Usage: sqlite_module_test.py EXTENSION"""
import sqlite3
import sys

failed = False


def check(name, expected, actual):
    global failed
    if expected != actual:
        print(f"FAIL {name}: expected [{expected}], got [{actual}]")
        failed = True
    else:
        print(f"ok   {name}")


db = sqlite3.connect(":memory:")
db.enable_load_extension(True)
db.load_extension(sys.argv[1].removesuffix(".so"))
db.enable_load_extension(False)
check("python: convert", ("51.13", "1022.59"),
      db.execute("SELECT ambimint_convert('100', 'DEM', 'EUR'), ambimint_convert(?, 'BGN', 'EUR', 'round-up')",
                 ("2000",)).fetchone())
check("python: window texts", ("DEM", "100", "100.00"),
      db.execute("SELECT * FROM ambimint_window_texts('100', 'DEM') WHERE currency = 'DEM'").fetchone())
check("python: rates", 22, db.execute("SELECT count(*) FROM ambimint_rates").fetchone()[0])
try:
    db.execute("SELECT ambimint_convert('1,5', 'DEM', 'EUR')").fetchone()
    check("python: error", "an error", "none")
except sqlite3.OperationalError as e:
    check("python: error", "Not a valid value.", str(e))
db.execute("CREATE TABLE t (dem TEXT, eur TEXT GENERATED ALWAYS AS (ambimint_convert(dem, 'DEM', 'EUR')))")
db.executemany("INSERT INTO t (dem) VALUES (?)", [("1",), ("2",), (None,)])
check("python: generated column", [("0.51",), ("1.02",), (None,)], db.execute("SELECT eur FROM t").fetchall())
sys.exit(1 if failed else 0)
