#include "core/parse.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/powers.h"

namespace ambimint {
namespace {

TEST(ParseAmount, Amounts)
{
    // Built apart: GCC 12 misreads an inlined concatenation inside the
    // initializer as an overflow (-Wstringop-overflow).
    const std::string leadingZeros = std::string(300, '0') + "1";
    const std::string fractionZeros = "0." + std::string(6000, '0') + "1";
    const struct {
        const char* probe;
        std::string text;
        Float80 value;
    } cases[] = {
        {"integer", "42", 42},
        {"blanks around", "   42  ", 42},
        {"plus sign", "+42", 42},
        {"minus sign", "-42", -42},
        {"trailing separator", "42.", 42},
        {"leading separator", ".5", 0.5L},
        {"separator alone", ".", 0},
        {"exponent", "1e3", 1000},
        {"capital exponent", "1E3", 1000},
        {"signed exponent", "1e+3", 1000},
        {"negative exponent", "2.5e-3", 2.5e-3L},
        {"exponent without digits", "1e", 1},
        {"exponent sign without digits", "1e+", 1},
        {"negative exponent sign without digits", "1e-", 1},
        {"separator with exponent", ".e5", 0},
        {"exponent leading zeros", "1e0003", 1000},
        {"1e500 by the three factors", "1e500", ScaleByPowerOfTen(1, 500)},
        {"near the top", "1e4932", ScaleByPowerOfTen(1, 4932)},
        {"just inside the range", "1.1e4932", ScaleByPowerOfTen(11, 4931)},
        {"underflow is zero", "1e-4999", 0},
        {"leading zeros", leadingZeros, 1},
        {"nineteen digits exact", "1234567890123456789", 1234567890123456789.0L},
        {"many fraction zeros", fractionZeros, 0},
    };
    for (const auto& c : cases) {
        const Float80 v = ParseAmount(c.text, '.');
        EXPECT_TRUE(SameBits(v, c.value))
            << c.probe << ": got " << std::hex << BitsOf(v).exponentWord << " " << BitsOf(v).significand;
    }
}

TEST(ParseAmount, NegativeZero)
{
    EXPECT_TRUE(SameBits(ParseAmount("-0", '.'), -Float80(0)));
    EXPECT_TRUE(SameBits(ParseAmount("-.", '.'), -Float80(0)));
}

TEST(ParseAmount, NotAmounts)
{
    const struct {
        const char* probe;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"blanks only", "   "},
        {"plus alone", "+"},
        {"minus alone", "-"},
        {"exponent alone", "e5"},
        {"comma with full stop symbol", "1,5"},
        {"thousands blank", "1 000"},
        {"second separator", "1.2.3"},
        {"blank after sign", "- 5"},
        {"letters", "12abc"},
        {"tab before digits", "\t1"},
        {"digits after exponent blank", "1e5 5"},
        {"digit left over after 500", "1e5000"},
        {"negative digit left over", "1e-5000"},
        {"beyond range", "1e4933"},
        {"beyond range with fraction", "1.2e4932"},
        {"far beyond range", "1e4999"},
        {"too many digits", "1" + std::string(4933, '0')},
        {"too many digits despite fraction", "1." + std::string(5000, '0')},
        {"non-ASCII digit", "\xd9\xa1"},
        {"NUL byte", std::string("1\0", 2)},
        {"currency symbol", "$5"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(TryParseAmount(c.text, '.').has_value()) << c.probe;
        EXPECT_THROW(ParseAmount(c.text, '.'), EConvertError) << c.probe;
    }
}

TEST(ParseAmount, CommaSymbol)
{
    EXPECT_TRUE(SameBits(ParseAmount("1,5", ','), 1.5L));
    EXPECT_FALSE(TryParseAmount("1.5", ',').has_value());
}

TEST(ParseAmount, NearestForShortTexts)
{
    // Up to 19 digits and |E| <= 27 every step is exact but the last.
    EXPECT_TRUE(SameBits(ParseAmount("2.675", '.'), 2.675L));
    EXPECT_TRUE(SameBits(ParseAmount("166.386", '.'), 166.386L));
    EXPECT_TRUE(SameBits(ParseAmount("0.000000000000000000000000001", '.'), 1e-27L));
}

TEST(ParseAmount, LeavesNoErrorFlagPending)
{
    constexpr int kErrors = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_FALSE(TryParseAmount("1e4999", '.').has_value()) << "overflow";
    EXPECT_EQ(std::fetestexcept(kErrors), 0);
    EXPECT_TRUE(TryParseAmount("1e-4999", '.').has_value()) << "underflow";
    EXPECT_EQ(std::fetestexcept(kErrors), 0);
    EXPECT_FALSE(TryParseAmount("1" + std::string(5000, '0'), '.').has_value()) << "overflow in the digits";
    EXPECT_EQ(std::fetestexcept(kErrors), 0);
}

TEST(ReadBoundedInt, DecimalDigitsWithinTheBounds)
{
    const struct {
        std::string_view text;
        std::optional<int> value;
    } cases[] = {
        {"1", 1},
        {"256", 256},
        {"0256", 256},
        {"0", std::nullopt},
        {"257", std::nullopt},
        {"+4", std::nullopt},
        {"-4", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"4x", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"4294967297", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadBoundedInt(c.text, 1, 256), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ReadBoundedInt("2147483647", 1, std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace ambimint
