// Any byte string as an amount for the exact route, with any source,
// target and options. Properties:
//  - it accepts exactly the texts the window's reading accepts;
//  - the __int128 route and the bignum route write the same bytes;
//  - where the binary route is provably exact enough (a plain amount of at
//    most 9 digits, a result below 10^12 and, at both rounding places, more
//    than 0.02 of a unit away from a tie), the binary texts equal the exact ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/multiprecision/cpp_int.hpp>

#include "check.h"
#include "core/digits.h"
#include "core/format.h"
#include "core/legal.h"
#include "core/parse.h"
#include "core/rates.h"

using namespace ambimint;
using Rational = boost::multiprecision::cpp_rational;
using Integer = boost::multiprecision::cpp_int;

namespace {

Rational Pow10(int n)
{
    Rational p = 1;
    for (int i = 0; i < (n >= 0 ? n : -n); ++i) p *= 10;
    return n >= 0 ? p : Rational(1) / p;
}

Rational RateOf(int c)
{
    const RateEntry& e = Rates()[static_cast<size_t>(c)];
    return Rational(Integer(e.rateDigits)) / Pow10(e.rateScale);
}

// More than 0.02 from a tie once scaled by 10^shift.
bool FarFromTie(const Rational& magnitude, int shift)
{
    const Rational scaled = magnitude * Pow10(shift);
    const Integer whole = boost::multiprecision::numerator(scaled) / boost::multiprecision::denominator(scaled);
    const Rational distance = abs(scaled - Rational(whole) - Rational(1, 2));
    return distance > Rational(1, 50);
}

// A plain amount of at most 9 digits and 4 decimals, as a rational.
bool PlainAmount(std::string_view text, char symbol, Rational& value)
{
    Integer digits = 0;
    int count = 0, decimals = 0;
    bool point = false, negative = false;
    size_t i = 0;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == symbol && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            if (++count > 9) return false;
            if (point && ++decimals > 4) return false;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    value = Rational(digits) / Pow10(decimals);
    if (negative) value = -value;
    return true;
}

void CheckAgainstBinary(std::string_view text, char symbol, int source, int target, Float80 amount,
                        const std::string& value, const std::string& rounded)
{
    Rational exact;
    if (!PlainAmount(text, symbol, exact)) return;
    if (target != source) exact = exact / RateOf(source) * RateOf(target);
    const Rational magnitude = abs(exact);
    // Below 2^-680 the window's digit estimate has its bands; stay above them.
    if (magnitude == 0 || magnitude >= Pow10(12) || magnitude < Pow10(-200)) return;
    int places = 0;  // 10^(places-1) <= magnitude < 10^places
    while (magnitude >= Pow10(places)) ++places;
    while (magnitude < Pow10(places - 1)) --places;
    const int decimals = Rates()[static_cast<size_t>(target)].roundedDecimals;
    if (!FarFromTie(magnitude, 15 - places) || !FarFromTie(magnitude, decimals)) return;

    const Float80 result = FromEuroTo(ToEuroFrom(amount, source), target);
    const EighteenDigits digits = GenerateDigits(result);
    std::string binaryValue, binaryRounded;
    FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), symbol, binaryValue);
    FormatRounded(digits, decimals, symbol, binaryRounded);
    FUZZ_CHECK(binaryValue == value, "binary and exact value texts agree away from ties");
    FUZZ_CHECK(binaryRounded == rounded, "binary and exact rounded texts agree away from ties");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const char symbol = (data[0] & 1) ? ',' : '.';
    const int source = (data[0] >> 1) % kRateCount;
    const int target = data[1] % kRateCount;
    constexpr int kTriangulations[] = {0, 0, 3, 4, 6, 9, 17, 40};
    const LegalOptions options{kTriangulations[data[2] & 7], (data[2] & 8) != 0};
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

    LegalConverter fast(symbol, options), reference(symbol, options);
    reference.SetFastRouteEnabled(false);
    const std::optional<Float80> amount = TryParseAmount(text, symbol);
    const bool accepted = fast.SetAmount(text, source);
    FUZZ_CHECK(accepted == amount.has_value(), "the window's texts are accepted, and only they");
    if (!accepted) return 0;
    FUZZ_CHECK(reference.SetAmount(text, source), "both converters accept");

    std::string value, rounded, referenceValue, referenceRounded;
    const bool ok = fast.Convert(target, value, rounded);
    FUZZ_CHECK(ok == reference.Convert(target, referenceValue, referenceRounded), "same overflow verdict");
    if (!ok) return 0;
    FUZZ_CHECK(value == referenceValue, "the fast and the bignum value texts are the same bytes");
    FUZZ_CHECK(rounded == referenceRounded, "the fast and the bignum rounded texts are the same bytes");
    FUZZ_CHECK(!value.empty() && !rounded.empty(), "texts are never empty");
    if (options.triangulate == 0 && !options.roundUp)
        CheckAgainstBinary(text, symbol, source, target, *amount, value, rounded);
    return 0;
}
