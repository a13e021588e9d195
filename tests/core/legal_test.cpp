// The exact route against a model of its own, written with GMP's rationals
// (a library the code under test does not use), and against fixed texts.
#include "core/legal.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/currency.h"
#include "core/rates.h"
#include "core/wide_division.h"

namespace ambimint {
namespace {

// ---- the model -----------------------------------------------------------

mpz_class Pow10(long n)
{
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return p;
}

// A decimal text of the accepted grammar ("-12.5e3", ".5", "1e-4999").
mpq_class Decimal(const std::string& text)
{
    size_t i = 0;
    while (text[i] == ' ') ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    std::string digits;
    long scale = 0;
    bool fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E' && text[i] != ' '; ++i) {
        if (text[i] == '.') {
            fraction = true;
            continue;
        }
        digits += text[i];
        if (fraction) --scale;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::string exponent = text.substr(i + 1);
        if (!exponent.empty() && exponent != "+" && exponent != "-") scale += std::stol(exponent);
    }
    mpq_class q(digits.empty() ? mpz_class(0) : mpz_class(digits, 10));
    if (scale >= 0)
        q *= Pow10(scale);
    else
        q /= Pow10(-scale);
    return negative ? mpq_class(-q) : q;
}

// |q| * 10^shift rounded to an integer, half away from zero or up.
mpz_class Round(const mpq_class& magnitude, long shift, bool up)
{
    mpq_class scaled = magnitude;
    if (shift >= 0)
        scaled *= Pow10(shift);
    else
        scaled /= Pow10(-shift);
    mpz_class q = scaled.get_num() / scaled.get_den();
    const mpq_class rest = scaled - mpq_class(q);
    if (up ? rest > 0 : rest >= mpq_class(1, 2)) ++q;
    return q;
}

// floor(log10 |q|) for q != 0.
long Log10(const mpq_class& magnitude)
{
    long p = static_cast<long>(mpz_sizeinbase(magnitude.get_num().get_mpz_t(), 10)) -
             static_cast<long>(mpz_sizeinbase(magnitude.get_den().get_mpz_t(), 10));
    auto power = [](long n) { return n >= 0 ? mpq_class(Pow10(n)) : mpq_class(1, Pow10(-n)); };
    while (power(p) > magnitude) --p;
    while (power(p + 1) <= magnitude) ++p;
    return p;
}

std::string ModelValue(const mpq_class& q)
{
    if (q == 0) return "0";
    const mpq_class m = abs(q);
    long p = Log10(m);
    mpz_class n = Round(m, 14 - p, false);
    if (n == Pow10(15)) {
        n = Pow10(14);
        ++p;
    }
    std::string s = n.get_str();
    while (s.back() == '0') s.pop_back();
    std::string out = q < 0 ? "-" : "";
    const long e = p + 1;
    if (e >= 1 && e <= 15) {
        if (static_cast<long>(s.size()) <= e)
            out += s + std::string(static_cast<size_t>(e) - s.size(), '0');
        else
            out += s.substr(0, static_cast<size_t>(e)) + "." + s.substr(static_cast<size_t>(e));
    } else if (e >= -3 && e <= 0) {
        out += "0." + std::string(static_cast<size_t>(-e), '0') + s;
    } else {
        out += s.substr(0, 1) + (s.size() > 1 ? "." + s.substr(1) : "") + "E" + std::to_string(p);
    }
    return out;
}

std::string ModelRounded(const mpq_class& q, int decimals, bool up)
{
    const mpz_class n = Round(abs(q), decimals, up);
    if (n >= Pow10(18 + decimals)) return ModelValue(q);
    std::string s = n.get_str();
    if (static_cast<int>(s.size()) <= decimals) s = std::string(static_cast<size_t>(decimals) + 1 - s.size(), '0') + s;
    std::string out = q < 0 && n != 0 ? "-" : "";
    out += s.substr(0, s.size() - static_cast<size_t>(decimals));
    if (decimals > 0) out += "." + s.substr(s.size() - static_cast<size_t>(decimals));
    return out;
}

struct Texts {
    std::string value, rounded;
    bool overflow = false;
    bool operator==(const Texts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Texts& t)
{
    return os << (t.overflow ? "overflow" : t.value + " | " + t.rounded);
}

Texts Model(const std::string& amount, int source, int target, int triangulate, bool up)
{
    const RateEntry& s = Rates()[static_cast<size_t>(source)];
    const RateEntry& t = Rates()[static_cast<size_t>(target)];
    const mpq_class a = Decimal(amount);
    const mpq_class rs = Decimal(std::string(s.rateText)), rt = Decimal(std::string(t.rateText));
    mpq_class q;
    if (target == source) {
        q = a;
    } else if (source == Euro || target == Euro || triangulate == 0) {
        q = a / rs * rt;  // the euro's rate is 1
    } else {
        const mpq_class euro = a / rs;
        const mpz_class rounded = Round(abs(euro), triangulate, false);
        q = mpq_class(rounded, Pow10(triangulate)) * rt;
        if (euro < 0) q = -q;
    }
    q.canonicalize();
    if (q != 0 && Log10(abs(q)) >= 4932) return {"", "", true};
    return {ModelValue(q), ModelRounded(q, t.roundedDecimals, up), false};
}

// ---- the code under test --------------------------------------------------

Texts Legal(const std::string& amount, int source, int target, int triangulate, bool up, bool fast = true)
{
    LegalConverter converter('.', {triangulate, up});
    converter.SetFastRouteEnabled(fast);
    EXPECT_TRUE(converter.SetAmount(amount, source)) << amount;
    Texts t;
    t.overflow = !converter.Convert(target, t.value, t.rounded);
    if (t.overflow) t.value = t.rounded = "";
    return t;
}

void ExpectBothRoutesMatchModel(const std::string& amount, int source, int target, int triangulate, bool up)
{
    const Texts model = Model(amount, source, target, triangulate, up);
    const std::string probe = amount + " " + std::string(Rates()[static_cast<size_t>(source)].code) + " -> " +
                              std::string(Rates()[static_cast<size_t>(target)].code) +
                              " N=" + std::to_string(triangulate) + (up ? " up" : "");
    EXPECT_EQ(Legal(amount, source, target, triangulate, up, true), model) << probe << " (fast route)";
    EXPECT_EQ(Legal(amount, source, target, triangulate, up, false), model) << probe << " (bignum route)";
}

// ---- tests ----------------------------------------------------------------

TEST(LegalConverter, FixedTexts)
{
    const struct {
        const char* probe;
        const char* amount;
        int source, target, triangulate;
        bool up;
        Texts expected;
    } cases[] = {
        {"100 DEM through the exact euro", "100", DEM, FRF, 0, false, {"335.385488513828", "335.39"}},
        {"100 DEM through 51.129 EUR", "100", DEM, FRF, 3, false, {"335.38425453", "335.38"}},
        {"the euro row stays exact when triangulating", "100", DEM, Euro, 3, false, {"51.1291881196218", "51.13"}},
        {"2000 BGN, the usual rule", "2000", BGN, Euro, 0, false, {"1022.58376239244", "1022.58"}},
        {"2000 BGN rounded up", "2000", BGN, Euro, 0, true, {"1022.58376239244", "1022.59"}},
        {"a currency into itself is the amount", "123.456", HRK, HRK, 3, false, {"123.456", "123.46"}},
        {"BEF -> LUF exactly the amount", "1000", BEF, LUF, 0, false, {"1000", "1000"}},
        {"BEF -> LUF through 24.789 EUR", "1000", BEF, LUF, 3, false, {"999.9857811", "1000"}},
        {"a tie at the cent rounds away", "1.70375", GRD, Euro, 0, false, {"0.005", "0.01"}},
        {"a negative tie rounds away", "-1.70375", GRD, Euro, 0, false, {"-0.005", "-0.01"}},
        {"just below the tie", "1.70374", GRD, Euro, 0, false, {"0.00499997065297139", "0.00"}},
        {"just below the tie rounded up", "1.70374", GRD, Euro, 0, true, {"0.00499997065297139", "0.01"}},
        {"a negative rounded up stays negative", "-1.70374", GRD, Euro, 0, true, {"-0.00499997065297139", "-0.01"}},
        {"minus zero has no sign", "-0", DEM, FRF, 0, true, {"0", "0.00"}},
        {"a negative that rounds to zero has no sign", "-0.004", Euro, Euro, 0, false, {"-0.004", "0.00"}},
        {"15 digits of nines carry", "9.999999999999999", Euro, Euro, 0, false, {"10", "10.00"}},
        {"0.0001 is plain, 1E-5 is not", "0.0001", Euro, Euro, 0, false, {"0.0001", "0.00"}},
        {"1E-5", "0.00001", Euro, Euro, 0, false, {"1E-5", "0.00"}},
        {"the layout follows the rounded digits", "0.000099999999999999999", Euro, Euro, 0, false, {"0.0001", "0.00"}},
        {"10^15 after rounding takes the exponent",
         "999999999999999.5",
         Euro,
         Euro,
         0,
         false,
         {"1E15", "999999999999999.50"}},
        {"999999999999999 in full", "999999999999999", Euro, Euro, 0, false, {"999999999999999", "999999999999999.00"}},
        {"every digit of a rounded result below 10^18",
         "123456789012345678.125",
         Euro,
         Euro,
         0,
         false,
         {"1.23456789012346E17", "123456789012345678.13"}},
        {"a rounded result of 10^18 falls back to the value text",
         "999999999999999999.995",
         Euro,
         Euro,
         0,
         false,
         {"1E18", "1E18"}},
        {"just below it", "999999999999999999.994", Euro, Euro, 0, false, {"1E18", "999999999999999999.99"}},
        {"an exact tiny amount, not the window's zero", "1e-4999", Euro, Euro, 0, false, {"1E-4999", "0.00"}},
        {"rounding up a tiny amount gives one cent", "1e-4999", Euro, Euro, 0, true, {"1E-4999", "0.01"}},
        {"tiny amounts vanish in triangulation", "1e-10", DEM, FRF, 4, true, {"0", "0.00"}},
        {"a huge amount", "1e4000", DEM, ITL, 0, false, {"9.89999130803802E4002", "9.89999130803802E4002"}},
        {"10^4932 overflows", "1e4932", Euro, Euro, 0, false, {"", "", true}},
        {"just below it does not", "9.9999999999999999e4931", Euro, Euro, 0, false, {"1E4932", "1E4932"}},
        {"overflow in the target", "1e4931", Euro, ATS, 0, false, {"", "", true}},
        {"an IEP amount whose euro is too large fits in CYP",
         "9e4931",
         IEP,
         CYP,
         0,
         false,
         {"6.68830215703105E4931", "6.68830215703105E4931"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Legal(c.amount, c.source, c.target, c.triangulate, c.up), c.expected) << c.probe;
        EXPECT_EQ(Legal(c.amount, c.source, c.target, c.triangulate, c.up, false), c.expected)
            << c.probe << " (bignum route)";
        EXPECT_EQ(Model(c.amount, c.source, c.target, c.triangulate, c.up), c.expected) << c.probe << " (model)";
    }
}

TEST(LegalConverter, EveryCurrencyBothWays)
{
    for (int c = 0; c < kRateCount; ++c)
        for (const char* amount : {"1", "-123.45", "0.005", "98765432109876543210.5"}) {
            ExpectBothRoutesMatchModel(amount, c, Euro, 0, false);
            ExpectBothRoutesMatchModel(amount, Euro, c, 0, false);
            ExpectBothRoutesMatchModel(amount, c, Euro, 0, true);
        }
    // A rate that is one euro in the currency converts back to exactly one euro.
    for (int c = 1; c < kRateCount; ++c)
        EXPECT_EQ(Legal(std::string(Rates()[static_cast<size_t>(c)].rateText), c, Euro, 0, false),
                  (Texts{"1", "1.00"}));
}

TEST(LegalConverter, TriangulationTiesAtTheNthDecimal)
{
    // 340.75 GRD per euro: 0.170375 GRD is exactly 0.0005 EUR, a tie at the
    // third decimal; 0.00170375 GRD is 0.000005 EUR, a tie at the fifth.
    EXPECT_EQ(Legal("0.170375", GRD, DEM, 3, false), (Texts{"0.00195583", "0.00"}));
    EXPECT_EQ(Legal("-0.170375", GRD, DEM, 3, false), (Texts{"-0.00195583", "0.00"}));
    EXPECT_EQ(Legal("0.170375", GRD, DEM, 0, false), (Texts{"0.000977915", "0.00"}));
    for (const int n : {3, 4, 6})
        for (const char* amount : {"0.170375", "0.00170375", "-0.0170375", "100", "1234567.891", "-0.5"})
            for (const int target : std::initializer_list<int>{DEM, ITL, LUF, BGN, MTL})
                ExpectBothRoutesMatchModel(amount, GRD, target, n, false);
}

TEST(LegalConverter, SeededSweepAgainstTheModel)
{
    std::mt19937_64 random(13);
    for (int i = 0; i < 3000; ++i) {
        std::string amount = random() % 4 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 24);
        for (int d = 0; d < digits; ++d) amount += static_cast<char>('0' + random() % 10);
        const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
        amount.insert(amount.size() - static_cast<size_t>(point), ".");
        if (random() % 8 == 0) amount += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
        const int source = static_cast<int>(random() % kRateCount);
        const int target = static_cast<int>(random() % kRateCount);
        const int n = std::vector<int>{0, 3, 4, 6}[random() % 4];
        ExpectBothRoutesMatchModel(amount, source, target, n, random() % 2 == 0);
    }
}

// Triangulated amounts from about 10^60 on skip the rounded euro amount's
// digits; the straight route (fast route off) still computes them all.
TEST(LegalConverter, LargeTriangulatedAmountsMatchTheStraightRoute)
{
    // BEF and LUF share their rate, so BEF -> LUF is the amount itself moved
    // only by the euro rounding: a power of ten, or a tie at the 15th digit,
    // lands on the side that rounding leans to.
    for (const int n : {3, 4, 17})
        for (const bool up : {false, true})
            for (const char* amount : {"1e4900", "1000000000000005e4900", "-1000000000000005e4901",
                                       "999999999999999.5e4900", "1.18e4932", "1e56", "1e60"}) {
                ExpectBothRoutesMatchModel(amount, BEF, LUF, n, up);
                ExpectBothRoutesMatchModel(amount, LUF, BEF, n, up);
            }
    // With N large enough for the short way, a whole amount of francs is
    // rounded up only if the euro rounding moved it up; an amount whose euro
    // is exact stays where it is.
    for (const int n : {63, 64, 65, 66, 100})
        for (const bool up : {false, true})
            for (const char* amount : {"3", "-7", "0.5"}) {
                ExpectBothRoutesMatchModel(amount, BEF, LUF, n, up);
                ExpectBothRoutesMatchModel(amount, LUF, BEF, n, up);
            }
    for (const int n : {64, 100}) ExpectBothRoutesMatchModel("1955.83", DEM, FRF, n, true);
    // Other pairs, typical and long mantissas, exponents on both sides of
    // where the short way begins, and N reaching far below the amount.
    std::mt19937_64 random(29);
    for (int i = 0; i < 300; ++i) {
        const int digits = 1 + static_cast<int>(random() % 45);
        std::string amount = random() % 4 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d) amount += static_cast<char>('0' + (d == 0 ? 1 + random() % 9 : random() % 10));
        const int exponent = i % 3 == 0 ? 4880 + static_cast<int>(random() % 50) - digits
                                        : 40 + static_cast<int>(random() % 40) - digits;
        amount += "e" + std::to_string(exponent);
        const int source = 1 + static_cast<int>(random() % (kRateCount - 1));
        const int target = 1 + static_cast<int>(random() % (kRateCount - 1));
        const int n = std::vector<int>{3, 4, 6, 40}[random() % 4];
        ExpectBothRoutesMatchModel(amount, source, target, n, random() % 2 == 0);
    }
    ExpectBothRoutesMatchModel("7e-930", DEM, FRF, 1000, true);
    ExpectBothRoutesMatchModel("7e-940", GRD, ITL, 1000, false);
}

TEST(LegalConverter, AcceptsAndRefusesAsTheWindow)
{
    LegalConverter converter('.', {});
    const std::string ones(4931, '1');
    for (const std::string& text :
         {std::string("42"), std::string(" +42. "), std::string("."), std::string("-."), std::string("1e"),
          std::string("1e0003"), std::string("1.1e4932"), std::string("1e-4999"), "1" + std::string(4931, '0'), ones,
          std::string("1.18e4932"), "11" + ones, "0." + std::string(100000, '0') + "1"})
        EXPECT_TRUE(converter.SetAmount(text, Euro)) << text.substr(0, 40);
    for (const std::string& text :
         {std::string(""), std::string(" "), std::string("+"), std::string("e5"), std::string("1,5"),
          std::string("- 5"), std::string("\t1"), std::string("1e5000"), std::string("1e4933"), std::string("1.2e4932"),
          std::string("1e4999"), "1" + std::string(4933, '0'), "1." + std::string(5000, '0'), "12" + ones,
          std::string("1.19e4932")})
        EXPECT_FALSE(converter.SetAmount(text, Euro)) << text.substr(0, 40);
}

TEST(LegalConverter, ExponentsBeyondTheWindowsRange)
{
    const std::string tiny = "0." + std::string(40000, '0') + "25";
    EXPECT_EQ(Legal(tiny, Euro, Euro, 0, false), (Texts{"2.5E-40001", "0.00"}));
    ExpectBothRoutesMatchModel(tiny, DEM, FRF, 0, true);
}

TEST(LegalConverter, LabelsComputeLuf)
{
    LegalConverter converter('.', {3, false});
    ASSERT_TRUE(converter.SetAmount("1000", BEF));
    LabelTexts out;
    converter.Labels(out);
    ASSERT_EQ(out.written, 24);
    EXPECT_EQ(out.texts[2 * BEF], "1000");
    EXPECT_EQ(out.texts[2 * LUF], "999.9857811");
    EXPECT_EQ(out.texts[2 * Euro], "24.7893524773239");

    ASSERT_TRUE(converter.SetAmount("1e4931", Euro));
    converter.Labels(out);
    EXPECT_TRUE(out.overflow);
    EXPECT_EQ(out.written, 2) << "the ATS row fails, as in the window";
}

// The one-instruction division against the compiler's 128-bit one over its
// whole domain's edges: every divisor class, the largest dividend a divisor
// allows (b * 2^64 - 1), remainders of 0 and b - 1, and random dividends.
TEST(DivideWide, MatchesThePlainDivision)
{
    using U128 = unsigned __int128;
    const uint64_t top = ~uint64_t{0};
    const uint64_t divisors[] = {1,
                                 2,
                                 3,
                                 10,
                                 195583,
                                 1000000,
                                 0xFFFFFFFFu,
                                 1ULL << 32,
                                 0x100000001,
                                 1ULL << 63,
                                 (1ULL << 63) - 1,
                                 (1ULL << 63) + 1,
                                 10000000000000000000ULL,
                                 top - 1,
                                 top};
    std::mt19937_64 random(29);
    for (const uint64_t b : divisors) {
        std::vector<U128> dividends = {0, 1, b - 1, b, top, U128{1} << 64, U128{b} * b - 1};
        const U128 largest = (U128{b} << 64) - 1;
        dividends.insert(dividends.end(), {largest, largest - (b - 1), largest - b, U128{b - 1} << 64});
        for (int i = 0; i < 2000; ++i) {
            const U128 a = (U128{random()} << 64) | random();
            dividends.push_back(a % (largest + 1));
            dividends.push_back(U128{random() % b} * b + random() % b);  // small remainders too
        }
        for (const U128 a : dividends) {
            if (a > largest) continue;  // 2^64 for b = 1
            uint64_t q = 0, r = 0;
            DivideWide(a, b, q, r);
            ASSERT_EQ(q, static_cast<uint64_t>(a / b)) << b;
            ASSERT_EQ(r, static_cast<uint64_t>(a % b)) << b;
        }
    }
}

// The batch line's texts, written in place, against the window's texts one
// by one: every layout (plain, below 10^-4, exponents, beyond the window's
// exponents, signs, the decimal symbol) and an overflow part way.
TEST(LegalConverter, AppendLabelsJoinsTheLabelsTexts)
{
    const struct {
        std::string amount;
        int source;
        char symbol;
        int triangulate;
    } cases[] = {
        {"0", DEM, '.', 0},
        {"-0.00", Euro, '.', 0},
        {"12345.67", DEM, '.', 0},
        {"-99,5", Euro, ',', 0},
        {"0.004", ITL, '.', 0},
        {"-0,0000123", BEF, ',', 3},
        {"999999999999999.5", FRF, '.', 0},
        {"-1.5e300", PTE, '.', 0},
        {"123456789012345678901234567890", ESP, '.', 4},
        {"-0," + std::string(5000, '0') + "25", NLG, ',', 0},
        {"-7e4931", Euro, '.', 0},
    };
    for (const auto& c : cases) {
        LegalConverter converter(c.symbol, {c.triangulate, false});
        ASSERT_TRUE(converter.SetAmount(c.amount, c.source)) << c.amount.substr(0, 40);
        LabelTexts labels;
        converter.Labels(labels);
        std::string out = "before\n";
        const bool appended = converter.AppendLabels(out);
        EXPECT_EQ(appended, !labels.overflow) << c.amount.substr(0, 40);
        std::string expected = "before\n";
        for (int i = 0; appended && i < kLabelCount; ++i) {
            if (i > 0) expected += '\t';
            expected += labels.texts[static_cast<size_t>(i)];
        }
        EXPECT_EQ(out, expected) << c.amount.substr(0, 40);
    }
}

TEST(LegalConverter, DecimalSymbol)
{
    LegalConverter converter(',', {});
    ASSERT_TRUE(converter.SetAmount("100", DEM));
    std::string value, rounded;
    ASSERT_TRUE(converter.Convert(Euro, value, rounded));
    EXPECT_EQ(value + " " + rounded, "51,1291881196218 51,13");
    EXPECT_FALSE(converter.SetAmount("1.5", Euro));
}

}  // namespace
}  // namespace ambimint
