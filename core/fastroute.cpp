#include "fastroute.h"

#include <array>
#include <cstring>

#include "calculate.h"
#include "currency.h"
#include "powers.h"

namespace ambimint {
namespace {

constexpr uint64_t kTenTo17 = 100000000000000000ULL;
constexpr uint64_t kTenTo18 = 1000000000000000000ULL;

// A normal Float80 magnitude: significand * 2^(exponent - 63), bit 63 set.
struct Operand {
    uint64_t significand;
    int exponent;
};

// False for zeros, subnormals, infinities, NaNs and unnormals.
bool Unpack(Float80 value, Operand& operand, bool& negative)
{
    const Float80Bits bits = BitsOf(value);
    const int biased = bits.exponentWord & 0x7FFF;
    if (biased == 0 || biased == 0x7FFF || (bits.significand >> 63) == 0) return false;
    operand = {bits.significand, biased - 16383};
    negative = (bits.exponentWord & 0x8000) != 0;
    return true;
}

// One fmul of two normal magnitudes: the whole product rounded to 64 bits,
// to nearest with ties to even. The exponent is not range-checked; callers
// decline long before it could leave the normal range.
Operand Multiply(Operand a, Operand b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a.significand) * b.significand;
    int exponent = a.exponent + b.exponent;
    uint64_t significand, rest, half;
    if ((product >> 127) != 0) {  // in [2^127, 2^128): 64 bits dropped
        significand = static_cast<uint64_t>(product >> 64);
        rest = static_cast<uint64_t>(product);
        half = 1ULL << 63;
        ++exponent;
    } else {  // in [2^126, 2^127): 63 bits dropped
        significand = static_cast<uint64_t>(product >> 63);
        rest = static_cast<uint64_t>(product) & ((1ULL << 63) - 1);
        half = 1ULL << 62;
    }
    if (rest > half || (rest == half && (significand & 1) != 0)) {
        if (++significand == 0) {  // rounded up to 2^64
            significand = 1ULL << 63;
            ++exponent;
        }
    }
    return {significand, exponent};
}

// The scaling factors 10^0 .. 10^31 exactly as the reference's table holds
// them (the last four are rounded).
const std::array<Operand, 32> kPowerOperands = [] {
    std::array<Operand, 32> table{};
    for (size_t k = 0; k < table.size(); ++k) {
        bool negative;
        Unpack(kSmallPowers[k], table[k], negative);
    }
    return table;
}();

// The 18 digits GenerateDigits makes of a normal magnitude, as an integer
// in [10^17, 10^18), and the place of the point. False outside the domain.
bool EighteenDigitsOf(Operand value, uint64_t& digits, int& places)
{
    places = ((value.exponent * 19728) >> 16) + 1;
    const int k = 18 - places;
    if (k < 0 || k >= static_cast<int>(kPowerOperands.size())) return false;
    const Operand scaled = Multiply(value, kPowerOperands[static_cast<size_t>(k)]);
    // Rounded to an integer: the bits below 2^0 go, ties to even.
    const int dropped = 63 - scaled.exponent;
    if (dropped <= 0 || dropped >= 64) return false;
    uint64_t whole = scaled.significand >> dropped;
    const uint64_t rest = scaled.significand & ((1ULL << dropped) - 1);
    const uint64_t half = 1ULL << (dropped - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    if (whole >= kTenTo18) {
        const uint64_t tenth = whole / 10, remainder = whole % 10;
        whole = tenth + ((remainder > 5 || (remainder == 5 && (tenth & 1) != 0)) ? 1 : 0);
        ++places;
    }
    // Below 10^17 the reference estimates once more; that is not copied here.
    if (whole < kTenTo17) return false;
    digits = whole;
    return true;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void PutPair(uint64_t pair, char* out) { std::memcpy(out, kDigitPairs + 2 * pair, 2); }

} // namespace

// v / 10^8 as a fraction with 57 bits, rounded up: the first digit is its
// integer part, and each further pair the integer part of the fraction
// left times 100. The rounding error (below 2.5 * 10^8 / 2^57) stays under
// a unit of every pair, so no digit comes out one too high.
void FastNineDigits(uint32_t v, char* out)
{
    constexpr uint64_t kFraction = (1ULL << 57) - 1;
    uint64_t t = static_cast<uint64_t>(v) * ((1ULL << 57) / 100000000 + 1);
    out[0] = static_cast<char>('0' + (t >> 57));
    t = (t & kFraction) * 100;
    PutPair(t >> 57, out + 1);
    t = (t & kFraction) * 100;
    PutPair(t >> 57, out + 3);
    t = (t & kFraction) * 100;
    PutPair(t >> 57, out + 5);
    t = (t & kFraction) * 100;
    PutPair(t >> 57, out + 7);
}

namespace {

// Adds one to the last of `count` digits, carrying through nines. True when
// the carry leaves the first digit: the digits are then "1" and count 1.
bool RoundUp(char* digits, int& count)
{
    int i = count - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
        ++digits[i];
        return false;
    }
    digits[0] = '1';
    count = 1;
    return true;
}

// Copies and fills of up to kSlack characters move kSlack at once: every
// buffer read has kSlack characters past any place read from, and every
// buffer written that much to spare.
constexpr int kSlack = 24;

char* Put(char* out, const char* text, int count)
{
    std::memcpy(out, text, kSlack);
    return out + count;
}

char* Fill(char* out, char c, int count)
{
    std::memset(out, c, kSlack);
    return out + count;
}

// FormatGeneral: 15 significant digits of the 18, laid out by the place
// of the point after rounding.
char* PutGeneral(const char* eighteen, int places, bool negative, char symbol, char* out)
{
    char digits[2 * kSlack];
    std::memcpy(digits, eighteen, kSlack);
    int count = 15;
    if (eighteen[15] >= '5' && RoundUp(digits, count)) ++places;
    while (count > 1 && digits[count - 1] == '0') --count;

    if (negative) *out++ = '-';
    if (places >= 1 && places <= 15) {
        if (count <= places) return Fill(Put(out, digits, count), '0', places - count);
        out = Put(out, digits, places);
        *out++ = symbol;
        return Put(out, digits + places, count - places);
    }
    if (places >= -3 && places <= 0) {
        *out++ = '0';
        *out++ = symbol;
        return Put(Fill(out, '0', -places), digits, count);
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = symbol;
        out = Put(out, digits + 1, count - 1);
    }
    *out++ = 'E';
    int exponent = places - 1;  // from -14 to 18 here
    if (exponent < 0) {
        *out++ = '-';
        exponent = -exponent;
    }
    if (exponent >= 10) *out++ = static_cast<char>('0' + exponent / 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}

// FormatRounded with the pattern "0." and `decimals` zeros: the 18 digits
// rounded half away from zero at the place of the last decimal. Null when
// the rounded value reaches 10^18 and the general text is to be written.
char* PutRounded(const char* eighteen, int places, bool negative, int decimals, char symbol, char* out)
{
    char digits[2 * kSlack];
    int count = 0;
    const int wanted = places + decimals;
    if (wanted >= 0) {
        count = wanted < 18 ? wanted : 18;
        std::memcpy(digits, eighteen, kSlack);
        if (count < 18 && eighteen[count] >= '5' && RoundUp(digits, count)) ++places;
        if (places > 18) return nullptr;
    }
    if (count == 0) {  // the zero record: no sign
        places = 0;
        negative = false;
    }
    if (negative) *out++ = '-';
    if (places >= 1) {
        const int shown = count < places ? count : places;
        out = Fill(Put(out, digits, shown), '0', places - shown);
    } else {
        *out++ = '0';
    }
    if (decimals == 0) return out;
    *out++ = symbol;
    for (int p = 0; p > -decimals; --p) {
        const int index = places - p;
        *out++ = p > places || index >= count ? '0' : digits[index];
    }
    return out;
}

void PutEighteen(uint64_t digits, char* out)
{
    FastNineDigits(static_cast<uint32_t>(digits / 1000000000), out);
    FastNineDigits(static_cast<uint32_t>(digits % 1000000000), out + 9);
}

// "value<TAB>rounded" from the 18 digits.
char* PutTexts(uint64_t digits, int places, bool negative, int decimals, char symbol, char* out)
{
    char eighteen[kSlack];
    PutEighteen(digits, eighteen);
    char* const value = out;
    out = PutGeneral(eighteen, places, negative, symbol, out);
    const int valueLength = static_cast<int>(out - value);
    *out++ = '\t';
    char* const end = PutRounded(eighteen, places, negative, decimals, symbol, out);
    if (end != nullptr) return end;
    std::memcpy(out, value, static_cast<size_t>(valueLength));
    return out + valueLength;
}

// "value<TAB>rounded" of one row, or null to decline.
char* PutRow(Operand euro, bool negative, Operand rate, int decimals, char symbol, char* out)
{
    if (decimals < 0 || decimals > 4) return nullptr;
    uint64_t digits;
    int places;
    if (!EighteenDigitsOf(Multiply(euro, rate), digits, places)) return nullptr;
    return PutTexts(digits, places, negative, decimals, symbol, out);
}

void SplitTexts(const char* line, const char* end, FastTexts& out)
{
    const char* tab = static_cast<const char*>(std::memchr(line, '\t', static_cast<size_t>(end - line)));
    out.valueLength = static_cast<uint8_t>(tab - line);
    std::memcpy(out.value, line, out.valueLength);
    out.roundedLength = static_cast<uint8_t>(end - tab - 1);
    std::memcpy(out.rounded, tab + 1, out.roundedLength);
}

// The rates of the twelve rows as operands, once.
struct RowRates {
    std::array<Operand, 12> rates{};
    bool usable = true;
};

const RowRates& Rates()
{
    static const RowRates table = [] {
        RowRates t;
        for (size_t row = 0; row < t.rates.size(); ++row) {
            bool negative = false;
            if (!Unpack(Currencies()[row].rate, t.rates[row], negative) || negative) t.usable = false;
        }
        return t;
    }();
    return table;
}

} // namespace

bool FastRowTexts(Float80 euro, Float80 rate, int decimals, char decimalSymbol, FastTexts& out)
{
    Operand e, r;
    bool negative, rateNegative;
    if (!Unpack(euro, e, negative) || !Unpack(rate, r, rateNegative) || rateNegative) return false;
    char line[kFastRowBuffer];
    const char* const end = PutRow(e, negative, r, decimals, decimalSymbol, line);
    if (end == nullptr) return false;
    SplitTexts(line, end, out);
    return true;
}

bool FastConvertRow(Float80 amount, int source, int target, char decimalSymbol, FastTexts& out)
{
    if (target < 0 || target >= kCurrencyCount) return false;
    const Currency& row = Currencies()[static_cast<size_t>(target)];
    return FastRowTexts(ToEuro(amount, source), row.rate, row.roundedDecimals, decimalSymbol, out);
}

size_t FastLabelLine(Float80 amount, int source, char decimalSymbol, char* out)
{
    const RowRates& rates = Rates();
    Operand euro;
    bool negative;
    if (!rates.usable || !Unpack(ToEuro(amount, source), euro, negative)) return 0;
    char* p = out;
    const char* bef = nullptr;
    int befLength = 0;  // BEF's two texts and their tab, for the LUF row
    for (int row = Euro; row <= PTE; ++row) {
        char* const start = p;
        if (row == LUF) {
            std::memcpy(p, bef, static_cast<size_t>(befLength));
            p += befLength;
            continue;
        }
        p = PutRow(euro, negative, rates.rates[static_cast<size_t>(row)],
                   Currencies()[static_cast<size_t>(row)].roundedDecimals, decimalSymbol, p);
        if (p == nullptr) return 0;
        *p++ = '\t';
        if (row == BEF) {
            bef = start;
            befLength = static_cast<int>(p - start);
        }
    }
    p[-1] = '\n';
    return static_cast<size_t>(p - out);
}

bool FastProduct(Float80 a, Float80 b, Float80& product)
{
    Operand x, y;
    bool xNegative, yNegative;
    if (!Unpack(a, x, xNegative) || !Unpack(b, y, yNegative)) return false;
    const Operand p = Multiply(x, y);
    const int biased = p.exponent + 16383;
    if (biased < 1 || biased > 0x7FFE) return false;
    product = MakeFloat80({static_cast<uint16_t>(biased | (xNegative != yNegative ? 0x8000 : 0)), p.significand});
    return true;
}

bool FastEighteenDigits(Float80 value, EighteenDigits& out)
{
    Operand v;
    bool negative;
    uint64_t digits;
    int places;
    if (!Unpack(value, v, negative) || !EighteenDigitsOf(v, digits, places)) return false;
    out.isZero = false;
    out.isNegative = negative;
    out.pointPlace = places;
    out.digits = digits;
    return true;
}

bool FastTextsOfDigits(const EighteenDigits& digits, int decimals, char decimalSymbol, FastTexts& out)
{
    if (digits.isZero || digits.digits < kTenTo17 || digits.digits >= kTenTo18 || digits.pointPlace < -90 ||
        digits.pointPlace > 90 || decimals < 0 || decimals > 4)
        return false;
    char line[kFastRowBuffer];
    SplitTexts(line, PutTexts(digits.digits, digits.pointPlace, digits.isNegative, decimals, decimalSymbol, line), out);
    return true;
}

} // namespace ambimint
