import concurrent.futures
import decimal
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import ambimint

D = Decimal


@pytest.mark.parametrize("amount, source, target, kwargs, expected", [
    ("100", "DEM", "EUR", {}, D("51.13")),
    ("100", "DEM", "Euro", {"texts": "value"}, D("51.1291881196218")),
    ("100", "dem", "ITL", {"texts": "text"}, "99000"),
    ("1,5", "DEM", "EUR", {"decimal_symbol": ",", "texts": "text"}, "0,77"),
    (D("1.5"), "DEM", "EUR", {"decimal_symbol": ",", "texts": "text"}, "0,77"),
    (D("1E+3"), "DEM", "EUR", {}, D("511.29")),
    (10**20, "DEM", "EUR", {"texts": "value"}, D("5.11291881196218E+19")),
    (np.int64(100), "DEM", "EUR", {}, D("51.13")),
    (b"100", "DEM", "EUR", {}, D("51.13")),
    ("  -5 ", "FRF", "EUR", {}, D("-0.76")),
    ("2000", "BGN", "EUR", {}, D("1022.58")),
    # The exact route and its variants.
    ("2000", "BGN", "EUR", {"mode": "round-up"}, D("1022.59")),
    ("100", "DEM", "FRF", {"legal": True, "texts": "value"}, D("335.385488513828")),
    ("100", "DEM", "FRF", {"mode": "triangulate:3", "texts": "value"}, D("335.38425453")),
    ("100", "DEM", "FRF", {"mode": ["triangulate:3", "round-up"]}, D("335.39")),
    ("1e20", "Euro", "DEM", {"texts": "text"}, "1.95583E20"),
    (None, "DEM", "EUR", {}, None),
    (float("nan"), "DEM", "EUR", {}, None),
    (D("NaN"), "DEM", "EUR", {}, None),
    ("x", "DEM", "EUR", {"errors": "coerce"}, None),
])
def test_one_amount(amount, source, target, kwargs, expected):
    result = ambimint.convert(amount, source, target, **kwargs)
    assert result == expected and type(result) is type(expected)


def test_shapes_are_kept():
    assert ambimint.convert(["100", None, "1"], "DEM", "EUR") == [D("51.13"), None, D("0.51")]
    assert ambimint.convert(("100",), "DEM", "EUR") == (D("51.13"),)
    assert ambimint.convert(iter(["1"]), "DEM", "EUR") == [D("0.51")]
    assert ambimint.convert([], "DEM", "EUR") == []
    grid = ambimint.convert(np.array([["100", "1"], ["2", "3"]]), "DEM", "EUR")
    assert grid.shape == (2, 2) and grid.dtype == object and grid[1, 0] == D("1.02")
    # A view that is not contiguous: every second column of a Fortran array.
    wide = np.asfortranarray(np.array([["1", "x", "2"], ["3", "y", "4"]]))[:, ::2]
    assert ambimint.convert(wide, "DEM", "EUR").tolist() == [[D("0.51"), D("1.02")], [D("1.53"), D("2.05")]]


@pytest.mark.parametrize("make", [
    lambda texts: np.array(texts),                   # U: four bytes a character
    lambda texts: np.array([t.encode() for t in texts]),  # S: UTF-8 bytes
    lambda texts: np.array(texts, dtype=object),
])
def test_numpy_arrays_of_both_kinds(make):
    texts = ["100", "1.5", "-0.005", "1e-3", "100", "  7 "]
    expected = [ambimint.convert(t, "DEM", "EUR", texts="value") for t in texts]
    assert ambimint.convert(make(texts), "DEM", "EUR", texts="value").tolist() == expected


def test_non_ascii_text_in_a_numpy_array_is_no_amount():
    # U+0661 is a digit to Python, not to the window.
    with pytest.raises(ValueError, match="^'\u0661' at position 1 is not an amount"):
        ambimint.convert(np.array(["1", "\u0661"]), "DEM", "EUR")
    assert ambimint.convert(np.array(["1", "\u00e91"]), "DEM", "EUR", errors="coerce").tolist() == [D("0.51"), None]


def test_integer_arrays():
    assert ambimint.convert(np.array([100, -3], dtype=np.int64), "DEM", "EUR").tolist() == [D("51.13"), D("-1.53")]


def test_series_round_trip_keeps_its_index():
    index = pd.Index(["2001-01-02", "2001-01-15", "2001-02-01", "2001-02-02"], name="day")
    amounts = pd.Series(["-1250,00", "4321,5", None, "abc"], index=index, name="Betrag")
    euros = ambimint.convert(amounts, "DEM", "EUR", decimal_symbol=",", errors="coerce")
    assert euros.name == "Betrag_Euro" and euros.index.equals(index) and euros.dtype == object
    assert euros.tolist() == [D("-639.11"), D("2209.55"), None, None]
    assert euros.isna().tolist() == [False, False, True, True]
    back = ambimint.convert(euros, "EUR", "DEM", texts="value")
    assert back.name == "Betrag_Euro_DEM_value" and back.index.equals(index)
    assert back.tolist() == ambimint.convert(euros.tolist(), "EUR", "DEM", texts="value")
    assert ambimint.convert(pd.Series(["1"]), "DEM", "EUR").name == "Euro"
    # pandas' own string type and its NA.
    typed = pd.Series(["1", pd.NA], dtype="string", index=[10, 20])
    assert ambimint.convert(typed, "DEM", "EUR").tolist() == [D("0.51"), None]


def test_bad_amounts_are_named_with_their_position():
    with pytest.raises(ValueError, match=r"^'1,5' at position 1 is not an amount \(not a valid value\)$"):
        ambimint.convert(["1", "1,5"], "DEM", "EUR")
    with pytest.raises(ValueError, match=r"^'x' at position 2 \(index 'c'\) is not an amount"):
        ambimint.convert(pd.Series(["1", "2", "x"], index=list("abc")), "DEM", "EUR")
    with pytest.raises(ValueError, match=r"^'x' at position \(1, 0\) is not an amount"):
        ambimint.convert(np.array([["1", "2"], ["x", "3"]]), "DEM", "EUR")
    with pytest.raises(ValueError, match=r"magnitude is beyond what the converter reads"):
        ambimint.convert([10**5000], "DEM", "EUR")
    with pytest.raises(ValueError, match=r"^'Infinity' is not an amount"):
        ambimint.convert("Infinity", "DEM", "EUR")


def test_overflow_is_an_overflow_error_even_when_coercing():
    with pytest.raises(OverflowError, match=r"^'1e4931' at position 1 overflows: in ATS \(from Euro\)"):
        ambimint.convert(["1", "1e4931"], "Euro", "ATS", errors="coerce")
    with pytest.raises(OverflowError):
        ambimint.convert("9.4e4931", "IEP", "EUR", legal=True)


def test_unknown_currency_lists_the_codes():
    codes = "Euro, ATS, BEF, DEM, ESP, FIM, FRF, IEP, ITL, LUF, NLG, PTE, GRD, SIT, CYP, MTL, SKK, EEK, LVL, LTL, HRK or BGN"
    with pytest.raises(ValueError, match="^source: unknown currency 'XEU'; expected " + codes + "$"):
        ambimint.convert("1", "XEU", "EUR")
    with pytest.raises(ValueError, match="^target: unknown currency ''; expected Euro, "):
        ambimint.convert("1", "DEM", "")


@pytest.mark.parametrize("call, error, message", [
    (lambda: ambimint.convert(1.5, "DEM", "EUR"), TypeError, "binary float"),
    (lambda: ambimint.convert(np.array([1.5]), "DEM", "EUR"), TypeError, "holds no exact amounts"),
    (lambda: ambimint.convert([True], "DEM", "EUR"), TypeError, "position 0 is bool"),
    (lambda: ambimint.convert([object()], "DEM", "EUR"), TypeError, "position 0 is object"),
    (lambda: ambimint.convert(pd.DataFrame({"a": ["1"]}), "DEM", "EUR"), TypeError, "not a DataFrame"),
    (lambda: ambimint.convert("1", "DEM", "EUR", texts="both"), ValueError, "texts takes"),
    (lambda: ambimint.convert("1", "DEM", "EUR", errors="ignore"), ValueError, "errors takes"),
    (lambda: ambimint.convert("1", "DEM", "EUR", decimal_symbol="1"), ValueError, "decimal_symbol: cannot be"),
    (lambda: ambimint.convert("1", "DEM", "EUR", decimal_symbol=".."), ValueError, "exactly one character"),
    (lambda: ambimint.convert("1", "DEM", "EUR", mode="triangulate:2"), ValueError,
     "triangulate:N takes a number of decimals from 3 to 1000"),
    (lambda: ambimint.convert("1", "DEM", "EUR", mode="fast"), ValueError, "mode takes"),
    (lambda: ambimint.convert("1", 3, "EUR"), TypeError, "source must be a currency code"),
])
def test_refused_calls(call, error, message):
    with pytest.raises(error, match=message):
        call()


def _ledger_texts(run_tool, amounts, source, target, options):
    ledger = ("a\n" + "".join(f'"{a}"\n' for a in amounts)).encode()
    done = run_tool("--csv", "--amount", "a", "--from", source, "--to", target, "--texts", "both", *options, input=ledger)
    lines = done.stdout.decode().splitlines()[1:]
    return [line.rsplit(",", 3)[1:3] for line in lines]


@pytest.mark.parametrize("mode, options", [
    (None, []), ("legal", ["--legal"]), ("round-up", ["--round-up"]), ("triangulate:3", ["--triangulate", "3"]),
])
@pytest.mark.parametrize("source, target", [("DEM", "FRF"), ("BGN", "EUR"), ("Euro", "ITL"), ("LUF", "BEF")])
def test_the_routes_give_the_tools_texts(run_tool, mode, options, source, target):
    amounts = ["100", "0.005", "-2000", "1234567.891", "1e-7", "7e15", "0", "0.125", "999999999999.995"]
    texts = _ledger_texts(run_tool, amounts, source, target, options)
    kwargs = {"mode": mode} if mode else {}
    rounded = ambimint.convert(amounts, source, target, texts="text", **kwargs)
    values = ambimint.convert(amounts, source, target, texts="value", **kwargs)
    assert [[D(v), r] for r, v in texts] == [[v, r] for v, r in zip(values, rounded)]


def test_threads_calling_at_once():
    rng = np.random.default_rng(7)
    batches = [np.array([f"{x}.{y:02d}" for x, y in zip(rng.integers(-10**9, 10**9, 20000), rng.integers(0, 100, 20000))])
               for _ in range(16)]
    pairs = [("DEM", "EUR"), ("Euro", "FRF"), ("BGN", "ITL"), ("IEP", "PTE")]
    modes = [None, "triangulate:3"]
    jobs = [(b, pairs[i % 4], modes[i % 2]) for i, b in enumerate(batches)]
    alone = [ambimint.convert(b, s, t, mode=m) for b, (s, t), m in jobs]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        together = list(pool.map(lambda job: ambimint.convert(job[0], *job[1], mode=job[2]), jobs * 2))
    for i, result in enumerate(together):
        assert result.tolist() == alone[i % len(jobs)].tolist()


def test_results_are_decimals_not_floats():
    # 538 of a million such ties go wrong through binary floats.
    tie = ambimint.convert("0.005", "Euro", "DEM", texts="value")
    assert tie == D("0.00977915") and isinstance(tie, decimal.Decimal)
