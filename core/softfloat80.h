// The x87 80-bit extended format in plain C++: what the core computes with
// wherever `long double` is not that format (64-bit ARM, WebAssembly), and
// on x86-64 when built with AMBIMINT_SOFT_FLOAT80. Each operation gives the
// bits the x87 gives at 64-bit precision, rounding to nearest with ties to
// even, with every exception masked:
//   - the exact result's 64-bit significand and a summary of the bits it
//     lost go through one rounding step (RoundAndPack);
//   - overflow gives infinity; underflow is gradual: the result is
//     denormalized first and then rounded once;
//   - an operand in one of the encodings the x87 no longer supports
//     (unnormals, pseudo-infinities, pseudo-NaNs) makes an invalid operation,
//     as do inf - inf, 0 * inf, 0 / 0 and inf / inf: the result is the
//     "indefinite" quiet NaN {0xFFFF, 0xC000000000000000}; a NaN operand
//     comes back quieted (the larger significand of two);
//   - pseudo-denormals (biased exponent 0, integer bit set) are read as the
//     x87 reads them, with the exponent of the smallest normal.
// Not provided: other rounding modes and precisions, and the status flags
// (nothing reads them: overflow shows in the value).
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace ambimint {

// A Float80 as its two stored fields: the exponent word (sign in bit 15,
// biased exponent in bits 14..0) and the 64-bit significand.
struct Float80Bits {
    static constexpr int kExponentBias = 16383;
    static constexpr uint16_t kExponentMask = 0x7FFF;  // also the biased exponent of infinities and NaNs
    static constexpr uint16_t kSignBit = 0x8000;
    uint16_t exponentWord;
    uint64_t significand;
};

namespace soft80 {

inline constexpr int kBias = Float80Bits::kExponentBias;
inline constexpr uint16_t kMaxBiased = Float80Bits::kExponentMask;
inline constexpr uint64_t kIntegerBit = 1ULL << 63;
inline constexpr uint64_t kQuietBit = 1ULL << 62;

// What an operation's exact result had below the 64 bits it keeps.
enum class Lost : uint8_t { Zero, BelowHalf, Half, AboveHalf };

// A finite nonzero magnitude significand * 2^(exponent - 63), bit 63 set.
struct Unpacked {
    uint64_t significand;
    int exponent;
};

// The lost bits of a 64-bit fraction word (the bits below the kept ones).
constexpr Lost LostOfWord(uint64_t rest)
{
    if (rest == 0) return Lost::Zero;
    if (rest < kIntegerBit) return Lost::BelowHalf;
    return rest == kIntegerBit ? Lost::Half : Lost::AboveHalf;
}

// significand >> n, the bits shifted out summarised together with those
// already lost below them (n >= 1).
constexpr Lost ShiftRight(uint64_t& significand, int n, Lost lost)
{
    uint64_t dropped, half;
    if (n >= 65) {
        const bool any = significand != 0 || lost != Lost::Zero;
        significand = 0;
        return any ? Lost::BelowHalf : Lost::Zero;
    }
    if (n == 64) {
        dropped = significand;
        half = kIntegerBit;
        significand = 0;
    } else {
        dropped = significand & ((1ULL << n) - 1);
        half = 1ULL << (n - 1);
        significand >>= n;
    }
    if (dropped == half) return lost == Lost::Zero ? Lost::Half : Lost::AboveHalf;
    if (dropped == 0) return lost == Lost::Zero ? Lost::Zero : Lost::BelowHalf;
    return dropped < half ? Lost::BelowHalf : Lost::AboveHalf;
}

// Two magnitudes as 128-bit words, x >= y in exponent: each significand in
// bits 126..63, y shifted to x's exponent with the bits shifted past the
// word folded into its lowest.
struct AlignedWords {
    unsigned __int128 x;
    unsigned __int128 y;
};

constexpr AlignedWords Align(Unpacked x, Unpacked y)
{
    using U128 = unsigned __int128;
    const int d = x.exponent - y.exponent;
    U128 wy = static_cast<U128>(y.significand) << 63;
    if (d >= 127)
        wy = 1;
    else if (d > 0)
        wy = (wy >> d) | static_cast<U128>((wy & ((static_cast<U128>(1) << d) - 1)) != 0);
    return {static_cast<U128>(x.significand) << 63, wy};
}

}  // namespace soft80

class SoftFloat80 {
public:
    constexpr SoftFloat80() = default;  // +0

    // Exact, as fild is: every integer the core converts fits 64 bits.
    template <std::integral T>
    constexpr SoftFloat80(T value)  // implicit, as for long double
    {
        if constexpr (std::is_signed_v<T>) {
            const bool negative = value < 0;
            const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value))
                                                : static_cast<uint64_t>(value);
            *this = FromMagnitude(negative, magnitude);
        } else {
            *this = FromMagnitude(false, static_cast<uint64_t>(value));
        }
    }

    // The compiler's long double rounded once to this format: the same bits
    // where long double is the x87 type. For literals in tests and tools;
    // the core never computes in long double.
    SoftFloat80(long double value);

    static constexpr SoftFloat80 FromBits(Float80Bits bits)
    {
        SoftFloat80 v;
        v.exponentWord_ = bits.exponentWord;
        v.significand_ = bits.significand;
        return v;
    }
    constexpr Float80Bits Bits() const { return {exponentWord_, significand_}; }

    // significand * 2^power for a significand with bit 63 set and a normal
    // result: the hexadecimal literal 0x<significand>p<power>.
    static constexpr SoftFloat80 FromParts(uint64_t significand, int power)
    {
        return FromBits({static_cast<uint16_t>(power + 63 + soft80::kBias), significand});
    }

    constexpr bool IsNegative() const { return (exponentWord_ & 0x8000) != 0; }
    constexpr int Biased() const { return exponentWord_ & 0x7FFF; }

    friend constexpr SoftFloat80 operator-(SoftFloat80 a)
    {
        a.exponentWord_ ^= 0x8000;  // as fchs: the sign bit only, NaNs too
        return a;
    }
    friend constexpr SoftFloat80 Abs(SoftFloat80 a)
    {
        a.exponentWord_ &= 0x7FFF;
        return a;
    }
    friend constexpr SoftFloat80 operator+(SoftFloat80 a, SoftFloat80 b) { return Add(a, b, false); }
    friend constexpr SoftFloat80 operator-(SoftFloat80 a, SoftFloat80 b) { return Add(a, b, true); }
    friend constexpr SoftFloat80 operator*(SoftFloat80 a, SoftFloat80 b);
    friend constexpr SoftFloat80 operator/(SoftFloat80 a, SoftFloat80 b);
    constexpr SoftFloat80& operator+=(SoftFloat80 b) { return *this = *this + b; }
    constexpr SoftFloat80& operator-=(SoftFloat80 b) { return *this = *this - b; }
    constexpr SoftFloat80& operator*=(SoftFloat80 b) { return *this = *this * b; }
    constexpr SoftFloat80& operator/=(SoftFloat80 b) { return *this = *this / b; }

    // As fucomi: NaNs and the unsupported encodings are unordered, -0 == +0.
    friend constexpr bool operator==(SoftFloat80 a, SoftFloat80 b) { return Compare(a, b) == 0; }
    friend constexpr bool operator!=(SoftFloat80 a, SoftFloat80 b) { return Compare(a, b) != 0; }
    friend constexpr bool operator<(SoftFloat80 a, SoftFloat80 b) { return Compare(a, b) == -1; }
    friend constexpr bool operator>(SoftFloat80 a, SoftFloat80 b) { return Compare(a, b) == 1; }
    friend constexpr bool operator<=(SoftFloat80 a, SoftFloat80 b)
    {
        const int c = Compare(a, b);
        return c == -1 || c == 0;
    }
    friend constexpr bool operator>=(SoftFloat80 a, SoftFloat80 b)
    {
        const int c = Compare(a, b);
        return c == 1 || c == 0;
    }

    // As fistp: rounded to nearest, ties to even; NaNs, infinities and
    // values outside the 64-bit range give 0x8000000000000000.
    constexpr int64_t RoundToInt64() const;

    // e with 2^e <= |value| < 2^(e+1) for a finite nonzero value, as fxtract
    // gives it (subnormals included).
    constexpr int Exponent() const;

    // The one rounding step: significand (bit 63 set) * 2^(exponent - 63)
    // plus the lost bits, to 64 bits, to nearest with ties to even.
    static constexpr SoftFloat80 RoundAndPack(bool negative, int exponent, uint64_t significand, soft80::Lost lost);

    static constexpr SoftFloat80 Infinity(bool negative)
    {
        return FromBits({static_cast<uint16_t>(negative ? 0xFFFF : 0x7FFF), soft80::kIntegerBit});
    }
    static constexpr SoftFloat80 Indefinite() { return FromBits({0xFFFF, 0xC000000000000000ULL}); }
    static constexpr SoftFloat80 Zero(bool negative)
    {
        return FromBits({static_cast<uint16_t>(negative ? 0x8000 : 0), 0});
    }

private:
    enum class Kind : uint8_t { Zero, Finite, Infinity, NaN, Unsupported };

    constexpr Kind KindOf() const
    {
        const int biased = Biased();
        const bool integerBit = (significand_ >> 63) != 0;
        if (biased == soft80::kMaxBiased) {
            if (!integerBit) return Kind::Unsupported;
            return (significand_ << 1) == 0 ? Kind::Infinity : Kind::NaN;
        }
        if (biased == 0) return significand_ == 0 ? Kind::Zero : Kind::Finite;
        return integerBit ? Kind::Finite : Kind::Unsupported;
    }

    // The magnitude of a Finite value, normalized.
    constexpr soft80::Unpacked Unpack() const
    {
        const int biased = Biased();
        if (biased != 0) return {significand_, biased - soft80::kBias};
        const int shift = std::countl_zero(significand_);
        return {significand_ << shift, 1 - soft80::kBias - shift};
    }

    constexpr bool IsPlainNormal() const
    {
        const unsigned biased = static_cast<unsigned>(Biased()) - 1;
        return biased < soft80::kMaxBiased - 1 && (significand_ >> 63) != 0;
    }

    // Both magnitudes, when both operands are Finite; false otherwise. Two
    // plain normal numbers, by far the most common, are taken apart at once.
    static constexpr bool UnpackFinite(SoftFloat80 a, SoftFloat80 b, soft80::Unpacked& x, soft80::Unpacked& y)
    {
        if (a.IsPlainNormal() && b.IsPlainNormal()) {
            x = {a.significand_, a.Biased() - soft80::kBias};
            y = {b.significand_, b.Biased() - soft80::kBias};
            return true;
        }
        if (a.KindOf() != Kind::Finite || b.KindOf() != Kind::Finite) return false;
        x = a.Unpack();
        y = b.Unpack();
        return true;
    }

    static constexpr SoftFloat80 FromMagnitude(bool negative, uint64_t magnitude)
    {
        if (magnitude == 0) return Zero(false);
        const int shift = std::countl_zero(magnitude);
        return FromBits(
            {static_cast<uint16_t>((negative ? 0x8000 : 0) | (soft80::kBias + 63 - shift)), magnitude << shift});
    }

    // The NaN an operation with a NaN or unsupported operand gives.
    static constexpr SoftFloat80 NaNResult(SoftFloat80 a, Kind ka, SoftFloat80 b, Kind kb)
    {
        if (ka == Kind::Unsupported || kb == Kind::Unsupported) return Indefinite();
        SoftFloat80 pick;
        if (ka == Kind::NaN && kb == Kind::NaN) {
            // A quiet one before a signaling one; else the larger significand,
            // and of two equal ones the positive.
            const bool aQuiet = (a.significand_ & soft80::kQuietBit) != 0,
                       bQuiet = (b.significand_ & soft80::kQuietBit) != 0;
            if (aQuiet != bQuiet)
                pick = aQuiet ? a : b;
            else if (a.significand_ != b.significand_)
                pick = a.significand_ > b.significand_ ? a : b;
            else
                pick = a.IsNegative() ? b : a;
        } else
            pick = ka == Kind::NaN ? a : b;
        pick.significand_ |= soft80::kQuietBit;
        return pick;
    }

    static constexpr SoftFloat80 Add(SoftFloat80 a, SoftFloat80 b, bool subtract);
    static constexpr SoftFloat80 AddSpecial(SoftFloat80 a, SoftFloat80 b, bool bNegative);
    static constexpr SoftFloat80 AddMagnitudes(bool negative, soft80::Unpacked x, soft80::Unpacked y);
    static constexpr SoftFloat80 SubtractMagnitudes(bool negative, soft80::Unpacked x, soft80::Unpacked y);
    static constexpr SoftFloat80 MultiplySpecial(SoftFloat80 a, SoftFloat80 b);
    static constexpr SoftFloat80 DivideSpecial(SoftFloat80 a, SoftFloat80 b);
    // -1, 0, 1, or 2 for unordered.
    static constexpr int Compare(SoftFloat80 a, SoftFloat80 b);

    uint64_t significand_ = 0;
    uint16_t exponentWord_ = 0;
};

constexpr SoftFloat80 SoftFloat80::RoundAndPack(bool negative, int exponent, uint64_t significand, soft80::Lost lost)
{
    using soft80::Lost;
    int biased = exponent + soft80::kBias;
    if (biased <= 0) {
        // Gradual underflow: denormalized to the smallest exponent, then
        // rounded, once.
        lost = soft80::ShiftRight(significand, 1 - biased, lost);
        biased = 0;
    }
    if (lost == Lost::AboveHalf || (lost == Lost::Half && (significand & 1) != 0)) {
        ++significand;
        if (significand == 0) {  // carried into the next binade
            significand = soft80::kIntegerBit;
            ++biased;
        } else if (biased == 0 && (significand >> 63) != 0) {
            biased = 1;  // rounded up to the smallest normal
        }
    }
    if (biased >= soft80::kMaxBiased) return Infinity(negative);
    return FromBits({static_cast<uint16_t>((negative ? 0x8000 : 0) | biased), significand});
}

constexpr SoftFloat80 SoftFloat80::AddMagnitudes(bool negative, soft80::Unpacked x, soft80::Unpacked y)
{
    // x >= y in exponent.
    const soft80::AlignedWords w = soft80::Align(x, y);
    unsigned __int128 sum = w.x + w.y;
    int exponent = x.exponent;
    if ((sum >> 127) != 0) {
        sum = (sum >> 1) | (sum & 1);
        ++exponent;
    }
    // Now bit 126 is the integer bit: 64 kept bits, 63 below them.
    const uint64_t significand = static_cast<uint64_t>(sum >> 63);
    const uint64_t rest = static_cast<uint64_t>(sum) << 1;
    return RoundAndPack(negative, exponent, significand, soft80::LostOfWord(rest));
}

constexpr SoftFloat80 SoftFloat80::SubtractMagnitudes(bool negative, soft80::Unpacked x, soft80::Unpacked y)
{
    // |x| >= |y|; the bit y's lost bits are folded into is kept clear of the
    // rounding place by the 63 guard bits.
    const soft80::AlignedWords w = soft80::Align(x, y);
    unsigned __int128 difference = w.x - w.y;
    if (difference == 0) return Zero(false);  // to nearest, x - x is +0
    const uint64_t high = static_cast<uint64_t>(difference >> 64);
    const int leading = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(difference));
    const int shift = leading - 1;  // puts the leading bit at 126
    difference <<= shift;
    const uint64_t significand = static_cast<uint64_t>(difference >> 63);
    const uint64_t rest = static_cast<uint64_t>(difference) << 1;
    return RoundAndPack(negative, x.exponent - shift, significand, soft80::LostOfWord(rest));
}

constexpr SoftFloat80 SoftFloat80::AddSpecial(SoftFloat80 a, SoftFloat80 b, bool bNegative)
{
    const Kind ka = a.KindOf(), kb = b.KindOf();
    if (ka >= Kind::NaN || kb >= Kind::NaN) return NaNResult(a, ka, b, kb);
    if (ka == Kind::Infinity) {
        if (kb == Kind::Infinity && a.IsNegative() != bNegative) return Indefinite();
        return a;
    }
    if (kb == Kind::Infinity) return Infinity(bNegative);
    if (ka == Kind::Zero && kb == Kind::Zero) return Zero(a.IsNegative() && bNegative);
    if (kb == Kind::Zero)
        return RoundAndPack(a.IsNegative(), a.Unpack().exponent, a.Unpack().significand, soft80::Lost::Zero);
    const soft80::Unpacked y = b.Unpack();
    if (ka == Kind::Zero) return RoundAndPack(bNegative, y.exponent, y.significand, soft80::Lost::Zero);
    return {};  // not reached: both finite and nonzero go the plain way
}

constexpr SoftFloat80 SoftFloat80::Add(SoftFloat80 a, SoftFloat80 b, bool subtract)
{
    const bool bNegative = b.IsNegative() != subtract;
    const Kind ka = a.KindOf(), kb = b.KindOf();
    if (ka != Kind::Finite || kb != Kind::Finite) return AddSpecial(a, b, bNegative);
    soft80::Unpacked x = a.Unpack(), y = b.Unpack();
    bool negative = a.IsNegative();
    const bool swap = y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand);
    if (swap) {
        std::swap(x, y);
        negative = bNegative;
    }
    if (a.IsNegative() == bNegative) return AddMagnitudes(negative, x, y);
    return SubtractMagnitudes(negative, x, y);
}

constexpr SoftFloat80 SoftFloat80::MultiplySpecial(SoftFloat80 a, SoftFloat80 b)
{
    const Kind ka = a.KindOf(), kb = b.KindOf();
    if (ka >= Kind::NaN || kb >= Kind::NaN) return NaNResult(a, ka, b, kb);
    const bool negative = a.IsNegative() != b.IsNegative();
    if (ka == Kind::Infinity || kb == Kind::Infinity) {
        if (ka == Kind::Zero || kb == Kind::Zero) return Indefinite();
        return Infinity(negative);
    }
    return Zero(negative);  // a zero operand
}

constexpr SoftFloat80 operator*(SoftFloat80 a, SoftFloat80 b)
{
    using U128 = unsigned __int128;
    soft80::Unpacked x, y;
    if (!SoftFloat80::UnpackFinite(a, b, x, y)) return SoftFloat80::MultiplySpecial(a, b);
    const bool negative = a.IsNegative() != b.IsNegative();
    // In [2^126, 2^128): moved up one place when below 2^127.
    U128 product = static_cast<U128>(x.significand) * y.significand;
    int exponent = x.exponent + y.exponent + 1;
    if ((product >> 127) == 0) {
        product <<= 1;
        --exponent;
    }
    return SoftFloat80::RoundAndPack(negative, exponent, static_cast<uint64_t>(product >> 64),
                                     soft80::LostOfWord(static_cast<uint64_t>(product)));
}

constexpr SoftFloat80 SoftFloat80::DivideSpecial(SoftFloat80 a, SoftFloat80 b)
{
    const Kind ka = a.KindOf(), kb = b.KindOf();
    if (ka >= Kind::NaN || kb >= Kind::NaN) return NaNResult(a, ka, b, kb);
    const bool negative = a.IsNegative() != b.IsNegative();
    if (ka == Kind::Infinity) return kb == Kind::Infinity ? Indefinite() : Infinity(negative);
    if (kb == Kind::Infinity) return Zero(negative);
    if (kb == Kind::Zero) return ka == Kind::Zero ? Indefinite() : Infinity(negative);
    return Zero(negative);  // zero divided by a finite nonzero value
}

constexpr SoftFloat80 operator/(SoftFloat80 a, SoftFloat80 b)
{
    using U128 = unsigned __int128;
    soft80::Unpacked x, y;
    if (!SoftFloat80::UnpackFinite(a, b, x, y)) return SoftFloat80::DivideSpecial(a, b);
    const bool negative = a.IsNegative() != b.IsNegative();
    // A 64-bit quotient in [2^63, 2^64), and what is left of the division.
    int exponent = x.exponent - y.exponent;
    U128 numerator = static_cast<U128>(x.significand) << 63;
    if (x.significand < y.significand) {
        numerator <<= 1;
        --exponent;
    }
    const uint64_t quotient = static_cast<uint64_t>(numerator / y.significand);
    // Below the divisor, so its low word is the whole of it: one division,
    // not a second for the remainder.
    const uint64_t remainder = static_cast<uint64_t>(numerator) - quotient * y.significand;
    soft80::Lost lost = soft80::Lost::Zero;
    if (remainder != 0) {
        const uint64_t other = y.significand - remainder;  // 2r against the divisor, without overflow
        lost = remainder < other    ? soft80::Lost::BelowHalf
               : remainder == other ? soft80::Lost::Half
                                    : soft80::Lost::AboveHalf;
    }
    return SoftFloat80::RoundAndPack(negative, exponent, quotient, lost);
}

constexpr int SoftFloat80::Compare(SoftFloat80 a, SoftFloat80 b)
{
    const Kind ka = a.KindOf(), kb = b.KindOf();
    if (ka >= Kind::NaN || kb >= Kind::NaN) return 2;
    if (ka == Kind::Zero && kb == Kind::Zero) return 0;
    if (a.IsNegative() != b.IsNegative()) return a.IsNegative() ? -1 : 1;
    // Same sign: compare magnitudes as (exponent, significand).
    int order = 0;
    if (ka == Kind::Zero || kb == Kind::Zero) {
        order = ka == Kind::Zero ? -1 : 1;
    } else if (ka == Kind::Infinity || kb == Kind::Infinity) {
        order = ka == kb ? 0 : ka == Kind::Infinity ? 1 : -1;
    } else {
        const soft80::Unpacked x = a.Unpack(), y = b.Unpack();
        if (x.exponent != y.exponent)
            order = x.exponent < y.exponent ? -1 : 1;
        else if (x.significand != y.significand)
            order = x.significand < y.significand ? -1 : 1;
    }
    return a.IsNegative() ? -order : order;
}

constexpr int64_t SoftFloat80::RoundToInt64() const
{
    constexpr int64_t kIndefinite = std::numeric_limits<int64_t>::min();
    const Kind kind = KindOf();
    if (kind == Kind::Zero) return 0;
    if (kind != Kind::Finite) return kIndefinite;
    const soft80::Unpacked x = Unpack();
    if (x.exponent >= 64) return kIndefinite;
    uint64_t magnitude = x.significand;
    if (x.exponent < 63) {
        const soft80::Lost lost = soft80::ShiftRight(magnitude, 63 - x.exponent, soft80::Lost::Zero);
        if (lost == soft80::Lost::AboveHalf || (lost == soft80::Lost::Half && (magnitude & 1) != 0)) ++magnitude;
    }
    // 2^63 itself only as the most negative integer.
    if (magnitude > soft80::kIntegerBit || (magnitude == soft80::kIntegerBit && !IsNegative())) return kIndefinite;
    return IsNegative() ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

constexpr int SoftFloat80::Exponent() const { return Unpack().exponent; }

}  // namespace ambimint

template <>
class std::numeric_limits<ambimint::SoftFloat80> {
    using T = ambimint::SoftFloat80;

public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr bool is_iec559 = true;
    static constexpr bool is_bounded = true;
    static constexpr int radix = 2;
    static constexpr int digits = 64;
    static constexpr int digits10 = 18;
    static constexpr int max_digits10 = 21;
    static constexpr int min_exponent = -16381;
    static constexpr int max_exponent = 16384;
    static constexpr T min() { return T::FromBits({0x0001, 0x8000000000000000ULL}); }
    static constexpr T max() { return T::FromBits({0x7FFE, 0xFFFFFFFFFFFFFFFFULL}); }
    static constexpr T lowest() { return T::FromBits({0xFFFE, 0xFFFFFFFFFFFFFFFFULL}); }
    static constexpr T epsilon() { return T::FromBits({0x3FFF - 63, 0x8000000000000000ULL}); }
    static constexpr T denorm_min() { return T::FromBits({0x0000, 1}); }
    static constexpr T infinity() { return T::Infinity(false); }
    static constexpr T quiet_NaN() { return T::FromBits({0x7FFF, 0xC000000000000000ULL}); }
};
