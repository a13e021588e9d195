#include "sql_functions.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>

#include <boost/multiprecision/cpp_int.hpp>

#include "cli/options.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/legal.h"
#include "core/parse.h"
#include "core/rates.h"
#include "ledger/rate_names.h"

namespace ambimint::db {
namespace {

using Big = boost::multiprecision::cpp_int;

// Enough for any sum of rows to be right in its last customary decimal.
constexpr int kExactDigits = 40;

Big Pow10(int64_t n)
{
    return boost::multiprecision::pow(Big(10), static_cast<unsigned>(n));
}

// q rounded half away from zero of n / d, n >= 0, d > 0.
Big DivideRounded(const Big& n, const Big& d)
{
    Big q, r;
    boost::multiprecision::divide_qr(n, d, q, r);
    if (2 * r >= d) ++q;
    return q;
}

// digits * 10^exponent as plain text, trailing fraction zeros dropped.
std::string PlainText(bool negative, const Big& digits, int64_t exponent)
{
    std::string s = digits.str();
    if (s == "0") return "0";
    if (exponent >= 0) {
        s.append(static_cast<size_t>(exponent), '0');
    } else {
        const size_t places = static_cast<size_t>(-exponent);
        if (s.size() <= places) s.insert(0, places - s.size() + 1, '0');
        s.insert(s.size() - places, 1, '.');
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return negative ? "-" + s : s;
}

// The legal route's exact quotient; the same three cases as LegalConverter.
std::string ExactText(const ScannedAmount& a, int source, int target)
{
    std::string all(a.integerDigits);
    all += a.fractionDigits;
    const size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    Big num(all.substr(first));
    Big den = 1;
    int64_t e = static_cast<int64_t>(a.exponent) - static_cast<int64_t>(a.fractionDigits.size());
    const RateEntry& s = Rates()[static_cast<size_t>(source)];
    const RateEntry& t = Rates()[static_cast<size_t>(target)];
    if (source != target) {
        if (source != Euro) {
            den = s.rateDigits;
            e += s.rateScale;
        }
        if (target != Euro) {
            num *= t.rateDigits;
            e -= t.rateScale;
        }
    }
    const Big g = boost::multiprecision::gcd(num, den);
    num /= g;
    den /= g;
    // A denominator of only twos and fives ends: that many places make it whole.
    Big rest = den;
    int64_t twos = 0, fives = 0;
    while (rest % 2 == 0) rest /= 2, ++twos;
    while (rest % 5 == 0) rest /= 5, ++fives;
    if (rest == 1) {
        const int64_t places = std::max(twos, fives);
        return PlainText(a.negative, num * Pow10(places) / den, e - places);
    }
    // N with 10^(N-1) <= num / den < 10^N, then kExactDigits from there.
    const int64_t l = static_cast<int64_t>(num.str().size()) - static_cast<int64_t>(den.str().size());
    const bool atLeast = l >= 0 ? num >= den * Pow10(l) : num * Pow10(-l) >= den;
    int64_t shift = kExactDigits - (atLeast ? l + 1 : l);
    Big q = shift >= 0 ? DivideRounded(num * Pow10(shift), den) : DivideRounded(num, den * Pow10(-shift));
    if (q >= Pow10(kExactDigits)) {  // rounded up to a further digit
        q /= 10;
        --shift;
    }
    return PlainText(a.negative, q, e - shift);
}

} // namespace

struct SqlFunctions::State {
    RateNames names;
    std::map<std::pair<int, bool>, std::unique_ptr<LegalConverter>> converters;
    std::string value;  // Convert's unused value text
    std::string lastMode = "legal";
    LegalOptions lastOptions;

    LegalConverter& ConverterFor(const LegalOptions& options)
    {
        std::unique_ptr<LegalConverter>& c = converters[{options.triangulate, options.roundUp}];
        if (!c) c = std::make_unique<LegalConverter>('.', options);
        return *c;
    }
};

SqlFunctions::SqlFunctions() : state_(std::make_unique<State>()) {}
SqlFunctions::~SqlFunctions() = default;

Fault SqlFunctions::Fail(Fault fault, std::string message)
{
    message_ = std::move(message);
    return fault;
}

namespace {

// The tool's options, spelt as a mode: "legal", "round-up", "triangulate:N".
std::string ReadMode(std::string_view mode, LegalOptions& options)
{
    ConversionSettings settings;
    TakeLegal({}, settings);
    for (;;) {
        const size_t comma = mode.find(',');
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
    options = *settings.legal;
    return {};
}

std::string UnknownCurrencyText()
{
    return "Unknown currency; expected " + std::string(RateCodeList()) + ".";
}

constexpr std::string_view kNotAnAmount = "Not a valid value.";

} // namespace

Fault SqlFunctions::Convert(std::string_view amount, std::string_view source, std::string_view target,
                            std::string_view mode, std::string& out)
{
    try {
        const std::optional<int> from = state_->names.Find(source);
        const std::optional<int> to = state_->names.Find(target);
        if (!from || !to) return Fail(Fault::UnknownCurrency, UnknownCurrencyText());
        if (mode != state_->lastMode) {
            LegalOptions options;
            if (std::string problem = ReadMode(mode, options); !problem.empty())
                return Fail(Fault::BadArgument, std::move(problem));
            state_->lastMode = mode;
            state_->lastOptions = options;
        }
        LegalConverter& converter = state_->ConverterFor(state_->lastOptions);
        if (!converter.SetAmount(amount, *from)) return Fail(Fault::NotAnAmount, std::string(kNotAnAmount));
        if (!converter.Convert(*to, state_->value, out))
            return Fail(Fault::Overflow, ReportText(EOverflow().what()));
        return Fault::None;
    } catch (const std::bad_alloc&) {
        return Fail(Fault::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        return Fail(Fault::Internal, e.what());
    } catch (...) {
        return Fail(Fault::Internal, "unexpected failure");
    }
}

Fault SqlFunctions::ConvertExact(std::string_view amount, std::string_view source, std::string_view target,
                                 std::string& out)
{
    try {
        const std::optional<int> from = state_->names.Find(source);
        const std::optional<int> to = state_->names.Find(target);
        if (!from || !to) return Fail(Fault::UnknownCurrency, UnknownCurrencyText());
        // The legal route decides what is an amount and what overflows.
        LegalConverter& converter = state_->ConverterFor({});
        if (!converter.SetAmount(amount, *from)) return Fail(Fault::NotAnAmount, std::string(kNotAnAmount));
        if (!converter.Convert(*to, state_->value, out))
            return Fail(Fault::Overflow, ReportText(EOverflow().what()));
        out = ExactText(*ScanAmount(amount, '.'), *from, *to);
        return Fault::None;
    } catch (const std::bad_alloc&) {
        return Fail(Fault::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        return Fail(Fault::Internal, e.what());
    } catch (...) {
        return Fail(Fault::Internal, "unexpected failure");
    }
}

Fault SqlFunctions::WindowTexts(std::string_view amount, std::string_view source, std::string_view decimalSymbol,
                                LabelTexts& out)
{
    try {
        ConversionSettings settings;
        if (std::string problem = TakeDecimalSymbol(std::string(decimalSymbol), settings); !problem.empty())
            return Fail(Fault::BadArgument, std::move(problem));
        const std::optional<int> from = state_->names.Find(source);
        if (!from) return Fail(Fault::UnknownCurrency, UnknownCurrencyText());
        // The batch tool's reference route, which its fast one equals byte for byte.
        const std::optional<Float80> value = TryParseAmount(amount, settings.decimalSymbol);
        if (!value) return Fail(Fault::NotAnAmount, std::string(kNotAnAmount));
        CalculateLabelsFrom(*value, *from, settings.decimalSymbol, out);
        if (out.overflow) return Fail(Fault::Overflow, ReportText(EOverflow().what()));
        return Fault::None;
    } catch (const std::bad_alloc&) {
        return Fail(Fault::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        return Fail(Fault::Internal, e.what());
    } catch (...) {
        return Fail(Fault::Internal, "unexpected failure");
    }
}

std::string_view RowCode(int row)
{
    return Rates()[static_cast<size_t>(row)].code;
}

std::string PlainDecimal(std::string_view text)
{
    const size_t mark = text.find_first_of("eE");
    if (mark == std::string_view::npos) return std::string(text);
    std::string_view mantissa = text.substr(0, mark);
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.remove_prefix(1);
    const int64_t exponent = std::stoll(std::string(text.substr(mark + 1)));
    const size_t point = mantissa.find('.');
    std::string digits(mantissa.substr(0, point));
    int64_t scale = exponent;
    if (point != std::string_view::npos) {
        digits += mantissa.substr(point + 1);
        scale -= static_cast<int64_t>(mantissa.size() - point - 1);
    }
    return PlainText(negative, Big(digits), scale);
}

} // namespace ambimint::db
