// The decimal tables and steps that the digit generator (digits.cpp) and
// the fast route (fastroute.cpp) share: both must make the same digits.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace ambimint {

// Each file that includes these gets its own copy (not inline): a shared
// one trips the MinGW linker's link-time optimisation into warnings.

// "00", "01", .. "99": two digits a lookup.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^0 .. 10^18, every power of ten below 2^63.
constexpr std::array<uint64_t, 19> kPowersOfTen = [] {
    std::array<uint64_t, 19> powers{};
    uint64_t power = 1;
    for (uint64_t& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();
constexpr uint64_t kTenTo17 = kPowersOfTen[17];
constexpr uint64_t kTenTo18 = kPowersOfTen[18];

// The integer places N = floor(e * log10(2)) + 1 of a value 2^e <= v <
// 2^(e+1), estimated with log10(2) ~ 19728 / 65536: N or N + 1 for every
// exponent of the Float80 range. The shift rounds toward minus infinity for
// negative e as well.
//   0 (1 <= v < 2) -> 1     3 (8 <= v < 16) -> 1     4 -> 2     -1 -> 0
constexpr int EstimateIntegerPlaces(int e) { return ((e * 19728) >> 16) + 1; }

// step(std::integral_constant<int, k>{}) for k = 1..18 (any other k as 18):
// each power of ten a constant, so that a division by it is a multiply.
template <typename Step>
[[gnu::always_inline]] inline auto WithPowerOfTen(int k, Step step)
{
    switch (k) {
    case 1: return step(std::integral_constant<int, 1>{});
    case 2: return step(std::integral_constant<int, 2>{});
    case 3: return step(std::integral_constant<int, 3>{});
    case 4: return step(std::integral_constant<int, 4>{});
    case 5: return step(std::integral_constant<int, 5>{});
    case 6: return step(std::integral_constant<int, 6>{});
    case 7: return step(std::integral_constant<int, 7>{});
    case 8: return step(std::integral_constant<int, 8>{});
    case 9: return step(std::integral_constant<int, 9>{});
    case 10: return step(std::integral_constant<int, 10>{});
    case 11: return step(std::integral_constant<int, 11>{});
    case 12: return step(std::integral_constant<int, 12>{});
    case 13: return step(std::integral_constant<int, 13>{});
    case 14: return step(std::integral_constant<int, 14>{});
    case 15: return step(std::integral_constant<int, 15>{});
    case 16: return step(std::integral_constant<int, 16>{});
    case 17: return step(std::integral_constant<int, 17>{});
    default: return step(std::integral_constant<int, 18>{});
    }
}

// v / 10^k and its remainder, k = 1..18.
//   (2675, 2) -> 26, rest 75
inline uint64_t DivideByPowerOfTen(uint64_t v, int k, uint64_t& rest)
{
    return WithPowerOfTen(k, [&](auto power) {
        constexpr uint64_t unit = kPowersOfTen[decltype(power)::value];
        rest = v % unit;
        return v / unit;
    });
}

// v / 10^k rounded half up, k = 1..18.
//   (2675, 2) -> 27    (2649, 2) -> 26    (2650, 2) -> 27
inline uint64_t DivideByPowerOfTenRounding(uint64_t v, int k)
{
    return WithPowerOfTen(k, [&](auto power) {
        constexpr uint64_t unit = kPowersOfTen[decltype(power)::value];
        return v / unit + (v % unit >= unit / 2 ? 1 : 0);
    });
}

}  // namespace ambimint
