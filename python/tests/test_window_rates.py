import datetime
import doctest
import re
from decimal import Decimal

import pytest

import ambimint
from conftest import DATA


@pytest.mark.parametrize("name, symbol", [("public-dot", "."), ("public-comma", ",")])
def test_vectors_through_window_as_the_batch_tool_writes_them(run_tool, name, symbol):
    cases = (DATA / f"{name}.in.tsv").read_text(encoding="utf-8").split("\n")[:-1]
    tool = run_tool("--decimal-symbol", symbol, "--batch", input=(DATA / f"{name}.in.tsv").read_bytes())
    assert tool.stdout == (DATA / f"{name}.out.tsv").read_bytes()
    lines = []
    for case in cases:
        currency, amount = case.split("\t", 1)
        try:
            rows = ambimint.window(amount, currency, symbol)
            lines.append("\t".join(text for row in rows for text in row[1:]))
        except OverflowError:
            lines.append("ERROR\tFloating point overflow.")
        except ValueError:
            lines.append("ERROR\tNot a valid value.")
    assert ("\n".join(lines) + "\n").encode() == tool.stdout


def test_window_rows():
    rows = ambimint.window("100", "DEM")
    assert [r.currency for r in rows] == ["Euro", "ATS", "BEF", "DEM", "ESP", "FIM", "FRF", "IEP", "ITL", "LUF",
                                          "NLG", "PTE"]
    assert rows[0] == ambimint.Row("Euro", "51.1291881196218", "51.13")
    assert rows[9] == rows[2][:0] + ("LUF",) + rows[2][1:]  # LUF repeats BEF's texts
    assert ambimint.window(Decimal("1.5"), "GRD", ",")[0] == ("Euro", "0,00440205429200293", "0,00")
    assert ambimint.window("1", "bgn")[3].rounded == "1.00"


@pytest.mark.parametrize("amount, error", [
    ("1,5", ValueError), ("1\r", ValueError), ("1\n2", ValueError), ("\udcff", ValueError),
    ("1e4931", OverflowError),
])
def test_window_refusals(amount, error):
    with pytest.raises(error, match=r"^'.*' (is not an amount|overflows)"):
        ambimint.window(amount, "Euro")


def test_rates():
    rates = ambimint.rates()
    assert len(rates) == 22 and rates[0].code == "Euro" and rates[0].rate == 1
    dem = rates[3]
    assert dem == ambimint.Rate("DEM", dem.name, Decimal("1.95583"), datetime.date(1999, 1, 1), dem.regulation, 2)
    assert {r.code: r.decimals for r in rates if r.decimals == 0} == {c: 0 for c in ["BEF", "ESP", "ITL", "LUF", "PTE"]}
    bgn = rates[-1]
    assert (bgn.code, bgn.rate, bgn.date) == ("BGN", Decimal("1.95583"), datetime.date(2026, 1, 1))
    assert all(isinstance(r.rate, Decimal) and r.regulation for r in rates)
    rates.clear()  # a copy: the next call is whole again
    assert len(ambimint.rates()) == 22


def test_the_documented_examples():
    result = doctest.testmod(ambimint)
    assert result.attempted > 0 and result.failed == 0


@pytest.mark.parametrize("name, symbol", [("public-dot", "."), ("public-comma", ",")])
def test_vectors_through_convert_into_every_row(name, symbol):
    cases = [line.split("\t", 1) for line in (DATA / f"{name}.in.tsv").read_text(encoding="utf-8").split("\n")[:-1]]
    answers = [line.split("\t") for line in (DATA / f"{name}.out.tsv").read_text(encoding="utf-8").split("\n")[:-1]]
    rows = [r.code for r in ambimint.rates()[:12]]
    by_source = {}
    for (currency, amount), answer in zip(cases, answers):
        if answer != ["ERROR", "Floating point overflow."]:
            by_source.setdefault(currency, []).append((amount, answer))
    for currency, pairs in by_source.items():
        amounts = [amount for amount, _ in pairs]
        for row, target in enumerate(rows):
            texts = ambimint.convert(amounts, currency, target, texts="text", decimal_symbol=symbol, errors="coerce")
            values = ambimint.convert(amounts, currency, target, texts="value", decimal_symbol=symbol, errors="coerce")
            for (amount, answer), text, value in zip(pairs, texts, values):
                if answer[0] == "ERROR":
                    assert (text, value) == (None, None), amount
                else:
                    assert (text, value) == (answer[2 * row + 1], Decimal(answer[2 * row].replace(",", "."))), \
                        (amount, currency, target)


def test_version_is_the_projects():
    from conftest import SOURCE
    project = re.search(r"project\(Ambimint VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
    packaged = re.search(r'^version = "(\S+)"', (SOURCE / "pyproject.toml").read_text(), re.M).group(1)
    assert ambimint.__version__ == project == packaged
