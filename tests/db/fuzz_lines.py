#!/usr/bin/env python3
"""Random CURRENCY<TAB>TEXT lines for the databases' fuzz runs: amounts
near and far from valid ones, huge and tiny exponents, long digit runs,
stray signs, separators and non-ASCII letters, currencies right, wrong and
oddly spelt. Usage: fuzz_lines.py SEED LINES"""
import random
import sys

seed, count = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)
CODES = ["Euro", "EUR", "ATS", "BEF", "DEM", "ESP", "FIM", "FRF", "IEP", "ITL", "LUF", "NLG", "PTE",
         "GRD", "SIT", "CYP", "MTL", "SKK", "EEK", "LVL", "LTL", "HRK", "BGN"]
PIECES = ["0", "1", "9", "5", "-", "+", ".", ",", "e", "E", " ", "e-", "e+", "€", "ß", "\u00a0", "x", "'", "NaN"]


def currency():
    r = rng.random()
    if r < 0.7:
        return rng.choice(CODES)
    if r < 0.8:
        return rng.choice(CODES).lower()
    return "".join(rng.choice("ABCDEFXYZ€ 1") for _ in range(rng.randint(0, 5)))


def amount():
    r = rng.random()
    if r < 0.3:
        return "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 12)))
    if r < 0.5:
        sign = rng.choice(["", "-"])
        return f"{sign}{rng.randint(0, 10**rng.randint(1, 30))}.{rng.randint(0, 10**6)}e{rng.randint(-5000, 5000)}"
    if r < 0.6:
        return rng.choice("123456789") + "".join(rng.choice("0123456789") for _ in range(rng.randint(100, 6000)))
    if r < 0.7:
        return "0." + "0" * rng.randint(0, 5000) + str(rng.randint(1, 99))
    return f"{rng.uniform(-1e6, 1e6):.{rng.randint(0, 8)}f}"


for _ in range(count):
    print(f"{currency()}\t{amount()}")
