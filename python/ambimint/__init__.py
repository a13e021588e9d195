"""Exact conversions between the euro and the currencies it replaced.

The same core as the ambimint window and ambimint-convert: an amount is
read as the window reads it and converted at the fixed rates, its texts
byte for byte the tool's. Results come as decimal.Decimal (never a binary
float) or as the window's texts.

    >>> import ambimint
    >>> ambimint.convert("100", "DEM", "EUR")
    Decimal('51.13')
    >>> ambimint.convert(["100", "1.5"], "DEM", "EUR", texts="value")
    [Decimal('51.1291881196218'), Decimal('0.766937821794328')]

A pandas Series keeps its index; a NumPy array its shape. Many amounts are
converted in one pass of native code that runs without the interpreter's
lock, so threads converting at once run side by side.
"""

from __future__ import annotations

import dataclasses
import datetime
import decimal
import numbers
import os
import sys
from typing import NamedTuple

from . import _ambimint

__all__ = ["convert", "window", "rates", "convert_ledger", "Rate", "Row", "LedgerSummary"]
__version__ = "1.2.0"

_TEXTS = {"rounded": 0, "value": 1, "text": 2}
_INVALID, _OVERFLOW = 2, 3


class Rate(NamedTuple):
    """One of the 22 currencies: the rate is one euro in it, as the regulation states it."""

    code: str
    name: str
    rate: decimal.Decimal
    date: datetime.date
    regulation: str
    decimals: int


class Row(NamedTuple):
    """One of the window's twelve rows."""

    currency: str
    value: str
    rounded: str


@dataclasses.dataclass(frozen=True)
class LedgerSummary:
    """What a ledger conversion did, as ambimint-convert --csv reports it.

    failures holds (record, input line, reason) for the first failed
    records; message is the tool's line about them ("" when none failed),
    warning its line about amounts that look like grouped thousands.
    """

    records: int
    failed: int
    failures: list[tuple[int, int, str]]
    grouped_looking: int
    message: str
    warning: str


def _currency(code: object, what: str) -> int:
    if not isinstance(code, str):
        raise TypeError(f"{what} must be a currency code (str), not {type(code).__name__}")
    index = _ambimint.find_rate(code)
    if index < 0:
        raise ValueError(f"{what}: unknown currency {code!r}; expected {_ambimint.rate_code_list()}")
    return index


def _missing_markers() -> tuple:
    # Only a program that imported pandas can hold its markers.
    pandas = sys.modules.get("pandas")
    return (pandas.NA, pandas.NaT) if pandas is not None else ()


def _is_scalar(amounts: object) -> bool:
    return isinstance(amounts, (str, bytes, decimal.Decimal, numbers.Number)) or amounts is None


def _shown(item: object) -> str:
    try:
        shown = repr(item)
    except ValueError:  # an int of more digits than Python spells out
        return f"an int of {int(item).bit_length() * 30103 // 100000 + 1} digits"
    return shown if len(shown) <= 80 else shown[:76] + "..." + shown[-1]


def _raise_failure(failure: tuple, item: object, where: str, source: str, target: str) -> None:
    code, _, number = failure
    item = _shown(item)
    if code == _OVERFLOW:
        raise OverflowError(f"{item}{where} overflows: in {target} (from {source}) it is beyond the "
                            "80-bit range (Floating point overflow.)")
    why = "its magnitude is beyond what the converter reads" if number else "not a valid value"
    raise ValueError(f"{item}{where} is not an amount ({why})")


def convert(amounts, source, target, *, legal=False, mode=None, texts="rounded", decimal_symbol=".",
            errors="raise"):
    """Converts amounts from the currency `source` to `target` (codes as in rates(); "EUR" is Euro).

    amounts: a str, decimal.Decimal or int, a list or tuple of them, a NumPy
    array of strings (U or S) or objects, or a pandas Series. The result has
    the same shape: a scalar, a list, a tuple, an array of objects, or a
    Series with the same index, named after the input and the target
    ("Betrag_Euro", "Betrag_Euro_value") as the CSV mode names its columns.
    None, NaN and pandas' NA stand for a missing amount and give one.

    texts: "rounded" gives each result as a Decimal of the target's
    customary decimals, "value" as a Decimal of 15 significant digits, and
    "text" as the rounded text the window shows, written with decimal_symbol.

    legal: the exact route of the euro regulations instead of the window's
    80-bit arithmetic; mode picks its variants ("round-up",
    "triangulate:3", or a list of both) and implies legal.

    decimal_symbol: the symbol the amounts are written with (and "text"
    results); Decimal and int amounts are written with it for you.

    errors: "raise" makes a text that is not an amount a ValueError naming
    it and its position; "coerce" gives a missing value (None) for it
    instead, as pandas does. An overflow is always an OverflowError. A
    binary float is refused (TypeError): it lost the amount's decimal digits.
    """
    src = _currency(source, "source")
    dst = _currency(target, "target")
    if texts not in _TEXTS:
        raise ValueError(f"texts takes 'rounded', 'value' or 'text', not {texts!r}")
    if errors not in ("raise", "coerce"):
        raise ValueError(f"errors takes 'raise' or 'coerce', not {errors!r}")
    if not isinstance(decimal_symbol, str):
        raise TypeError("decimal_symbol must be a str of one character")
    triangulate, round_up = 0, False
    if mode is not None:
        words = mode.split(",") if isinstance(mode, str) else list(mode)
        triangulate, round_up = _ambimint.legal_mode([str(w).strip() for w in words])
        legal = True
    source_code = _ambimint.rates()[src][0]
    target_code = _ambimint.rates()[dst][0]

    def run(flat, item_at, where_at):
        result, failure = _ambimint.convert(flat, src, dst, bool(legal), triangulate, round_up, _TEXTS[texts],
                                            decimal_symbol, errors == "coerce", _missing_markers())
        if failure is not None:
            _raise_failure(failure, item_at(failure[1]), where_at(failure[1]), source_code, target_code)
        return result

    if _is_scalar(amounts):
        return run([amounts], lambda _: amounts, lambda _: "")[0]

    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(amounts, pandas.Series):
        values = amounts.to_numpy(dtype=object)
        index = amounts.index
        result = run(values, lambda i: values[i], lambda i: f" at position {i} (index {index[i]!r})")
        name = target_code if texts != "value" else target_code + "_value"
        if amounts.name is not None:
            name = f"{amounts.name}_{name}"
        return pandas.Series(result, index=index, name=name, dtype=object)
    if pandas is not None and isinstance(amounts, (pandas.DataFrame, pandas.Index)):
        raise TypeError(f"amounts may be a Series, not a {type(amounts).__name__}; convert its column")

    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(amounts, numpy.ndarray):
        if amounts.dtype.kind in "iu":
            flat = amounts.astype(object).reshape(-1)
        else:
            flat = numpy.ascontiguousarray(amounts).reshape(-1)
        shape = amounts.shape
        where = (lambda i: f" at position {numpy.unravel_index(i, shape)}") if len(shape) > 1 else \
            (lambda i: f" at position {i}")
        return run(flat, lambda i: flat[i], where).reshape(shape)

    if isinstance(amounts, tuple):
        return tuple(run(amounts, lambda i: amounts[i], lambda i: f" at position {i}").tolist())
    if not isinstance(amounts, list):
        try:
            amounts = list(amounts)
        except TypeError:
            raise TypeError(f"amounts must be an amount, a sequence of them, a NumPy array or a pandas Series, "
                            f"not {type(amounts).__name__}") from None
    return run(amounts, lambda i: amounts[i], lambda i: f" at position {i}").tolist()


def window(amount, source, decimal_symbol=".") -> list[Row]:
    """The window's twelve rows for `amount` in `source`, as ambimint-convert --batch writes them.

    Each row is (currency, value text, rounded text), Euro first, then ATS,
    BEF, DEM, ESP, FIM, FRF, IEP, ITL, LUF, NLG, PTE; the texts use
    decimal_symbol. `source` may be any of the 22 codes. A text that is not
    an amount is a ValueError, an overflow an OverflowError.
    """
    src = _currency(source, "source")
    if not isinstance(decimal_symbol, str):
        raise TypeError("decimal_symbol must be a str of one character")
    text = amount
    if isinstance(amount, (decimal.Decimal, int)) and not isinstance(amount, bool):
        text = str(amount).replace(".", decimal_symbol).encode()
    elif isinstance(amount, str):
        # A lone surrogate stays a byte no amount holds.
        text = amount.encode("utf-8", "surrogateescape")
    elif not isinstance(amount, bytes):
        raise TypeError(f"amount must be a str, decimal.Decimal or int, not {type(amount).__name__}")
    try:
        rows = _ambimint.window(text, src, decimal_symbol)
    except UnicodeEncodeError:
        raise ValueError(f"{amount!r} is not an amount (not a valid value)") from None
    except ValueError as e:
        if str(e) == "overflow":
            raise OverflowError(f"{amount!r} overflows in the window's rows (Floating point overflow.)") from None
        if str(e) != "invalid":
            raise
        raise ValueError(f"{amount!r} is not an amount (not a valid value)") from None
    return [Row(*row) for row in rows]


_RATES: list[Rate] = []


def rates() -> list[Rate]:
    """The 22 currencies: Euro, the eleven it replaced first and the ten it replaced later."""
    if not _RATES:
        _RATES.extend(Rate(code, name, decimal.Decimal(rate), datetime.date.fromisoformat(date), regulation, decimals)
                      for code, name, rate, date, regulation, decimals in _ambimint.rates())
    return list(_RATES)


def _option_value(name: str, value: object):
    if value is True:
        return None
    if isinstance(value, (list, tuple)):
        if not all(isinstance(v, str) for v in value):
            raise TypeError(f"{name} takes a str or a list of str")
        return ",".join(value)
    if isinstance(value, int) and not isinstance(value, bool):
        return str(value)
    if isinstance(value, str):
        return value
    raise TypeError(f"{name} takes a str, an int or True, not {type(value).__name__}")


def convert_ledger(src, dst, /, **options) -> LedgerSummary:
    """Converts a CSV ledger as ambimint-convert --csv does, to the same bytes.

    src and dst: a path, or a file object opened in binary mode (dst is
    written as a stream; a path is replaced whole once the run completes).
    options: the tool's long options by name, dashes as underscores and
    `from` as from_: amount="Betrag", from_="DEM", to="EUR" (or a list),
    delimiter=";", decimal_symbol=",", thousands_separator=".",
    texts="both", legal=True, triangulate=3, threads=4, no_header=True...
    A flag is True (False leaves it out). An option the tool refuses, a
    column the header lacks or an input that cannot be a ledger is a
    ValueError with the tool's message; a read or write error an OSError.
    Records that fail do not raise: the summary names them, as the tool does.
    """
    given = []
    for key, value in options.items():
        name = key.rstrip("_").replace("_", "-")
        if value is False or value is None:
            continue
        given.append((name, _option_value(name, value)))

    def path_or_file(f, role):
        if isinstance(f, (str, bytes, os.PathLike)):
            return os.fsdecode(f)
        if not hasattr(f, "read" if role == "src" else "write"):
            raise TypeError(f"{role} must be a path or a binary file object, not {type(f).__name__}")
        return f

    parts = _ambimint.convert_ledger(path_or_file(src, "src"), path_or_file(dst, "dst"), given)
    return LedgerSummary(**parts)
