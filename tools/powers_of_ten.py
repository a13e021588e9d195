#!/usr/bin/env python3
"""Prints the nearest 80-bit extended values of the powers of ten that the
scaling rule uses, as C++ initialisers {exponent word, significand}.

Exact integer arithmetic: the top 64 bits of 10^n, rounded to nearest with
ties to even."""


def nearest80(n):
    v = 10 ** n
    bits = v.bit_length()
    shift = bits - 64
    if shift <= 0:
        sig, exp = v << -shift, bits - 1
    else:
        sig, rest = v >> shift, v & ((1 << shift) - 1)
        half = 1 << (shift - 1)
        if rest > half or (rest == half and sig & 1):
            sig += 1
        exp = bits - 1
        if sig == 1 << 64:
            sig, exp = sig >> 1, exp + 1
    return exp + 16383, sig


def emit(name, powers):
    print(f"// 10^{powers[0]} ... 10^{powers[-1]}")
    print(f"constexpr Float80Bits {name}[] = {{")
    for p in powers:
        e, s = nearest80(p)
        print(f"    {{0x{e:04X}, 0x{s:016X}}},  // 1e{p}")
    print("};")


emit("kSmall", list(range(32)))
emit("kMedium", [32 * i for i in range(16)])
emit("kLarge", [512 * i for i in range(10)])
