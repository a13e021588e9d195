// The table of all 22 currencies: the window's constants kept bit for bit,
// the later ten's generated ones nearest to their rates, checked in GMP.
#include "core/rates.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "core/currency.h"
#include "core/parse.h"

namespace ambimint {
namespace {

mpq_class ValueOf(Float80 x)
{
    const Float80Bits bits = BitsOf(x);
    mpq_class q{mpz_class(static_cast<unsigned long>(bits.significand))};
    const long e = static_cast<long>(bits.exponentWord & 0x7FFF) - 16383 - 63;
    mpz_class p = 1;
    p <<= static_cast<mp_bitcnt_t>(e >= 0 ? e : -e);
    if (e >= 0) return q * p;
    return q / p;
}

// The neighbours of a positive normal x with a normal neighbour below.
Float80 Below(Float80 x)
{
    const Float80Bits b = BitsOf(x);
    if (b.significand == 1ULL << 63) return MakeFloat80({static_cast<uint16_t>(b.exponentWord - 1), ~0ULL});
    return MakeFloat80({b.exponentWord, b.significand - 1});
}
Float80 Above(Float80 x)
{
    const Float80Bits b = BitsOf(x);
    if (b.significand == ~0ULL) return MakeFloat80({static_cast<uint16_t>(b.exponentWord + 1), 1ULL << 63});
    return MakeFloat80({b.exponentWord, b.significand + 1});
}

// Neither neighbour of x is closer to `exact`.
bool IsNearest(Float80 x, const mpq_class& exact)
{
    const mpq_class d = abs(ValueOf(x) - exact);
    for (const Float80 n : {Below(x), Above(x)})
        if (abs(ValueOf(n) - exact) < d) return false;
    return true;
}

TEST(Rates, WindowConstantsKept)
{
    for (int i = 0; i < kCurrencyCount; ++i) {
        const RateEntry& e = Rates()[static_cast<size_t>(i)];
        const Currency& c = Currencies()[static_cast<size_t>(i)];
        EXPECT_EQ(e.code, c.code);
        EXPECT_TRUE(SameBits(e.rate, c.rate)) << e.code;
        EXPECT_TRUE(SameBits(e.toEuro, c.inverseFactor)) << e.code;
        EXPECT_EQ(e.roundedDecimals, c.roundedDecimals) << e.code;
    }
}

TEST(Rates, MultipliersNearestToTheExactRates)
{
    for (int i = 1; i < kRateCount; ++i) {
        const RateEntry& e = Rates()[static_cast<size_t>(i)];
        mpz_class scale;
        mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(e.rateScale));
        const mpq_class rate(mpz_class(e.rateDigits), scale);
        EXPECT_TRUE(IsNearest(e.rate, rate)) << e.code;
        // The window's ESP factor is 1 / (rate constant) rounded, one unit
        // above the value nearest to 1/166.386; every other one is nearest.
        EXPECT_EQ(IsNearest(e.toEuro, 1 / rate), i != ESP) << e.code;
        // The window's factors are 1 / (rate constant) rounded once; for the
        // later ten that rule would miss the nearest value for CYP, LTL, HRK.
        const bool once = SameBits(e.toEuro, 1.0L / e.rate);
        EXPECT_EQ(once, i < kCurrencyCount || (i != CYP && i != LTL && i != HRK)) << e.code;
    }
}

TEST(Rates, TheTenLater)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"GRD", "340.750"}, {"SIT", "239.640"},  {"CYP", "0.585274"}, {"MTL", "0.429300"}, {"SKK", "30.1260"},
        {"EEK", "15.6466"}, {"LVL", "0.702804"}, {"LTL", "3.45280"},  {"HRK", "7.53450"},  {"BGN", "1.95583"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const RateEntry& e = Rates()[kCurrencyCount + i];
        EXPECT_EQ(e.code, expected[i].first);
        EXPECT_EQ(e.rateText, expected[i].second);
        EXPECT_EQ(e.roundedDecimals, 2);
    }
}

TEST(Rates, FindRate)
{
    EXPECT_EQ(FindRate("bgn"), BGN);
    EXPECT_EQ(FindRate("EUR"), Euro);
    EXPECT_EQ(FindRate("euro"), Euro);
    EXPECT_EQ(FindRate("LUF"), LUF);
    EXPECT_EQ(FindRate("XEU"), std::nullopt);
    EXPECT_EQ(FindRate(""), std::nullopt);
}

TEST(Rates, BinaryRouteFromLaterCurrencies)
{
    LabelTexts bgn, dem;
    CalculateLabelsFrom(ParseAmount("2000", '.'), BGN, '.', bgn);
    CalculateLabels(ParseAmount("2000", '.'), DEM, '.', dem);
    ASSERT_EQ(bgn.written, 24);
    EXPECT_EQ(bgn.texts, dem.texts) << "the lev has the mark's rate and constants";
    EXPECT_EQ(bgn.texts[0] + " " + bgn.texts[1], "1022.58376239244 1022.58");

    LabelTexts grd;
    CalculateLabelsFrom(ParseAmount("340.75", '.'), GRD, '.', grd);
    EXPECT_EQ(grd.texts[0] + " " + grd.texts[1], "1 1.00");

    LabelTexts huge;
    CalculateLabelsFrom(ParseAmount("1.1e4932", '.'), MTL, '.', huge);
    EXPECT_TRUE(huge.overflow);
    EXPECT_EQ(huge.written, 0) << "the conversion into euro overflows first";
}

}  // namespace
}  // namespace ambimint
