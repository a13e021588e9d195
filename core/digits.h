// The one digit generator behind every number text: 18 significant decimal
// digits of a Float80, then rounded half away from zero at the place asked for.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "float80.h"

namespace ambimint {

// The value is 0.d1d2d3... x 10^PointPlace (123.4 has 3, 0.05 has -1).
// The zero record: PointPlace 0, IsNegative false, no digits.
struct DigitRecord {
    int16_t PointPlace = 0;
    bool IsNegative = false;
    uint8_t DigitCount = 0;
    std::array<char, 18> Digits{};  // first DigitCount are "1".."9" led, no trailing "0"

    std::string_view DigitString() const { return {Digits.data(), DigitCount}; }
    bool IsZero() const { return DigitCount == 0; }
};

// The 18 digits before any rounding to a place, as the integer they spell:
// what the general and the rounded text of one value share.
struct EighteenDigits {
    bool isZero = true;
    bool isNegative = false;
    int pointPlace = 0;
    uint64_t digits = 0;  // 10^17 <= digits < 10^18 unless isZero
};

// No limit on the decimals kept: only the precision decides.
inline constexpr int kAnyDecimals = 1 << 20;

// Scales |value| to an integer of 18 digits, with EstimateIntegerPlaces
// (decimal_tables.h) of its binary exponent.
//   1.5  -> 150000000000000000, pointPlace 1
//   -0.0 -> isZero (also every value whose biased exponent is 0)
EighteenDigits GenerateDigits(Float80 value);

// Rounds the 18 digits half away from zero at min(pointPlace + decimals,
// precision) significant digits and drops trailing zeros.
//   digits of 2.675 (267500000000000000), precision 18, decimals 2 -> "268", 1
//   digits of 0.004, decimals 2 -> zero record (not negative for -0.004)
//   digits of 9.995, decimals 2 -> "1", PointPlace 2 (a carry out of d1)
DigitRecord RoundDigits(const EighteenDigits& digits, int precision, int decimals);

inline DigitRecord DecimalDigits(Float80 value, int precision, int decimals)
{
    return RoundDigits(GenerateDigits(value), precision, decimals);
}

}  // namespace ambimint
