#!/usr/bin/env python3
"""The amounts of the ledger fixtures as CURRENCY<TAB>AMOUNT lines with a
'.' decimal point: what the legal route is compared on, in the tool and in
a database. Amounts that are not plain numbers once their grouping is
removed are left out (the databases take numbers, not texts)."""
import csv
import re
import sys

NNBSP, NBSP = "\u202f", "\u00a0"
# name: encoding, delimiter, header line, amount column, currency column or
# fixed currency, decimal symbol, thousands separator (as the CSV tests read them)
FIXTURES = {
    "german": ("utf-8-sig", ";", 1, "Betrag", "=DEM", ",", "."),
    "bank": ("utf-8-sig", ";", 5, "Betrag", "=DEM", ",", "."),
    "french": ("utf-8-sig", ";", 1, "Montant", "Devise", ",", NNBSP),
    "french-nbsp": ("utf-8-sig", ";", 1, "Montant", "=FRF", ",", NBSP),
    "windows-1252": ("cp1252", ";", 1, "Betrag", "Währung", ",", "."),
    "windows-1251": ("cp1251", ";", 1, "Сума", "=BGN", ",", " "),
    "windows-1253": ("cp1253", ";", 1, "Ποσό", "=GRD", ",", "."),
    "cp850": ("cp850", ";", 1, "Betrag", "Währung", ",", "."),
    "utf16": ("utf-16", ",", 1, "Amount", "Currency", ".", ""),
    "quoted": ("utf-8-sig", ",", 1, "price, net", "Currency", ".", ""),
    "mixed": ("utf-8-sig", ",", 1, "amount", "currency", ".", ""),
    "ragged": ("utf-8-sig", ",", 1, "amount", "currency", ".", ""),
    "lire": ("utf-8-sig", ",", 1, "Importo", "=ITL", ".", ""),
}
PLAIN = re.compile(r"-?[0-9]+(\.[0-9]+)?")


def amounts(folder, name):
    encoding, delimiter, header_line, amount, currency, symbol, grouping = FIXTURES[name]
    with open(f"{folder}/{name}.csv", encoding=encoding, newline="") as f:
        rows = list(csv.reader(f, delimiter=delimiter))[header_line - 1:]
    header = rows[0]
    for row in rows[1:]:
        record = dict(zip(header, row))
        text = record.get(amount, "").strip()
        if grouping:
            text = text.replace(grouping, "")
        text = text.replace(symbol, ".") if symbol != "." else text
        code = currency[1:] if currency.startswith("=") else record.get(currency, "").strip()
        if PLAIN.fullmatch(text) and code:
            yield f"{code}\t{text}"


def main():
    folder = sys.argv[1]
    lines = [line for name in FIXTURES for line in amounts(folder, name)]
    if not lines:
        sys.exit(f"no amounts found in {folder}: the fixtures changed")
    sys.stdout.write("".join(line + "\n" for line in lines))


main()
