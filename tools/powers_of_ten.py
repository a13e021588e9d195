#!/usr/bin/env python3
"""Prints the nearest 80-bit extended values of the powers of ten that the
scaling rule uses, as exact (significand, power of two) pairs for core/powers.h.

Exact integer arithmetic: the top 64 bits of 10^n, rounded to nearest with
ties to even; a 64-bit significand is held without rounding."""


def nearest80(n):
    v = 10 ** n
    bits = v.bit_length()
    shift = bits - 64
    if shift <= 0:
        return v << -shift, bits - 1
    sig, rest = v >> shift, v & ((1 << shift) - 1)
    half = 1 << (shift - 1)
    if rest > half or (rest == half and sig & 1):
        sig += 1
    exp = bits - 1
    if sig == 1 << 64:
        sig, exp = sig >> 1, exp + 1
    return sig, exp


def emit(name, powers):
    print(f"inline constexpr Float80 {name}[] = {{")
    for p in powers:
        sig, exp = nearest80(p)
        print(f"    Float80FromParts(0x{sig:016X}, {exp - 63}),  // 1e{p}")
    print("};")


emit("kSmallPowers", list(range(32)))
emit("kMediumPowers", [32 * i for i in range(16)])
emit("kLargePowers", [512 * i for i in range(10)])
