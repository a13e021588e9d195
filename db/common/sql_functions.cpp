/*
 * Turns an amount, currency names and options, all given as text, into converted text, or into a
 * fault with a message. The three conversion methods run inside Guarded, look the names up in
 * State and let the core's converter or parser decide whether the amount is valid and whether it
 * overflows. Where a floating result has too few digits, ExactQuotient rebuilds the conversion as
 * a fraction of big integers, and ExactText or RoundedText writes it out. State keeps converters,
 * the last mode and a scratch string between calls, so calls on one object must not overlap.
 */
#include "sql_functions.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>

#include <boost/multiprecision/cpp_int.hpp>

#include "options/options.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/legal.h"
#include "core/messages.h"
#include "core/parse.h"
#include "core/rates.h"
#include "core/rate_names.h"

namespace ambimint::db {
namespace {

using Big = boost::multiprecision::cpp_int;

// Enough for any sum of rows to be right in its last customary decimal.
constexpr int kExactDigits = 40;

// n must not be negative, as the cast to unsigned would make a huge power of it; callers negate a
// negative exponent first.
Big Pow10(int64_t n) { return boost::multiprecision::pow(Big(10), static_cast<unsigned>(n)); }

// digits * 10^exponent as plain text, trailing fraction zeros dropped.
std::string PlainText(bool negative, const Big& digits, int64_t exponent)
{
    std::string s = digits.str();
    // Zero leaves before padding and sign, so it never comes out as "000" or "-0".
    if (s == "0") return "0";
    if (exponent >= 0) {
        s.append(static_cast<size_t>(exponent), '0');
    } else {
        const size_t places = static_cast<size_t>(-exponent);
        // Pads until one digit stands before the point: digits 5 with exponent -3 become "0005",
        // then "0.005".
        if (s.size() <= places) s.insert(0, places - s.size() + 1, '0');
        s.insert(s.size() - places, 1, '.');
        while (s.back() == '0') s.pop_back();
        // The zeros loop stops at the point at the latest, so whole-number zeros survive: 1200
        // with exponent -2 goes "12.00", "12.", "12".
        if (s.back() == '.') s.pop_back();
    }
    return negative ? "-" + s : s;
}

// The legal route's result exactly: num / den * 10^exp10, num >= 0.
struct Quotient {
    // Kept apart from num, so Scaled works on magnitudes and both of its roundings move negative
    // amounts away from zero.
    bool negative = false;
    Big num = 0, den = 1;
    int64_t exp10 = 0;
};

// value * 10^shift rounded to an integer, half away from zero or up.
Big Scaled(const Quotient& v, int64_t shift, bool up)
{
    // The power of ten goes to whichever side keeps both integers. For 100 / 195583 * 10^5 at
    // shift 2, s is 7: 10^9 / 195583 gives 5112, remainder 179704, which is over half, so 5113,
    // meaning 51.13.
    const int64_t s = v.exp10 + shift;
    const Big n = s >= 0 ? v.num * Pow10(s) : v.num;
    const Big d = s >= 0 ? v.den : v.den * Pow10(-s);
    Big q, r;
    boost::multiprecision::divide_qr(n, d, q, r);
    // Doubling the remainder avoids halving an odd d. With `up`, an exact quotient still stays as
    // it is.
    if (up ? r != 0 : 2 * r >= d) ++q;
    return q;
}

// The same three cases as LegalConverter, and its triangulation.
Quotient ExactQuotient(const ScannedAmount& a, int source, int target, const LegalOptions& options)
{
    Quotient v;
    v.negative = a.negative;
    std::string all(a.integerDigits);
    all += a.fractionDigits;
    // Leading zeros must go, because cpp_int reads a string that starts with 0 as octal: "0.89"
    // gives "089", then 89. An amount of zeros only returns the default fraction, 0 / 1.
    const size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return v;
    v.num = Big(all.substr(first));
    // Joining the fraction digits to the integer ones moved the point, and the exponent makes up
    // for it: 1.25e3 is 125 * 10^(3-2).
    v.exp10 = static_cast<int64_t>(a.exponent) - static_cast<int64_t>(a.fractionDigits.size());
    if (source == target) return v;
    const RateEntry& s = Rates()[static_cast<size_t>(source)];
    const RateEntry& t = Rates()[static_cast<size_t>(target)];
    if (source != Euro) {
        // Dividing by rateDigits / 10^rateScale puts the digits into den and adds the scale to the
        // exponent; nothing is rounded yet.
        v.den = s.rateDigits;
        v.exp10 += s.rateScale;
        if (target != Euro && options.triangulate > 0) {
            // The euro amount is rounded half away from zero here even under round-up: 51.12918...
            // with 3 decimals becomes 51129 * 10^-3. num is set first because Scaled still reads
            // the old den and exp10.
            v.num = Scaled(v, options.triangulate, false);
            v.den = 1;
            v.exp10 = -options.triangulate;
        }
    }
    if (target != Euro) {
        v.num *= t.rateDigits;
        v.exp10 -= t.rateScale;
    }
    return v;
}

// Writes a decimal that ends in full, and any other to kExactDigits significant digits.
std::string ExactText(Quotient v)
{
    if (v.num == 0) return "0";
    // Without reduction the test below would misjudge fractions such as 3/6, whose factor 3
    // cancels and whose decimal ends.
    const Big g = boost::multiprecision::gcd(v.num, v.den);
    v.num /= g;
    v.den /= g;
    // A denominator of only twos and fives ends: that many places make it whole.
    Big rest = v.den;
    int64_t twos = 0, fives = 0;
    while (rest % 2 == 0) rest /= 2, ++twos;
    while (rest % 5 == 0) rest /= 5, ++fives;
    if (rest == 1) {
        // The larger count is enough, since each ten supplies one two and one five: 3/8 has three
        // twos, so 3 * 1000 / 8 = 375 with exponent -3, "0.375".
        const int64_t places = std::max(twos, fives);
        return PlainText(v.negative, v.num * Pow10(places) / v.den, v.exp10 - places);
    }
    // N with 10^(N-1) <= num / den < 10^N, then kExactDigits from there.
    const int64_t l = static_cast<int64_t>(v.num.str().size()) - static_cast<int64_t>(v.den.str().size());
    const bool atLeast = l >= 0 ? v.num >= v.den * Pow10(l) : v.num * Pow10(-l) >= v.den;
    int64_t shift = kExactDigits - (atLeast ? l + 1 : l) - v.exp10;
    Big q = Scaled(v, shift, false);
    if (q >= Pow10(kExactDigits)) {  // rounded up to a further digit
        // q is exactly 10^40 here, so the division drops only a zero.
        q /= 10;
        --shift;
    }
    return PlainText(v.negative, q, -shift);
}

// Rounded to `decimals`, every digit kept, the decimals written out.
std::string RoundedText(const Quotient& v, int decimals, bool up)
{
    const Big units = Scaled(v, decimals, up);
    // The sign goes when the amount rounds to nothing: -0.001 at two decimals is "0.00".
    std::string s = PlainText(v.negative && units != 0, units, -decimals);
    if (decimals > 0) {
        const size_t point = s.find('.');
        // PlainText dropped trailing zeros, so they are put back: 5110 units at two decimals come
        // as "51.1", have is 1, and one zero makes "51.10". have cannot exceed decimals, so the
        // subtraction does not wrap.
        const size_t have = point == std::string::npos ? 0 : s.size() - point - 1;
        if (point == std::string::npos) s += '.';
        s.append(static_cast<size_t>(decimals) - have, '0');
    }
    return s;
}

}  // namespace

struct SqlFunctions::State {
    RateNames names;
    // Keyed by the triangulation decimals and the round-up flag; each pair's converter is kept for
    // the life of the State.
    std::map<std::pair<int, bool>, std::unique_ptr<LegalConverter>> converters;
    std::string value;  // Convert's unused value text
    // Paired with the default lastOptions, so a first call with "legal" skips ReadMode; default
    // LegalOptions must therefore mean plain legal.
    std::string lastMode = "legal";
    LegalOptions lastOptions;

    LegalConverter& ConverterFor(const LegalOptions& options)
    {
        // operator[] inserts a null pointer for a new pair. If make_unique throws, the null stays
        // and the next call tries again.
        std::unique_ptr<LegalConverter>& c = converters[{options.triangulate, options.roundUp}];
        if (!c) c = std::make_unique<LegalConverter>('.', options);
        return *c;
    }
};

SqlFunctions::SqlFunctions() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as unique_ptr needs that to delete it.
SqlFunctions::~SqlFunctions() = default;

Fault SqlFunctions::Fail(Fault fault, std::string message)
{
    // The message stays after later successes, so it belongs to a call only when that call
    // returned a fault.
    message_ = std::move(message);
    return fault;
}

namespace {

// The tool's options, spelt as a mode: "legal", "round-up", "triangulate:N".
std::string ReadMode(std::string_view mode, LegalOptions& options)
{
    ConversionSettings settings;
    // settings.legal is dereferenced at the end whatever parts the mode names, so legal is taken
    // before the first one is read.
    TakeLegal({}, settings);
    for (;;) {
        const size_t comma = mode.find(',');
        // Without a comma, npos takes the whole rest. An empty part, as in "" or "legal,", ends up
        // as an unknown mode.
        const std::string_view part = mode.substr(0, comma);
        std::string problem;
        if (part == "legal") {
            problem = TakeLegal({}, settings);
        } else if (part == "round-up") {
            problem = TakeRoundUp({}, settings);
        } else if (part.substr(0, 12) == "triangulate:") {
            problem = TakeTriangulate(std::string(part.substr(12)), settings);
        } else {
            problem = "Unknown mode \"" + std::string(part) + "\"; expected legal, round-up or triangulate:N";
        }
        if (!problem.empty()) return problem;
        if (comma == std::string_view::npos) break;
        mode.remove_prefix(comma + 1);
    }
    // Written only once every part was accepted; on a problem the caller's options are untouched.
    options = *settings.legal;
    return {};
}

}  // namespace

// Runs one entry's work; no exception leaves it, as none may cross into
// the database server.
template <class Work>
Fault SqlFunctions::Guarded(Work&& work)
{
    // bad_alloc is caught before its base std::exception, or it would be reported as Internal.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Fail(Fault::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        return Fail(Fault::Internal, e.what());
    } catch (...) {
        return Fail(Fault::Internal, "unexpected failure");
    }
}

Fault SqlFunctions::Convert(std::string_view amount, std::string_view source, std::string_view target,
                            std::string_view mode, std::string& out)
{
    return Guarded([&] {
        const std::optional<int> from = state_->names.Find(source);
        const std::optional<int> to = state_->names.Find(target);
        if (!from || !to) return Fail(Fault::UnknownCurrency, std::string(UnknownCurrencyText()));
        if (mode != state_->lastMode) {
            LegalOptions options;
            if (std::string problem = ReadMode(mode, options); !problem.empty())
                return Fail(Fault::BadArgument, std::move(problem));
            // Reached only when the mode was read, so a refused mode is refused again on the next
            // call instead of running with older options.
            state_->lastMode = mode;
            state_->lastOptions = options;
        }
        LegalConverter& converter = state_->ConverterFor(state_->lastOptions);
        // ScanAmount's result is dereferenced below without a test; that rests on the converter,
        // built with the same '.', having accepted this text.
        if (!converter.SetAmount(amount, *from)) return Fail(Fault::NotAnAmount, std::string(kInvalidValueText));
        if (!converter.Convert(*to, state_->value, out)) return Fail(Fault::Overflow, ReportText(EOverflow().what()));
        // From 10^18 on the tool writes 15 digits; a number keeps them all.
        if (out.find('E') != std::string::npos)
            out = RoundedText(ExactQuotient(*ScanAmount(amount, '.'), *from, *to, state_->lastOptions),
                              Rates()[static_cast<size_t>(*to)].roundedDecimals, state_->lastOptions.roundUp);
        return Fault::None;
    });
}

Fault SqlFunctions::ConvertExact(std::string_view amount, std::string_view source, std::string_view target,
                                 std::string& out)
{
    return Guarded([&] {
        const std::optional<int> from = state_->names.Find(source);
        const std::optional<int> to = state_->names.Find(target);
        if (!from || !to) return Fail(Fault::UnknownCurrency, std::string(UnknownCurrencyText()));
        // The legal route decides what is an amount and what overflows.
        LegalConverter& converter = state_->ConverterFor({});
        if (!converter.SetAmount(amount, *from)) return Fail(Fault::NotAnAmount, std::string(kInvalidValueText));
        // The rounded text in out serves only as the overflow check and is replaced by the exact
        // one.
        if (!converter.Convert(*to, state_->value, out)) return Fail(Fault::Overflow, ReportText(EOverflow().what()));
        out = ExactText(ExactQuotient(*ScanAmount(amount, '.'), *from, *to, {}));
        return Fault::None;
    });
}

Fault SqlFunctions::WindowTexts(std::string_view amount, std::string_view source, std::string_view decimalSymbol,
                                LabelTexts& out)
{
    return Guarded([&] {
        ConversionSettings settings;
        if (std::string problem = TakeDecimalSymbol(std::string(decimalSymbol), settings); !problem.empty())
            return Fail(Fault::BadArgument, std::move(problem));
        const std::optional<int> from = state_->names.Find(source);
        if (!from) return Fail(Fault::UnknownCurrency, std::string(UnknownCurrencyText()));
        // The batch tool's reference route, which its fast one equals byte for byte.
        const std::optional<Float80> value = TryParseAmount(amount, settings.decimalSymbol);
        if (!value) return Fail(Fault::NotAnAmount, std::string(kInvalidValueText));
        // Fills out before overflow is known, so a caller must not use the texts when a fault
        // comes back.
        CalculateLabelsFrom(*value, *from, settings.decimalSymbol, out);
        if (out.overflow) return Fail(Fault::Overflow, ReportText(EOverflow().what()));
        return Fault::None;
    });
}

// row indexes the rate table directly, so callers keep it from 0 to below kLabelCount / 2.
std::string_view RowCode(int row) { return Rates()[static_cast<size_t>(row)].code; }

}  // namespace ambimint::db
