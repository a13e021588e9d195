// The x87 80-bit extended format that every amount, rate and figure uses.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace ambimint {

// On x86-64 GCC and Clang `long double` is the x87 format itself: a 64-bit
// significand with an explicit integer bit and a 15-bit exponent. Every
// operation on it rounds once, to nearest with ties to even, as long as the
// x87 precision control is "extended" (the Linux default; see
// EstablishFloatEnvironment).
using Float80 = long double;
static_assert(std::numeric_limits<Float80>::digits == 64,
              "Float80 needs the x87 extended type (64-bit significand)");
static_assert(std::numeric_limits<Float80>::max_exponent == 16384,
              "Float80 needs the x87 extended type (15-bit exponent)");
static_assert(std::numeric_limits<Float80>::is_iec559);

// A Float80 as its two stored fields: the exponent word (sign in bit 15,
// biased exponent in bits 14..0) and the 64-bit significand.
struct Float80Bits {
    uint16_t exponentWord;
    uint64_t significand;
};

// {0x3FFF, 0x8000000000000000} -> 1.0; {0xBFFF, 0xC000000000000000} -> -1.5
inline Float80 MakeFloat80(Float80Bits bits)
{
    Float80 value = 0;
    std::memcpy(reinterpret_cast<unsigned char*>(&value), &bits.significand, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &bits.exponentWord, 2);
    return value;
}

inline Float80Bits BitsOf(Float80 value)
{
    Float80Bits bits{};
    std::memcpy(&bits.significand, reinterpret_cast<const unsigned char*>(&value), 8);
    std::memcpy(&bits.exponentWord, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
    return bits;
}

inline int BiasedExponent(Float80 value) { return BitsOf(value).exponentWord & 0x7FFF; }

// Exact bit equality; unlike ==, it tells -0 from +0.
inline bool SameBits(Float80 a, Float80 b)
{
    Float80Bits x = BitsOf(a), y = BitsOf(b);
    return x.exponentWord == y.exponentWord && x.significand == y.significand;
}

// Finite values only reach the formatters; an infinity here means a product
// left the range. Works with every floating-point exception masked. A
// comparison, not a look at the bits: reading part of a value just stored by
// the x87 unit stalls the pipeline.
inline bool IsOverflow(Float80 value)
{
    return !(value <= std::numeric_limits<Float80>::max() && value >= -std::numeric_limits<Float80>::max());
}

// True for zeros and for magnitudes below 2^-16382 (biased exponent 0).
inline bool HasZeroExponent(Float80 value)
{
    return value < std::numeric_limits<Float80>::min() && value > -std::numeric_limits<Float80>::min();
}

// e with 2^e <= |value| < 2^(e+1), for a finite value with a nonzero
// biased exponent: the biased exponent minus 16383.
inline int UnbiasedExponent(Float80 value)
{
#if defined(__x86_64__) || defined(__i386__)
    Float80 significand, exponent;
    asm("fxtract" : "=t"(significand), "=u"(exponent) : "0"(value));
    (void)significand;
    return static_cast<int>(exponent);
#else
    return BiasedExponent(value) - 16383;
#endif
}

// Full 64-bit precision, round to nearest, every exception masked and no flag
// pending. Masked, because the window toolkit must never meet a SIGFPE:
// overflow is detected on the results instead.
void EstablishFloatEnvironment();

} // namespace ambimint
