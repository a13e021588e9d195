#include "parse.h"

#include <cfenv>
#include <charconv>
#include <string>

#include "errors.h"
#include "powers.h"

namespace ambimint {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TakeDigits(std::string_view text, size_t& pos)
{
    const size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// Integers below 2^64 are exact in Float80, so folding them in 64-bit
// integers first gives the very same M, only faster.
bool FoldDigits(std::string_view digits, uint64_t& exact, bool& inExact, Float80& m)
{
    constexpr uint64_t kLimit = (UINT64_MAX - 9) / 10;
    for (const char c : digits) {
        const unsigned d = static_cast<unsigned>(c - '0');
        if (inExact) {
            if (exact <= kLimit) {
                exact = exact * 10 + d;
                continue;
            }
            inExact = false;
            m = static_cast<Float80>(exact);
        }
        m = m * 10;
        m = m + d;
        if (IsOverflow(m)) return false;
    }
    return true;
}

// Clears the error flags the reading raised (invalid, division by zero,
// overflow, underflow), on every way out of it; overflow shows in the value
// itself. Inexact is no error and stays: most readings raise it, and
// clearing costs more than the whole reading.
class QuietFloatFlags {
public:
    QuietFloatFlags() = default;
    ~QuietFloatFlags()
    {
#if AMBIMINT_X87_FLOAT80
        uint16_t status;
        asm volatile("fnstsw %0" : "=m"(status));  // the reading uses the x87 unit only
        if (status & 0x1D) asm volatile("fnclex");
#endif  // the software type raises no flag
    }
    QuietFloatFlags(const QuietFloatFlags&) = delete;
    QuietFloatFlags& operator=(const QuietFloatFlags&) = delete;
};

}  // namespace

std::optional<ScannedAmount> ScanAmount(std::string_view text, char decimalSymbol)
{
    ScannedAmount scanned;
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        scanned.negative = text[pos] == '-';
        ++pos;
    }
    const size_t mantissaStart = pos;
    scanned.integerDigits = TakeDigits(text, pos);
    if (pos < text.size() && text[pos] == decimalSymbol) {
        ++pos;
        scanned.fractionDigits = TakeDigits(text, pos);
    }
    if (pos == mantissaStart) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        int exponent = 0;
        while (pos < text.size() && IsDigit(text[pos]) && exponent < 500) {
            exponent = exponent * 10 + (text[pos] - '0');
            ++pos;
        }
        scanned.exponent = negativeExponent ? -exponent : exponent;
    }
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos != text.size()) return std::nullopt;
    return scanned;
}

std::optional<Float80> ValueOfAmount(const ScannedAmount& scanned)
{
    uint64_t exact = 0;
    bool inExact = true;
    Float80 m = 0;
    if (!FoldDigits(scanned.integerDigits, exact, inExact, m) || !FoldDigits(scanned.fractionDigits, exact, inExact, m))
        return std::nullopt;
    if (inExact) m = static_cast<Float80>(exact);

    const long long e = static_cast<long long>(scanned.exponent) -
                        static_cast<long long>(scanned.fractionDigits.size());
    if (m != 0 && e != 0) {
        if (e <= -5120)
            m = 0;
        else
            m = ScaleByPowerOfTen(m, static_cast<int>(e));
        if (IsOverflow(m)) return std::nullopt;
    }
    return scanned.negative ? -m : m;
}

std::optional<Float80> TryParseAmount(std::string_view text, char decimalSymbol)
{
    const std::optional<ScannedAmount> scanned = ScanAmount(text, decimalSymbol);
    if (!scanned) return std::nullopt;
    QuietFloatFlags quiet;
    return ValueOfAmount(*scanned);
}

Float80 ParseAmount(std::string_view text, char decimalSymbol)
{
    if (const std::optional<Float80> value = TryParseAmount(text, decimalSymbol)) return *value;
    std::string shown(text.substr(0, 64));
    throw EConvertError("'" + shown + "' is not a valid floating point value");
}

std::optional<int> ReadBoundedInt(std::string_view text, int low, int high)
{
    // from_chars alone would take a minus sign.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace ambimint
