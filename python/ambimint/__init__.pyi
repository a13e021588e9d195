import datetime
import decimal
import os
from typing import IO, Any, Literal, NamedTuple, Sequence, TypeVar, overload

import numpy as np

__version__: str

_Amount = str | bytes | decimal.Decimal | int
_Result = decimal.Decimal | str | None
_Texts = Literal["rounded", "value", "text"]
_Errors = Literal["raise", "coerce"]
_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]

class Rate(NamedTuple):
    code: str
    name: str
    rate: decimal.Decimal
    date: datetime.date
    regulation: str
    decimals: int

class Row(NamedTuple):
    currency: str
    value: str
    rounded: str

class LedgerSummary:
    records: int
    failed: int
    failures: list[tuple[int, int, str]]
    grouped_looking: int
    message: str
    warning: str
    def __init__(self, records: int, failed: int, failures: list[tuple[int, int, str]], grouped_looking: int,
                 message: str, warning: str) -> None: ...

_S = TypeVar("_S")

@overload
def convert(amounts: _Amount | None, source: str, target: str, *, legal: bool = ...,
            mode: str | Sequence[str] | None = ..., texts: _Texts = ..., decimal_symbol: str = ...,
            errors: _Errors = ...) -> _Result: ...
@overload
def convert(amounts: np.ndarray[Any, Any], source: str, target: str, *, legal: bool = ...,
            mode: str | Sequence[str] | None = ..., texts: _Texts = ..., decimal_symbol: str = ...,
            errors: _Errors = ...) -> np.ndarray[Any, np.dtype[np.object_]]: ...
@overload
def convert(amounts: tuple[_Amount | None, ...], source: str, target: str, *, legal: bool = ...,
            mode: str | Sequence[str] | None = ..., texts: _Texts = ..., decimal_symbol: str = ...,
            errors: _Errors = ...) -> tuple[_Result, ...]: ...
@overload
def convert(amounts: Any, source: str, target: str, *, legal: bool = ...,
            mode: str | Sequence[str] | None = ..., texts: _Texts = ..., decimal_symbol: str = ...,
            errors: _Errors = ...) -> Any: ...
def window(amount: _Amount, source: str, decimal_symbol: str = ...) -> list[Row]: ...
def rates() -> list[Rate]: ...
def convert_ledger(src: _Path | IO[bytes], dst: _Path | IO[bytes], /, **options: str | int | bool | Sequence[str]
                   ) -> LedgerSummary: ...
