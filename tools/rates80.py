#!/usr/bin/env python3
"""Prints the 80-bit extended multipliers of the conversion rates for
core/rates.cpp, as exponent words and 64-bit significands.

Exact rational arithmetic: each multiplier is the value nearest to the exact
rate, or to its exact reciprocal, rounded to nearest with ties to even.
With --check it also compares the window's table with these values and with
1 / (rate constant) rounded once, the way that table was built."""

import sys
from fractions import Fraction

RATES = [
    ("ATS", "13.7603"), ("BEF", "40.3399"), ("DEM", "1.95583"), ("ESP", "166.386"),
    ("FIM", "5.94573"), ("FRF", "6.55957"), ("IEP", "0.787564"), ("ITL", "1936.27"),
    ("NLG", "2.20371"), ("PTE", "200.482"),
    ("GRD", "340.750"), ("SIT", "239.640"), ("CYP", "0.585274"), ("MTL", "0.429300"),
    ("SKK", "30.1260"), ("EEK", "15.6466"), ("LVL", "0.702804"), ("LTL", "3.45280"),
    ("HRK", "7.53450"), ("BGN", "1.95583"),
]

# The window's constants (rate, inverse factor), as its table states them.
WINDOW = {
    "ATS": ((0x4002, 0xDC2A305532617C1C), (0x3FFB, 0x94D57EB077FD6CD8)),
    "BEF": ((0x4004, 0xA15C0EBEDFA43FE6), (0x3FF9, 0xCB130A45BB5FF45D)),
    "DEM": ((0x3FFF, 0xFA58A32F44912989), (0x3FFE, 0x82E4065472B517B1)),
    "ESP": ((0x4006, 0xA662D0E560418937), (0x3FF7, 0xC4F08CAA053CC3DF)),
    "FIM": ((0x4001, 0xBE436B8F9B13165D), (0x3FFC, 0xAC3974AEEFDD5E7E)),
    "FRF": ((0x4001, 0xD1E7FF583A53B8E5), (0x3FFC, 0x9C1B985D5E39ED17)),
    "IEP": ((0x3FFE, 0xC99DCB5781C714FD), (0x3FFF, 0xA286C700AB6B800E)),
    "ITL": ((0x4009, 0xF208A3D70A3D70A4), (0x3FF4, 0x8762D5F72D15531B)),
    "NLG": ((0x4000, 0x8D0995AAF78FEEF6), (0x3FFD, 0xE855E1675BA096D0)),
    "PTE": ((0x4006, 0xC87B645A1CAC0831), (0x3FF7, 0xA3723346AECA4F7E)),
}


def nearest80(x):
    """(exponent word, significand) of the Float80 nearest to x > 0."""
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    scaled = x / Fraction(2) ** (e - 63)  # in [2^63, 2^64)
    sig, rest = divmod(scaled.numerator, scaled.denominator)
    twice = 2 * rest
    if twice > scaled.denominator or (twice == scaled.denominator and sig & 1):
        sig += 1
    if sig == 1 << 64:
        sig, e = sig >> 63, e + 1
    return e + 16383, sig


def value(bits):
    word, sig = bits
    return Fraction(sig) * Fraction(2) ** ((word & 0x7FFF) - 16383 - 63)


def main():
    check = "--check" in sys.argv
    for code, text in RATES:
        rate = Fraction(text)
        r, f = nearest80(rate), nearest80(1 / rate)
        print(f'    {{"{code}", {{0x{r[0]:04X}, 0x{r[1]:016X}}}, {{0x{f[0]:04X}, 0x{f[1]:016X}}}}},')
        if check and code in WINDOW:
            wr, wf = WINDOW[code]
            once = nearest80(1 / value(wr))
            print(f"      {code}: rate nearest {wr == r}; factor nearest to 1/rate {wf == f}; "
                  f"factor = 1/(rate constant) rounded {wf == once}")


main()
