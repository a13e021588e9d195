#include "core/fastroute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/calculate.h"
#include "core/currency.h"
#include "core/digits.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/powers.h"

namespace ambimint {
namespace {

// Sanitizers slow the sweeps tenfold; they then cover a tenth.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kSweepShare = 10;
#else
constexpr uint64_t kSweepShare = 1;
#endif

// Runs check(begin, end) over [0, count) on a few threads; each thread sets
// up its own floating-point environment, as every worker must.
void SweepInParallel(uint64_t count, const std::function<void(uint64_t, uint64_t)>& check)
{
    const uint64_t threads = std::clamp<uint64_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> pool;
    for (uint64_t t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            EstablishFloatEnvironment();
            check(count * t / threads, count * (t + 1) / threads);
        });
    for (std::thread& thread : pool) thread.join();
}

std::string ReferenceLine(Float80 amount, int source, char symbol)
{
    LabelTexts labels;
    CalculateLabels(amount, source, symbol, labels);
    if (labels.overflow) return "overflow";
    std::string line;
    for (int i = 0; i < kLabelCount; ++i)
        line += labels.texts[static_cast<size_t>(i)] + (i + 1 < kLabelCount ? "\t" : "\n");
    return line;
}

std::string FastLine(Float80 amount, int source, char symbol, FastVectorRoute route = FastVectorRoute::Auto)
{
    char line[kFastLineBound];
    return std::string(line, FastLabelLine(amount, source, symbol, line, route));
}

std::string Value(const FastTexts& t) { return std::string(t.value, t.valueLength); }
std::string Rounded(const FastTexts& t) { return std::string(t.rounded, t.roundedLength); }

TEST(FastRoute, RowTexts)
{
    const struct {
        const char* probe;
        Float80 amount;
        int source, target;
        char symbol;
        const char* value;
        const char* rounded;
    } cases[] = {
        {"back to the source", 100, DEM, DEM, '.', "100", "100.00"},
        {"into euro", 100, DEM, Euro, '.', "51.1291881196218", "51.13"},
        {"no decimals, comma", 1, Euro, ITL, ',', "1936,27", "1936"},
        {"LUF repeats BEF", 1000, LUF, LUF, '.', "1000", "1000"},
        {"2.675 rounds as its digits say", 2.675L, Euro, Euro, '.', "2.675", "2.68"},
        {"negative rounding to zero has no sign", -0.004L, Euro, Euro, '.', "-0.004", "0.00"},
        {"-0.005 keeps its sign", -0.005L, Euro, Euro, '.', "-0.005", "-0.01"},
        {"carry out of 15 digits", 9.9999999999999999L, Euro, Euro, '.', "10", "10.00"},
        {"carry out of the rounded digits", 99.995L, Euro, Euro, '.', "99.995", "100.00"},
        {"small: exponent form", 0.00001L, Euro, Euro, '.', "1E-5", "0.00"},
        {"nothing kept at 0 decimals", 0.4L, Euro, BEF, '.', "16.13596", "16"},
        {"half at 0 decimals", 0.5L / 40.3399L, Euro, BEF, '.', "0.5", "1"},
        {"15-digit integer in full", 999999999999999.0L, Euro, Euro, '.', "999999999999999", "999999999999999.00"},
        {"10^15 in exponent form", 1e15L, Euro, Euro, '.', "1E15", "1000000000000000.00"},
        {"18 places shown", 1e16L - 1, Euro, Euro, '.', "1E16", "9999999999999999.00"},
        {"18 places at no decimals", 123456789012345678.0L, BEF, BEF, '.', "1.23456789012346E17", "123456789012345678"},
        {"2^-46", 0x1p-46L, Euro, Euro, '.', "1.4210854715202E-14", "0.00"},
    };
    for (const auto& c : cases) {
        FastTexts t;
        ASSERT_TRUE(FastConvertRow(c.amount, c.source, c.target, c.symbol, t)) << c.probe;
        EXPECT_EQ(Value(t), c.value) << c.probe;
        EXPECT_EQ(Rounded(t), c.rounded) << c.probe;
        const Float80 value = FromEuro(ToEuro(c.amount, c.source), c.target);
        const int decimals = Currencies()[static_cast<size_t>(c.target)].roundedDecimals;
        EXPECT_EQ(Value(t), FormatGeneral(value, c.symbol)) << c.probe << ": reference value";
        EXPECT_EQ(Rounded(t), FormatRounded(value, decimals, c.symbol)) << c.probe << ": reference rounded";
    }
}

TEST(FastRoute, DeclinesWhatItCannotProve)
{
    const Float80 max = std::numeric_limits<Float80>::max();
    const struct {
        const char* probe;
        Float80 euro, rate;
        int decimals;
    } cases[] = {
        {"zero", 0, 1, 2},
        {"negative zero", -0.0L, 1, 2},
        {"subnormal", std::numeric_limits<Float80>::denorm_min(), 1, 2},
        {"infinity", std::numeric_limits<Float80>::infinity(), 1, 2},
        {"NaN", std::numeric_limits<Float80>::quiet_NaN(), 1, 2},
        {"overflowing product", max, 13.7603L, 2},
        {"2^60 and above (the scaling divides)", 0x1p60L, 1, 2},
        {"more than 18 places to show", 1e16L, 1, 2},
        {"rounded up to 10^18", 999999999999999999.5L, 1, 0},
        {"below 2^-46 (the scaling leaves the table)", 0x1.fffffffffffffffep-47L, 1, 2},
        {"a negative rate", 1, -1, 2},
        {"five decimals", 1, 1, 5},
    };
    for (const auto& c : cases) {
        FastTexts t;
        EXPECT_FALSE(FastRowTexts(c.euro, c.rate, c.decimals, '.', t)) << c.probe;
    }
    EXPECT_EQ(FastLine(0, Euro, '.'), "") << "zero";
    EXPECT_EQ(FastLine(1e4931L, Euro, '.'), "") << "an overflow is the reference route's to report";
    EXPECT_EQ(FastLine(9.4e4931L, IEP, '.'), "") << "overflow into euro";
    EXPECT_EQ(FastLine(1e16L, Euro, '.'), "") << "one row (ITL) beyond 10^18 declines the line";
}

TEST(FastRoute, LinesEqualTheReferenceRoute)
{
    EXPECT_EQ(FastLine(1, Euro, '.'), ReferenceLine(1, Euro, '.'));
    EXPECT_EQ(FastLine(1, Euro, '.').substr(0, 24), "1\t1.00\t13.7603\t13.76\t40.");
    // Seeded amounts over the whole domain and beyond its edges: every
    // source, both symbols; a declined line must be one the reference has.
    std::mt19937_64 random(20261222);
    int fast = 0;
    for (int i = 0; i < 200000; ++i) {
        const int exponent = static_cast<int>(random() % 140) - 70;  // about 10^-21 .. 10^21
        const Float80 amount = MakeFloat80(
            {static_cast<uint16_t>((16383 + exponent) | (random() & 0x8000)), random() | (1ULL << 63)});
        const int source = static_cast<int>(random() % 13);  // 12: outside the list, taken as euro
        const char symbol = i % 2 ? ',' : '.';
        const std::string line = FastLine(amount, source, symbol, FastVectorRoute::Portable);
        // The AVX2 digits where the processor has them: the same bytes.
        if (FastAvx2Available()) {
            ASSERT_EQ(FastLine(amount, source, symbol, FastVectorRoute::Avx2), line);
        }
        if (line.empty()) continue;
        ++fast;
        ASSERT_EQ(line, ReferenceLine(amount, source, symbol))
            << "amount bits " << std::hex << BitsOf(amount).exponentWord << " " << BitsOf(amount).significand
            << " source " << source;
    }
    EXPECT_GT(fast, 100000) << "most of these lie in the domain";
}

// Every input of the digit splitter, against digits counted up one by one.
TEST(FastRoute, DigitsOfEveryNumberBelowOneHundredMillion)
{
    EXPECT_EQ(FastEightDigits(12345678), 0x0807060504030201u);
    std::atomic<uint64_t> mismatches{0}, first{0};
    SweepInParallel(100000000, [&](uint64_t begin, uint64_t end) {
        unsigned char plain[8];
        uint64_t v = begin;
        for (int i = 7; i >= 0; --i, v /= 10) plain[i] = static_cast<unsigned char>(v % 10);
        for (uint64_t n = begin; n < end; ++n) {
            uint64_t expected;
            std::memcpy(&expected, plain, 8);
            if (FastEightDigits(static_cast<uint32_t>(n)) != expected && mismatches++ == 0) first = n;
            for (int i = 7; i >= 0 && ++plain[i] > 9; --i) plain[i] = 0;
        }
    });
    EXPECT_EQ(mismatches.load(), 0u) << "first at " << first.load();
    for (uint32_t n = 0; n < 10000; ++n)
        ASSERT_EQ(FastFourDigits(n), static_cast<uint32_t>(FastEightDigits(n) >> 32)) << n;
}

TEST(FastRoute, AmountTexts)
{
    const struct {
        const char* probe;
        const char* text;
        char symbol;
        bool read;
    } cases[] = {
        {"integer", "42", '.', true},
        {"blanks, sign, decimals", "  -12.50  ", '.', true},
        {"negative zero", "-0", '.', true},
        {"symbol alone", ".", '.', true},
        {"sign and symbol", "-.", '.', true},
        {"nineteen digits", "1234567890.123456789", '.', true},
        {"comma", "1,5", ',', true},
        {"a digit as the symbol is a digit first", "151", '5', true},
        {"twenty digits", "12345678901234567890", '.', false},
        {"exponent", "1e3", '.', false},
        {"empty", "", '.', false},
        {"sign alone", "-", '.', false},
        {"tab", "\t1", '.', false},
        {"second symbol", "1.2.3", '.', false},
        {"other symbol", "1,5", '.', false},
    };
    for (const auto& c : cases) {
        Float80 value;
        ASSERT_EQ(FastParseAmount(c.text, c.symbol, value), c.read) << c.probe;
        if (!c.read) continue;
        const std::optional<Float80> reference = TryParseAmount(c.text, c.symbol);
        ASSERT_TRUE(reference.has_value()) << c.probe;
        EXPECT_TRUE(SameBits(value, *reference)) << c.probe;
    }
}

// Seeded texts of the characters amounts are made of: whatever the fast
// reading answers, the reference reads to the same bits.
TEST(FastRoute, AmountTextsEqualTheReferenceReading)
{
    const char alphabet[] = "0123456789012345678901234567890123456789.,+- e";
    std::mt19937_64 random(1234);
    int read = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string text(random() % 24, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        const char symbol = i % 3 == 0 ? ',' : '.';
        Float80 value;
        if (!FastParseAmount(text, symbol, value)) continue;
        ++read;
        const std::optional<Float80> reference = TryParseAmount(text, symbol);
        ASSERT_TRUE(reference.has_value()) << "[" << text << "]";
        ASSERT_TRUE(SameBits(value, *reference)) << "[" << text << "]";
    }
    EXPECT_GT(read, 10000);
}

// Every value of every four-digit group the 15 digits are split into, at
// each group's place, and a seeded spread; against std::to_string.
TEST(FastRoute, FifteenDigitsOfEveryGroupValue)
{
    std::vector<uint64_t> values;
    for (uint64_t n = 0; n < 10000; ++n)
        values.push_back((100 + n % 900) * 1000000000000ULL + n * 100000000 + n * 10000 + n);
    std::mt19937_64 random(15);
    for (int i = 0; i < 100000; ++i) values.push_back(100000000000000ULL + random() % 900000000000000ULL);
    values.insert(values.end(), {100000000000000ULL, 999999999999999ULL, 120000000000000ULL});
    for (const uint64_t q : values) {
        char text[15];
        const int count = FastFifteenDigits(q, text);
        const std::string expected = std::to_string(q);
        ASSERT_EQ(std::string(text, 15), expected) << q;
        ASSERT_EQ(count, static_cast<int>(expected.find_last_not_of('0') + 1)) << q;
    }
}

// Every half of eight digits through the AVX2 step (which splits it by a
// multiply of its own), in both places of both rows of a step.
TEST(FastRoute, VectorDigitsOfEveryEightDigitHalf)
{
    if (!FastAvx2Available()) GTEST_SKIP() << "no AVX2 here";
    std::atomic<uint64_t> mismatches{0}, first{0};
    SweepInParallel(100000000 / kSweepShare, [&](uint64_t begin, uint64_t end) {
        constexpr size_t kStep = 4096;
        std::vector<uint64_t> q;
        std::vector<char> fast(15 * kStep), plain(15 * kStep);
        std::vector<int> fastCounts(kStep), plainCounts(kStep);
        for (uint64_t n = begin; n < end; n += kStep / 2) {
            q.clear();
            for (uint64_t m = n; m < std::min(end, n + kStep / 2); ++m) {
                q.push_back(m % 10000000 * 100000000 + 99999999 - m);  // m's last 7 lead, a mirror ends
                q.push_back(100000000000000ULL + m);                   // m ends
            }
            FastFifteenDigitsOfRows(q, fast.data(), fastCounts.data(), FastVectorRoute::Avx2);
            FastFifteenDigitsOfRows(q, plain.data(), plainCounts.data(), FastVectorRoute::Portable);
            if (std::memcmp(fast.data(), plain.data(), 15 * q.size()) != 0 ||
                !std::equal(fastCounts.begin(), fastCounts.begin() + static_cast<std::ptrdiff_t>(q.size()),
                            plainCounts.begin())) {
                if (mismatches++ == 0) first = n;
            }
        }
    });
    EXPECT_EQ(mismatches.load(), 0u) << "first in the block from " << first.load();
}

// Every product the batch makes of a cent amount up to 10^5 - 0.01 with
// each rate and each inverse factor, against the x87 multiply.
TEST(FastRoute, ProductOfEveryCentAmountWithEveryConstant)
{
    std::vector<Float80> constants;
    for (const Currency& c : Currencies()) constants.insert(constants.end(), {c.rate, c.inverseFactor});
    std::atomic<uint64_t> mismatches{0};
    SweepInParallel(10000000 / kSweepShare, [&](uint64_t begin, uint64_t end) {
        for (uint64_t n = std::max<uint64_t>(begin, 1); n < end; ++n) {
            const Float80 amount = static_cast<Float80>(n) / 100;
            for (const Float80 constant : constants) {
                Float80 product;
                if (!FastProduct(amount, constant, product) || !SameBits(product, amount * constant)) ++mismatches;
            }
        }
    });
    EXPECT_EQ(mismatches.load(), 0u);
}

// The 18 digits of every 8-digit amount with two decimals, 0.01 to
// 999999.99, as the parser makes it (n / 100, rounded).
TEST(FastRoute, DigitsOfEveryEightDigitCentAmount)
{
    std::atomic<uint64_t> mismatches{0}, first{0};
    SweepInParallel(100000000 / kSweepShare, [&](uint64_t begin, uint64_t end) {
        for (uint64_t n = std::max<uint64_t>(begin, 1); n < end; ++n) {
            const Float80 value = static_cast<Float80>(n) / 100;
            EighteenDigits fast;
            const EighteenDigits reference = GenerateDigits(value);
            if (!FastEighteenDigits(value, fast) || fast.digits != reference.digits ||
                fast.pointPlace != reference.pointPlace || fast.isNegative != reference.isNegative) {
                if (mismatches++ == 0) first = n;
            }
        }
    });
    EXPECT_EQ(mismatches.load(), 0u) << "first at " << first.load() << " / 100";
}

// Both texts of 18 digits at every point place the route meets, and past
// them, for every carry length and rounding digit at every place: d1..dc,
// then 4 or 5, then zeros or nines; the prefix all nines or mixed.
TEST(FastRoute, TextsAtEveryRoundingEdge)
{
    std::vector<uint64_t> patterns;
    for (int cut = 0; cut < 18; ++cut)
        for (const char next : {'4', '5'})
            for (const char tail : {'0', '9'})
                for (const char* prefix : {"999999999999999999", "123456789012345678", "100000000000000000"}) {
                    std::string s(prefix, static_cast<size_t>(cut));
                    s += cut == 0 ? (next == '4' ? '4' : '5') : next;
                    s.append(static_cast<size_t>(17 - cut), tail);
                    if (s[0] == '0') continue;
                    patterns.push_back(std::stoull(s));
                }
    patterns.insert(patterns.end(), {100000000000000000ULL, 999999999999999999ULL, 999999999999999500ULL});
    int checked = 0;
    for (const uint64_t digits : patterns)
        for (int place = -20; place <= 22; ++place)
            for (const bool negative : {false, true})
                for (int decimals = 0; decimals <= 4; ++decimals)
                    for (const char symbol : {'.', ','}) {
                        const EighteenDigits d{false, negative, place, digits};
                        FastTexts t;
                        if (place + decimals > 18) {
                            ASSERT_FALSE(FastTextsOfDigits(d, decimals, symbol, t)) << "more than 18 places";
                            continue;
                        }
                        ASSERT_TRUE(FastTextsOfDigits(d, decimals, symbol, t));
                        std::string general, rounded;
                        FormatGeneral(RoundDigits(d, 15, kAnyDecimals), symbol, general);
                        FormatRounded(d, decimals, symbol, rounded);
                        ASSERT_EQ(Value(t), general) << digits << " point " << place;
                        ASSERT_EQ(Rounded(t), rounded) << digits << " point " << place << " decimals " << decimals;
                        ++checked;
                    }
    EXPECT_GT(checked, 80000);
}

}  // namespace
}  // namespace ambimint
