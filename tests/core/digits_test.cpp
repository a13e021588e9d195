#include "core/digits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/decimal_tables.h"
#include "core/powers.h"

namespace ambimint {
namespace {

TEST(DecimalDigits, Records)
{
    const struct {
        const char* probe;
        Float80 value;
        int precision, decimals;
        int pointPlace;
        bool negative;
        const char* digits;
    } cases[] = {
        {"point place of 123.4", 123.4L, 18, kAnyDecimals, 3, false, "1234"},
        {"point place of 0.05", 0.05L, 18, kAnyDecimals, -1, false, "5"},
        {"negative keeps its sign", -1.5L, 15, kAnyDecimals, 1, true, "15"},
        {"precision wins over decimals", 123456.0L, 2, 5, 6, false, "12"},
        {"decimals win over precision", 1.23456L, 18, 2, 1, false, "123"},
        {"carry out of the first digit", 9.995L, 18, 2, 2, false, "1"},
        {"carry with no digit kept", 0.5L, 18, 0, 1, false, "1"},
        {"nothing kept below half", 0.4L, 18, 0, 0, false, ""},
        {"place before the rounding point is zero", 0.004L, 18, 1, 0, false, ""},
        {"negative rounding to zero is plain zero", -0.004L, 18, 2, 0, false, ""},
        {"negative zero", -0.0L, 15, kAnyDecimals, 0, false, ""},
    };
    for (const auto& c : cases) {
        const DigitRecord r = DecimalDigits(c.value, c.precision, c.decimals);
        EXPECT_EQ(std::string(r.DigitString()), c.digits) << c.probe;
        EXPECT_EQ(r.PointPlace, c.pointPlace) << c.probe;
        EXPECT_EQ(r.IsNegative, c.negative) << c.probe;
    }
}

// The 18-digit intermediate is itself rounded: the Float80 nearest to 2.675
// lies below it, yet its 18 digits are 267500000000000000.
TEST(GenerateDigits, EighteenDigitIntermediate)
{
    const EighteenDigits d = GenerateDigits(2.675L);
    EXPECT_EQ(d.digits, 267500000000000000ULL);
    EXPECT_EQ(d.pointPlace, 1);
}

TEST(ScaleByPowerOfTen, ThreeRoundedFactors)
{
    // 10^500 is applied as 10^20 * 10^480, each factor and product rounded.
    const Float80 expected = (1.0L * kSmallPowers[20]) * kMediumPowers[15];
    EXPECT_TRUE(SameBits(ScaleByPowerOfTen(1.0L, 500), expected));
    EXPECT_TRUE(SameBits(ScaleByPowerOfTen(3.0L, 2), 300.0L));
    EXPECT_TRUE(SameBits(ScaleByPowerOfTen(1.0L, -3), 1.0L / 1000));
    // Exact up to 10^27.
    EXPECT_TRUE(SameBits(kSmallPowers[27], 1e27L));
    EXPECT_TRUE(SameBits(kMediumPowers[1], 1e32L));
    EXPECT_TRUE(SameBits(kLargePowers[1], 1e512L));
}

}  // namespace
}  // namespace ambimint

namespace ambimint {
namespace {

// The reciprocal division against the plain one, for every power of ten,
// at the edges where a reciprocal one unit off shows: just below, on and
// just above every multiple and every half, up to the largest 18-digit v.
TEST(DecimalTables, DivisionByEveryPowerOfTenAtItsEdges)
{
    std::mt19937_64 random(30);
    for (int k = 1; k <= 18; ++k) {
        const uint64_t d = kPowersOfTen[static_cast<size_t>(k)];
        std::vector<uint64_t> quotients = {0, 1, 2, 9, 10, (kTenTo18 - 1) / d};
        for (int i = 0; i < 2000; ++i) quotients.push_back(random() % (kTenTo18 / d));
        for (const uint64_t q : quotients) {
            for (const uint64_t v : {q * d, q * d + 1, q * d + d / 2 - 1, q * d + d / 2, q * d + d - 1}) {
                if (v >= kTenTo18) continue;
                uint64_t rest;
                ASSERT_EQ(DivideByPowerOfTen(v, k, rest), v / d) << v << " / 10^" << k;
                ASSERT_EQ(rest, v % d) << v << " % 10^" << k;
                ASSERT_EQ(DivideByPowerOfTenRounding(v, k), v / d + (v % d >= d / 2 ? 1 : 0)) << v << " / 10^" << k;
            }
        }
    }
}

}  // namespace
}  // namespace ambimint
