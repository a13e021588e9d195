// The decimal tables and steps that the digit generator (digits.cpp) and
// the fast route (fastroute.cpp) share: both must make the same digits.
#pragma once

#include <array>
#include <cstdint>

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

// Division by 10^k, k = 1..18, of v < 2^60 (every 18-digit integer) as one
// multiply by a table's reciprocal: no branch on k, which varies from row
// to row as the amounts do. With s = floor(log2 10^k) and M = ceil(2^(64+s)
// / 10^k) < 2^64, the error of M is e = M * 10^k - 2^(64+s) < 10^k, so
// v * M / 2^(64+s) lies below v / 10^k + v * e / (10^k * 2^(64+s)), less
// than 2^-4 above it: the floor is exact.
struct Reciprocal {
    uint64_t multiplier;
    int shift;  // s
};
constexpr std::array<Reciprocal, 19> kReciprocals = [] {
    std::array<Reciprocal, 19> table{};
    for (size_t k = 1; k < table.size(); ++k) {
        const unsigned __int128 d = kPowersOfTen[k];
        int s = 0;
        while ((static_cast<unsigned __int128>(1) << (s + 1)) <= d) ++s;
        const unsigned __int128 power = static_cast<unsigned __int128>(1) << (64 + s);
        table[k] = {static_cast<uint64_t>((power + d - 1) / d), s};
    }
    return table;
}();

// v / 10^k and its remainder, v < 2^60, k = 1..18.
//   (2675, 2) -> 26, rest 75
inline uint64_t DivideByPowerOfTen(uint64_t v, int k, uint64_t& rest)
{
    const Reciprocal r = kReciprocals[static_cast<size_t>(k)];
    const uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(v) * r.multiplier) >> 64) >> r.shift;
    rest = v - q * kPowersOfTen[static_cast<size_t>(k)];
    return q;
}

// v / 10^k rounded half up, v < 2^60, k = 1..18.
//   (2675, 2) -> 27    (2649, 2) -> 26    (2650, 2) -> 27
inline uint64_t DivideByPowerOfTenRounding(uint64_t v, int k)
{
    uint64_t rest;
    const uint64_t q = DivideByPowerOfTen(v, k, rest);
    return q + static_cast<uint64_t>(2 * rest >= kPowersOfTen[static_cast<size_t>(k)]);
}

}  // namespace ambimint
