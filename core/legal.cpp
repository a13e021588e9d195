#include "legal.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include <boost/multiprecision/cpp_int.hpp>

#include "currency.h"
#include "decimal_tables.h"
#include "digits.h"
#include "format.h"
#include "parse.h"
#include "rates.h"
#include "wide_division.h"

namespace ambimint {
namespace {

using Big = boost::multiprecision::cpp_int;
using U128 = unsigned __int128;

// A result of 10^4932 or more is an overflow, as in the window.
constexpr int64_t kOverflowPlaces = 4933;

// Texts whose digits and integer places stay below these are amounts for
// certain, those reaching the upper ones are refused for certain (their
// M or their value passes the largest Float80, about 1.19e4932); only the
// band between needs the window's own reading to decide.
constexpr int64_t kSurelyInRange = 4900;
constexpr int64_t kSurelyOutOfRange = 4935;

enum class Rounding { HalfAway, Up };

// The exact route's integers: unsigned __int128 that gives up on any
// overflow (the fast route), and cpp_int, which never does.
constexpr std::array<U128, 39> MakePowers128()
{
    std::array<U128, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<U128, 39> kPowers128 = MakePowers128();

// Decimal digits of a > 0.
int Digits64(uint64_t a)
{
    int d = ((63 - __builtin_clzll(a)) * 1233 >> 12) + 1;  // 1233 / 4096 lies just below log10(2)
    if (d < 20 && a >= static_cast<uint64_t>(kPowers128[static_cast<size_t>(d)])) ++d;
    return d;
}

struct FastArith {
    using Int = U128;
    bool failed = false;

    Int Mul(Int a, Int b)
    {
        if ((a >> 64) == 0 && (b >> 64) == 0) return a * b;  // one 64 x 64 -> 128 product
        Int r;
        if (__builtin_mul_overflow(a, b, &r)) failed = true;
        return r;
    }
    Int Pow10(int64_t n)
    {
        if (n < 0 || n >= static_cast<int64_t>(kPowers128.size())) {
            failed = true;
            return 1;
        }
        return kPowers128[static_cast<size_t>(n)];
    }
    void DivMod(Int a, Int b, Int& q, Int& r)
    {
        if (failed || b == 0) {
            failed = true;
            q = r = 0;
            return;
        }
        if ((a >> 64) == 0 && (b >> 64) == 0) {  // the common case: one 64-bit division
            const uint64_t x = static_cast<uint64_t>(a), y = static_cast<uint64_t>(b);
            q = x / y;
            r = x % y;
            return;
        }
        if ((b >> 64) == 0 && static_cast<uint64_t>(a >> 64) < static_cast<uint64_t>(b)) {
            uint64_t quotient, remainder;
            DivideWide(a, static_cast<uint64_t>(b), quotient, remainder);
            q = quotient;
            r = remainder;
            return;
        }
        q = a / b;
        r = a % b;
    }
    Int AddOne(Int a)
    {
        if (a == ~Int(0)) failed = true;
        return a + 1;
    }
    // Decimal digits of a > 0 (1 for 0, which only a product that already
    // gave up can be).
    int Digits(Int a)
    {
        if (a == 0) return 1;
        const uint64_t high = static_cast<uint64_t>(a >> 64);
        if (high == 0) return Digits64(static_cast<uint64_t>(a));
        const int bits = high ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<uint64_t>(a));
        int d = ((bits - 1) * 1233 >> 12) + 1;  // 1233 / 4096 lies just below log10(2)
        while (d < 39 && a >= kPowers128[static_cast<size_t>(d)]) ++d;
        return d;
    }
    static bool IsZero(Int a) { return a == 0; }
    static U128 ToU128(Int a) { return a; }
};

struct BigArith {
    using Int = Big;
    bool failed = false;  // never set

    static Int Mul(const Int& a, const Int& b) { return a * b; }
    static Int Pow10(int64_t n)
    {
        static const std::array<Big, 64> small = [] {
            std::array<Big, 64> p;
            p[0] = 1;
            for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
            return p;
        }();
        if (n < static_cast<int64_t>(small.size())) return small[static_cast<size_t>(n)];
        return boost::multiprecision::pow(Big(10), static_cast<unsigned>(n));
    }
    static void DivMod(const Int& a, const Int& b, Int& q, Int& r) { boost::multiprecision::divide_qr(a, b, q, r); }
    static Int AddOne(const Int& a) { return a + 1; }
    static int Digits(const Int& a)
    {
        const int64_t bits = static_cast<int64_t>(boost::multiprecision::msb(a)) + 1;
        // 301029995663 / 10^12 lies just below log10(2): d starts at or
        // below the true count and only ever climbs.
        int64_t d = (bits - 1) * 301029995663LL / 1000000000000LL + 1;
        Int power = Pow10(d);
        for (; a >= power; ++d) power *= 10;
        return static_cast<int>(d);
    }
    static bool IsZero(const Int& a) { return a == 0; }
    static U128 ToU128(const Int& a)
    {
        const Big mask = (Big(1) << 64) - 1;
        const uint64_t low = static_cast<uint64_t>(a & mask);
        const uint64_t high = static_cast<uint64_t>((a >> 64) & mask);
        return (static_cast<U128>(high) << 64) | low;
    }
};

// num / den * 10^exp10, num > 0, den > 0, moved by `tiny`'s sign by an
// amount below any step the texts are decided by (see Triangulated).
template <class A>
struct Ratio {
    typename A::Int num, den;
    int64_t exp10;
    int tiny = 0;
};

// x + tiny >= y, where x and y are integers and 0 < |tiny| < 1/2.
template <class Int>
bool AtLeast(const Int& x, const Int& y, int tiny)
{
    return tiny < 0 ? x > y : x >= y;
}

// N with 10^(N-1) <= value < 10^N.
// Inlined, as RoundScaled and Finish are: a call would pass the ratio
// through memory, which costs the fast route more than its arithmetic.
template <class A>
[[gnu::always_inline]] inline int64_t IntegerPlaces(A& a, const Ratio<A>& v)
{
    const int64_t l = a.Digits(v.num) - a.Digits(v.den);  // the quotient lies in [10^(l-1), 10^(l+1))
    const bool atLeast = l >= 0 ? AtLeast<typename A::Int>(v.num, a.Mul(v.den, a.Pow10(l)), v.tiny)
                                : AtLeast<typename A::Int>(a.Mul(v.num, a.Pow10(-l)), v.den, v.tiny);
    return (atLeast ? l + 1 : l) + v.exp10;
}

// value * 10^shift rounded to an integer. Callers keep exp10 + shift within
// the digits of num and den, so no power of ten grows past them.
template <class A>
[[gnu::always_inline]] inline typename A::Int RoundScaled(A& a, const Ratio<A>& v, int64_t shift, Rounding mode)
{
    const int64_t s = v.exp10 + shift;
    typename A::Int n = v.num, d = v.den, q, r;
    if (s >= 0)
        n = a.Mul(n, a.Pow10(s));
    else
        d = a.Mul(d, a.Pow10(-s));
    a.DivMod(n, d, q, r);
    // r >= d - r: at least half; a tie goes the way tiny leans.
    const bool up = mode == Rounding::Up ? !A::IsZero(r) || v.tiny > 0 : AtLeast<typename A::Int>(r, d - r, v.tiny);
    return up ? a.AddOne(q) : q;
}

// What the texts are made from, the same whichever route computed it.
struct Exact {
    bool zero = false;
    bool overflow = false;
    uint64_t significand = 0;  // 15 digits, the value rounded half away from zero
    int64_t pointPlace = 0;    // value ~ 0.ddd * 10^pointPlace
    bool roundedIsGeneral = false;
    U128 units = 0;  // the rounded result in units of 10^-decimals

    bool operator==(const Exact&) const = default;
};

template <class A>
[[gnu::always_inline]] inline Exact Finish(A& a, const Ratio<A>& v, int decimals, bool roundUp)
{
    Exact x;
    const int64_t exactPlaces = IntegerPlaces(a, v);
    int64_t places = exactPlaces;
    if (places >= kOverflowPlaces) {
        x.overflow = true;
        return x;
    }
    typename A::Int q = RoundScaled(a, v, 15 - places, Rounding::HalfAway);
    if (q == a.Pow10(15)) {
        q = a.Pow10(14);
        ++places;
    }
    x.significand = static_cast<uint64_t>(A::ToU128(q));
    x.pointPlace = places;
    const Rounding mode = roundUp ? Rounding::Up : Rounding::HalfAway;
    if (exactPlaces > 18) {
        x.roundedIsGeneral = true;
    } else if (exactPlaces + decimals < 0) {
        x.units = roundUp ? 1 : 0;  // below a tenth of the last place
    } else {
        const typename A::Int units = RoundScaled(a, v, decimals, mode);
        if (units >= a.Pow10(18 + decimals))
            x.roundedIsGeneral = true;
        else
            x.units = A::ToU128(units);
    }
    return x;
}

// Rounding the euro amount m / rs * 10^E to n decimals takes m * 10^k,
// k = E + n. From this k on, Triangulated stands in for it: the rounded
// amount is (m * 10^k + c) / rs with |c| < rs, so the result is the one
// without triangulation moved by c * rt * 10^-k units of m * rt's last
// digit, less than 10^(20-k). Every text is decided at a step of at least
// 10^-29 of that unit (15 digits of a quotient by rs < 10^10, or 2 decimals
// of a result below 10^19), so only c's sign is left to tell.
constexpr int64_t kShortTriangulation = 64;

uint64_t Remainder(U128 m, uint32_t d) { return static_cast<uint64_t>(m % d); }
uint64_t Remainder(const Big& m, uint32_t d) { return static_cast<uint64_t>(m % d); }

// The sign of c, where m * 10^k + c is m * 10^k rounded half away from
// zero to a multiple of rs.
template <class Int>
int Triangulated(const Int& m, int64_t k, uint32_t rs)
{
    // 10^k mod rs; rs < 2^32 keeps every product in 64 bits.
    uint64_t power = 1 % rs, base = 10 % rs;
    for (uint64_t n = static_cast<uint64_t>(k); n != 0; n >>= 1) {
        if (n & 1) power = power * base % rs;
        base = base * base % rs;
    }
    const uint64_t r = Remainder(m, rs) * power % rs;
    if (r == 0) return 0;
    return r >= rs - r ? 1 : -1;
}

// Triangulated's answer for one amount and source, which every target shares.
struct TriangulationMemo {
    bool known = false;
    int tiny = 0;
};

// source -> target for a nonzero magnitude m * 10^e. With a memo, large
// triangulated amounts skip the digits of the rounded euro amount.
template <class A>
Exact Compute(A& a, const typename A::Int& m, int64_t e, int source, int target, const LegalOptions& options,
              TriangulationMemo* shortcut)
{
    using Int = typename A::Int;
    const RateEntry& s = Rates()[static_cast<size_t>(source)];
    const RateEntry& t = Rates()[static_cast<size_t>(target)];
    const Int rs = s.rateDigits, rt = t.rateDigits;
    Ratio<A> v;
    if (target == source) {
        v = {m, Int(1), e};
    } else if (source == Euro) {
        v = {a.Mul(m, rt), Int(1), e - t.rateScale};
    } else if (target == Euro) {
        v = {m, rs, e + s.rateScale};
    } else if (options.triangulate == 0) {
        v = {a.Mul(m, rt), rs, e + s.rateScale - t.rateScale};
    } else {
        const int n = options.triangulate;
        const Ratio<A> euro{m, rs, e + s.rateScale};
        if (shortcut && euro.exp10 + n >= kShortTriangulation) {
            if (!shortcut->known) *shortcut = {true, Triangulated(m, euro.exp10 + n, s.rateDigits)};
            v = {a.Mul(m, rt), rs, e + s.rateScale - t.rateScale, shortcut->tiny};
            if (a.failed) return {};
            return Finish(a, v, t.roundedDecimals, options.roundUp);
        }
        if (IntegerPlaces(a, euro) + n < 0) {
            Exact zero;
            zero.zero = true;
            return zero;
        }
        const Int rounded = RoundScaled(a, euro, n, Rounding::HalfAway);
        if (A::IsZero(rounded)) {
            Exact zero;
            zero.zero = true;
            return zero;
        }
        v = {a.Mul(rounded, rt), Int(1), -static_cast<int64_t>(n) - t.rateScale};
    }
    if (a.failed) return {};
    return Finish(a, v, t.roundedDecimals, options.roundUp);
}

// v < 10^8 as eight digits, leading zeros included.
[[gnu::always_inline]] inline void EightDigits(uint32_t v, char* p)
{
    const uint32_t high = v / 10000, low = v % 10000;
    std::memcpy(p, kDigitPairs + 2 * size_t{high / 100}, 2);
    std::memcpy(p + 2, kDigitPairs + 2 * size_t{high % 100}, 2);
    std::memcpy(p + 4, kDigitPairs + 2 * size_t{low / 100}, 2);
    std::memcpy(p + 6, kDigitPairs + 2 * size_t{low % 100}, 2);
}

// The decimal digits of v at p, as few as it needs; returns the end.
char* PutDigits(U128 v, char* p)
{
    constexpr uint64_t kChunk = 10000000000000000ULL;  // 10^16
    uint64_t low;
    if ((v >> 64) != 0) {
        p = PutDigits(v / kChunk, p);
        low = static_cast<uint64_t>(v % kChunk);
    } else if (static_cast<uint64_t>(v) >= kChunk) {
        p = PutDigits(static_cast<uint64_t>(v) / kChunk, p);
        low = static_cast<uint64_t>(v) % kChunk;
    } else {
        // Two digits at a time from the last one back.
        uint64_t n = static_cast<uint64_t>(v);
        char* const end = p + (n == 0 ? 1 : Digits64(n));
        char* q = end;
        for (; n >= 100; n /= 100) {
            q -= 2;
            std::memcpy(q, kDigitPairs + 2 * (n % 100), 2);
        }
        if (n >= 10)
            std::memcpy(q - 2, kDigitPairs + 2 * n, 2);
        else
            q[-1] = static_cast<char>('0' + n);
        return end;
    }
    EightDigits(static_cast<uint32_t>(low / 100000000), p);
    EightDigits(static_cast<uint32_t>(low % 100000000), p + 8);
    return p + 16;
}

// Room for either text of one target (at most a sign, 20 digits, the symbol
// and an exponent of up to 19 digits) and for PutValue's whole copies.
constexpr size_t kTextBound = 64;

// The '0's that end 16 digits, one of the first two not a '0': a count, not a
// loop whose end the processor cannot foresee.
int TrailingZeros(const char* digits)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kZeros = 0x3030303030303030;  // eight '0's
        uint64_t word;
        std::memcpy(&word, digits + 8, 8);
        word ^= kZeros;  // a zero byte for each '0', the last digit on top
        if (word != 0) return std::countl_zero(word) / 8;
        std::memcpy(&word, digits, 8);
        return 8 + std::countl_zero(word ^ kZeros) / 8;
    } else {
        int zeros = 0;
        while (digits[15 - zeros] == '0') ++zeros;
        return zeros;
    }
}

// The window's general layout of the value text: plain from 10^-4 up to below
// 10^15, d.dddE[-]x beyond, also past the window's exponents (only tiny exact
// amounts reach those).
char* PutValue(const Exact& x, bool negative, char symbol, char* p)
{
    if (x.zero) {
        *p = '0';
        return p + 1;
    }
    // 15 digits: the significand lies in [10^14, 10^15). The copies move a
    // whole 16 bytes, past the digits they need: the buffers leave room.
    char buffer[32] = {};
    EightDigits(static_cast<uint32_t>(x.significand / 100000000), buffer);
    EightDigits(static_cast<uint32_t>(x.significand % 100000000), buffer + 8);
    const char* digits = buffer + 1;
    const int64_t count = 15 - TrailingZeros(buffer);
    const int64_t e = x.pointPlace;
    if (negative) *p++ = '-';
    if (e >= 1 && e <= 15) {
        std::memcpy(p, digits, 16);
        if (count <= e) {
            std::memset(p + count, '0', 16);
            return p + e;
        }
        p[e] = symbol;
        std::memcpy(p + e + 1, digits + e, 16);
        return p + count + 1;
    }
    if (e >= -3 && e <= 0) {
        p[0] = '0';
        p[1] = symbol;
        std::memset(p + 2, '0', 3);
        p += 2 - e;
        std::memcpy(p, digits, 16);
        return p + count;
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = symbol;
        std::memcpy(p, digits + 1, 16);
        p += count - 1;
    }
    *p++ = 'E';
    if (e - 1 < 0) *p++ = '-';
    return PutDigits(static_cast<U128>(e - 1 < 0 ? -(e - 1) : e - 1), p);
}

char* PutRounded(const Exact& x, bool negative, int decimals, char symbol, char* p)
{
    if (x.roundedIsGeneral) return PutValue(x, negative, symbol, p);
    const U128 units = x.zero ? 0 : x.units;
    if (decimals == 2) {  // the usual case, written in place
        if (negative && units != 0) *p++ = '-';
        if (units >= 100)
            p = PutDigits(units / 100, p);
        else
            *p++ = '0';
        *p = symbol;
        std::memcpy(p + 1, kDigitPairs + 2 * static_cast<size_t>(units % 100), 2);
        return p + 3;
    }
    if (decimals == 0) {
        if (negative && units != 0) *p++ = '-';
        return PutDigits(units, p);
    }
    // Below 10^(18 + decimals): at most 18 digits, the symbol and the decimals.
    char digits[48];
    const char* last = PutDigits(units, digits);
    const int count = static_cast<int>(last - digits);
    if (negative && units != 0) *p++ = '-';
    const int whole = count - decimals;
    if (whole > 0) {
        std::memcpy(p, digits, static_cast<size_t>(whole));
        p += whole;
    } else {
        *p++ = '0';
    }
    if (decimals > 0) {
        *p++ = symbol;
        if (whole < 0) {
            std::memset(p, '0', static_cast<size_t>(-whole));
            p += -whole;
        }
        const int shown = whole < 0 ? count : decimals;
        std::memcpy(p, last - shown, static_cast<size_t>(shown));
        p += shown;
    }
    return p;
}

}  // namespace

struct LegalConverter::Amount {
    bool negative = false;
    bool zero = true;
    std::string digits;  // first to last nonzero digit
    int64_t exponent = 0;
    bool fits = false;  // digits as an unsigned __int128
    U128 small = 0;
    std::optional<Big> big;  // made on first need
    TriangulationMemo memo;
};

namespace {

// The exact result of one target, by the fast route where it holds; false on
// overflow.
bool ExactOf(LegalConverter::Amount& a, int source, int target, const LegalOptions& options, bool fastEnabled,
             bool& lastFast, Exact& x)
{
    lastFast = false;
    if (a.zero) {
        x.zero = true;
        return true;
    }
    if (fastEnabled && a.fits) {
        FastArith fast;
        x = Compute(fast, a.small, a.exponent, source, target, options, &a.memo);
        lastFast = !fast.failed;
    }
    if (!lastFast) {
        if (!a.big) a.big.emplace(a.digits);
        BigArith big;
        x = Compute(big, *a.big, a.exponent, source, target, options, fastEnabled ? &a.memo : nullptr);
    }
    return !x.overflow;
}

}  // namespace

LegalConverter::LegalConverter(char decimalSymbol, LegalOptions options)
    : decimalSymbol_(decimalSymbol), options_(options), amount_(std::make_unique<Amount>())
{}

LegalConverter::~LegalConverter() = default;

bool LegalConverter::SetAmount(std::string_view text, int source)
{
    const std::optional<ScannedAmount> scanned = ScanAmount(text, decimalSymbol_);
    if (!scanned) return false;
    Amount& a = *amount_;
    a.negative = scanned->negative;
    a.digits.clear();
    a.big.reset();
    a.memo = {};
    // Digits from the first nonzero one on, trailing zeros still counted:
    // the window's M holds them all.
    int64_t counted = 0;
    size_t trailingZeros = 0;
    for (const std::string_view part : {scanned->integerDigits, scanned->fractionDigits}) {
        for (const char c : part) {
            if (c == '0') {
                if (counted == 0) continue;
                ++trailingZeros;
            } else {
                a.digits.append(trailingZeros, '0');
                trailingZeros = 0;
                a.digits += c;
            }
            ++counted;
        }
    }
    const int64_t scale = static_cast<int64_t>(scanned->exponent) -
                          static_cast<int64_t>(scanned->fractionDigits.size());
    a.zero = a.digits.empty();
    if (!a.zero) {
        const int64_t places = counted + scale;
        if (counted >= kSurelyOutOfRange || places >= kSurelyOutOfRange) return false;
        if ((counted > kSurelyInRange || places > kSurelyInRange) && !TryParseAmount(text, decimalSymbol_))
            return false;
    }
    a.exponent = scale + static_cast<int64_t>(trailingZeros);
    a.fits = !a.zero && a.digits.size() <= 38;
    if (a.fits) {
        a.small = 0;
        for (const char c : a.digits) a.small = a.small * 10 + static_cast<unsigned>(c - '0');
    }
    source_ = source;
    return true;
}

bool LegalConverter::Convert(int target, std::string& value, std::string& rounded)
{
    Exact x;
    if (!ExactOf(*amount_, source_, target, options_, fastEnabled_, lastFast_, x)) return false;
    const int decimals = Rates()[static_cast<size_t>(target)].roundedDecimals;
    char buffer[kTextBound];
    value.assign(buffer, PutValue(x, amount_->negative, decimalSymbol_, buffer));
    rounded.assign(buffer, PutRounded(x, amount_->negative, decimals, decimalSymbol_, buffer));
    return true;
}

void LegalConverter::Labels(LabelTexts& out)
{
    out.written = 0;
    out.overflow = false;
    for (int row = Euro; row <= PTE; ++row) {
        if (!Convert(row, out.texts[2 * static_cast<size_t>(row)], out.texts[2 * static_cast<size_t>(row) + 1])) {
            out.overflow = true;
            return;
        }
        out.written = 2 * row + 2;
    }
}

bool LegalConverter::AppendLabels(std::string& out)
{
    // Written in place: the texts go out once, with no string of their own.
    char line[size_t{2} * (PTE + 1) * (kTextBound + 1)];  // kTextBound for a text, one for its tab
    char* p = line;
    for (int row = Euro; row <= PTE; ++row) {
        Exact x;
        if (!ExactOf(*amount_, source_, row, options_, fastEnabled_, lastFast_, x)) return false;
        if (row != Euro) *p++ = '\t';
        p = PutValue(x, amount_->negative, decimalSymbol_, p);
        *p++ = '\t';
        p = PutRounded(x, amount_->negative, Rates()[static_cast<size_t>(row)].roundedDecimals, decimalSymbol_, p);
    }
    out.append(line, p);
    return true;
}

}  // namespace ambimint
