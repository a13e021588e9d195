#include "core/format.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/float80.h"

namespace ambimint {
namespace {

struct TextCase {
    const char* probe;
    Float80 value;
    const char* text;
};

const Float80 kLargest = std::numeric_limits<Float80>::max();
const Float80 kSmallestNormal = std::numeric_limits<Float80>::min();

TEST(FormatGeneral, SpecifiedTexts)
{
    const TextCase cases[] = {
        {"zero", 0.0L, "0"},
        {"negative zero", -0.0L, "0"},
        {"one third rounds down", 1.0L / 3, "0.333333333333333"},
        {"two thirds rounds up", 2.0L / 3, "0.666666666666667"},
        {"negative two thirds", -2.0L / 3, "-0.666666666666667"},
        {"integer", 100.0L, "100"},
        {"fraction", 1234.5L, "1234.5"},
        {"decimal not held exactly", 2.675L, "2.675"},
        {"sum of 0.1 and 0.2", 0.1L + 0.2L, "0.3"},
        {"fifteen nines in full", 999999999999999.0L, "999999999999999"},
        {"1e15 switches to exponent", 1e15L, "1E15"},
        {"negative 1e15", -1e15L, "-1E15"},
        {"eighteen digits", 123456789012345678.0L, "1.23456789012346E17"},
        {"carry to a new digit", 9.9999999999999999L, "10"},
        {"large exponent", 1e100L, "1E100"},
        {"lowest plain", 0.0001L, "0.0001"},
        {"plain with zeros", 0.00012345L, "0.00012345"},
        {"carry into plain range", 0.000099999999999999999L, "0.0001"},
        {"below plain range", 0.00001L, "1E-5"},
        {"negative exponent", 1.5e-10L, "1.5E-10"},
        {"largest finite", kLargest, "1.18973149535723E4932"},
        {"smallest normal", kSmallestNormal, "3.36210314311209E-4932"},
        {"subnormal below 2^-16382 is zero", kSmallestNormal / 4, "0"},
        {"far below 2^-680 keeps a first digit", 9.98e-206L, "9.98E-206"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(FormatGeneral(c.value, '.'), c.text) << c.probe;
}

TEST(FormatRounded, NoDecimals)
{
    const TextCase cases[] = {
        {"below half", 0.4L, "0"},
        {"negative below half has no sign", -0.4L, "0"},
        {"half away from zero", 0.5L, "1"},
        {"1.5", 1.5L, "2"},
        {"2.5 not to even", 2.5L, "3"},
        {"negative half", -123.5L, "-124"},
        {"small", 0.05L, "0"},
        {"carry through nines", 99.995L, "100"},
        {"rounds up", 1234567.891L, "1234568"},
        {"just below half rounds on 18 digits", 1.4999999999999999999L, "2"},
        {"largest plain", 999999999999999999.0L, "999999999999999999"},
        {"1e18 falls back to general", 1e18L, "1E18"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(FormatRounded(c.value, 0, '.'), c.text) << c.probe;
}

TEST(FormatRounded, TwoDecimals)
{
    const TextCase cases[] = {
        {"zero", 0.0L, "0.00"},
        {"below half", 0.004L, "0.00"},
        {"negative below half has no sign", -0.004L, "0.00"},
        {"negative half", -0.005L, "-0.01"},
        {"0.045 on its digits", 0.045L, "0.05"},
        {"exact tie", 0.125L, "0.13"},
        {"2.675 on its digits", 2.675L, "2.68"},
        {"1.005", 1.005L, "1.01"},
        {"-1.005", -1.005L, "-1.01"},
        {"carry into units", 0.995L, "1.00"},
        {"mandatory zero decimal", 0.5L, "0.50"},
        {"ordinary", 123.456L, "123.46"},
        {"eighteen digits", 123456789012345.675L, "123456789012345.68"},
        {"1e17 with decimals", 1e17L, "100000000000000000.00"},
        {"1e18 falls back to general", 1e18L, "1E18"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(FormatRounded(c.value, 2, '.'), c.text) << c.probe;
}

TEST(FormatRounded, CountsBelowOneUseNoDecimals) { EXPECT_EQ(FormatRounded(2.5L, -3, '.'), "3"); }

TEST(FormatPattern, AboutBoxKilobytes)
{
    const struct {
        long long bytes;
        const char* text;
    } cases[] = {
        {0, " KB"},
        {1, ".001 KB"},
        {512, ".5 KB"},
        {1023, ".999 KB"},
        {1024, "1 KB"},
        {67108608, "65535.75 KB"},
        {67108864, "65536 KB"},
        {2147483647, "2097151.999 KB"},
        {2147483648LL, "2097152 KB"},
        {-1, "-.001 KB"},
        {25769803776LL, "25165824 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPattern("#.###\" KB\"", static_cast<Float80>(c.bytes) / 1024, '.'), c.text) << c.bytes;
}

TEST(FormatPattern, Elements)
{
    const struct {
        const char* probe;
        const char* pattern;
        Float80 value;
        const char* text;
    } cases[] = {
        {"empty pattern is general", "", 1.0L / 3, "0.333333333333333"},
        {"single quotes", "0'x'", 7.0L, "7x"},
        {"unclosed quote copies the rest", "0\"ab", 7.0L, "7ab"},
        {"integer digits beyond the placeholders", "0.0", 12345.25L, "12345.3"},
        {"optional decimals", "0.##", 1.5L, "1.5"},
        {"mandatory integer places", "000", 7.0L, "007"},
        {"minus before literal", "\"<\"0", -3.0L, "-<3"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatPattern(c.pattern, c.value, '.'), c.text) << c.probe;
}

TEST(CompilePattern, Counts)
{
    const struct {
        const char* pattern;
        int p, i, f, mi, mf;
    } cases[] = {
        {"0.00", 3, 1, 2, 1, 2},
        {"0.", 1, 1, 0, 1, 0},
        {"#.###\" KB\"", 4, 1, 3, 0, 0},
        {"#0.0#", 4, 2, 2, 1, 1},
    };
    for (const auto& c : cases) {
        const Pattern p = CompilePattern(c.pattern);
        EXPECT_EQ(p.placeholders, c.p) << c.pattern;
        EXPECT_EQ(p.integerPlaces, c.i) << c.pattern;
        EXPECT_EQ(p.decimals, c.f) << c.pattern;
        EXPECT_EQ(p.mandatoryInteger, c.mi) << c.pattern;
        EXPECT_EQ(p.mandatoryDecimals, c.mf) << c.pattern;
    }
}

TEST(Format, CommaDecimalSymbol)
{
    EXPECT_EQ(FormatRounded(2.675L, 2, ','), "2,68");
    EXPECT_EQ(FormatGeneral(1.0L / 3, ','), "0,333333333333333");
    EXPECT_EQ(FormatGeneral(1.5e-10L, ','), "1,5E-10");
    EXPECT_EQ(FormatPattern("#.###\" KB\"", 512.0L / 1024, ','), ",5 KB");
}

TEST(FormatPercent, Texts)
{
    EXPECT_EQ(FormatPercent(37), "37 %");
    EXPECT_EQ(FormatPercent(0), "0 %");
    EXPECT_EQ(FormatPercent(100), "100 %");
    EXPECT_EQ(FormatPercent(-5), "-5 %");
}

}  // namespace
}  // namespace ambimint
