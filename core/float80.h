// The x87 80-bit extended format that every amount, rate and figure uses,
// chosen here once for the whole program: the x87 itself (`long double`) on
// x86, the same arithmetic in software (SoftFloat80) on every other
// processor and wherever AMBIMINT_SOFT_FLOAT80 is defined. Both give the
// same bits for every operation the core uses.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "assert.h"
#include "softfloat80.h"

#if !defined(AMBIMINT_SOFT_FLOAT80) && (defined(__x86_64__) || defined(__i386__))
#define AMBIMINT_X87_FLOAT80 1
#else
#define AMBIMINT_X87_FLOAT80 0
#endif

namespace ambimint {

#if AMBIMINT_X87_FLOAT80

// On x86 GCC and Clang `long double` is the x87 format itself: a 64-bit
// significand with an explicit integer bit and a 15-bit exponent. Every
// operation on it rounds once, to nearest with ties to even, as long as the
// x87 precision control is "extended" (the Linux default; see
// EstablishFloatEnvironment).
using Float80 = long double;
static_assert(std::numeric_limits<Float80>::digits == 64, "Float80 needs the x87 extended type (64-bit significand)");
static_assert(std::numeric_limits<Float80>::max_exponent == 16384,
              "Float80 needs the x87 extended type (15-bit exponent)");
static_assert(std::numeric_limits<Float80>::is_iec559);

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

// significand * 2^power, for a significand with bit 63 set and a normal
// result: the value of the literal 0x<significand>p<power>L. Exact: only
// the exponent moves.
constexpr Float80 Float80FromParts(uint64_t significand, int power)
{
    Float80 value = static_cast<Float80>(significand);
    Float80 step = power >= 0 ? 2.0L : 0.5L;
    for (unsigned n = static_cast<unsigned>(power >= 0 ? power : -power); n != 0; n >>= 1) {
        if (n & 1) value *= step;
        if (n > 1) step *= step;
    }
    return value;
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
    Float80 significand, exponent;
    asm("fxtract" : "=t"(significand), "=u"(exponent) : "0"(value));
    (void)significand;
    return static_cast<int>(exponent);
}

// y rounded to an integer in the current rounding mode (to nearest, ties to
// even), straight into a 64-bit integer: one fistp where rintl and a
// conversion would take three steps. y must lie below 2^63 in magnitude.
inline int64_t RoundToInt64(Float80 y)
{
    AMBIMINT_ASSERT(y < 0x1p63L && y > -0x1p63L);
    int64_t result;
    asm("fistpll %0" : "=m"(result) : "t"(y) : "st");
    return result;
}

inline Float80 Abs(Float80 value) { return __builtin_fabsl(value); }

#else

using Float80 = SoftFloat80;

constexpr Float80 MakeFloat80(Float80Bits bits) { return SoftFloat80::FromBits(bits); }
constexpr Float80Bits BitsOf(Float80 value) { return value.Bits(); }
constexpr Float80 Float80FromParts(uint64_t significand, int power)
{
    return SoftFloat80::FromParts(significand, power);
}

// What the comparisons above give: true for infinities, NaNs and every
// unsupported encoding (unordered), and for zeros and true subnormals (a
// pseudo-denormal is not below the smallest normal).
constexpr bool IsOverflow(Float80 value)
{
    const int biased = value.Biased();
    return biased == Float80Bits::kExponentMask || (biased != 0 && (value.Bits().significand >> 63) == 0);
}
constexpr bool HasZeroExponent(Float80 value) { return value.Biased() == 0 && (value.Bits().significand >> 63) == 0; }
constexpr int UnbiasedExponent(Float80 value) { return value.Exponent(); }
// y must lie below 2^63 in magnitude, as on the x87.
constexpr int64_t RoundToInt64(Float80 y)
{
    AMBIMINT_ASSERT(y < Float80FromParts(1ULL << 63, 0) && y > -Float80FromParts(1ULL << 63, 0));
    return y.RoundToInt64();
}

#endif

inline int BiasedExponent(Float80 value) { return BitsOf(value).exponentWord & Float80Bits::kExponentMask; }

// Exact bit equality; unlike ==, it tells -0 from +0.
inline bool SameBits(Float80 a, Float80 b)
{
    Float80Bits x = BitsOf(a), y = BitsOf(b);
    return x.exponentWord == y.exponentWord && x.significand == y.significand;
}

// Full 64-bit precision, round to nearest, every exception masked and no flag
// pending. Masked, because the window toolkit must never meet a SIGFPE:
// overflow is detected on the results instead.
void EstablishFloatEnvironment();

}  // namespace ambimint
