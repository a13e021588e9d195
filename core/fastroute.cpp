#include "fastroute.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "calculate.h"
#include "currency.h"
#include "decimal_tables.h"
#include "powers.h"

#if AMBIMINT_X87_FLOAT80 && defined(__SSE2__)
#include <immintrin.h>
#define AMBIMINT_FAST_SSE2 1
#endif

namespace ambimint {
namespace {

// A normal Float80 magnitude: significand * 2^(exponent - 63), bit 63 set.
struct Operand {
    uint64_t significand;
    int exponent;
};

// False for zeros, subnormals, infinities, NaNs and unnormals.
bool Unpack(Float80 value, Operand& operand, bool& negative)
{
    const Float80Bits bits = BitsOf(value);
    const int biased = bits.exponentWord & Float80Bits::kExponentMask;
    if (biased == 0 || biased == Float80Bits::kExponentMask || (bits.significand >> 63) == 0) return false;
    operand = {bits.significand, biased - Float80Bits::kExponentBias};
    negative = (bits.exponentWord & Float80Bits::kSignBit) != 0;
    return true;
}

// To nearest, ties to even: whether dropping `rest` (half: its midpoint)
// from `kept` rounds up.
inline bool RoundsUp(uint64_t rest, uint64_t half, uint64_t kept)
{
    return (rest > half) | ((rest == half) & ((kept & 1) != 0));
}

// One fmul of two normal magnitudes: the whole product rounded to 64 bits,
// to nearest with ties to even. The exponent is not range-checked; callers
// decline long before it could leave the normal range.
[[gnu::always_inline]] inline Operand Multiply(Operand a, Operand b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a.significand) * b.significand;
    // In [2^126, 2^128): shifted one place up when below 2^127, so that 64
    // bits are dropped either way. No branch on the data: these roundings
    // are as good as random, and a mispredicted branch costs more than the
    // arithmetic.
    const uint64_t high = static_cast<uint64_t>(product >> 64), low = static_cast<uint64_t>(product);
    const uint64_t below = (high >> 63) ^ 1;  // 1: below 2^127
    const uint64_t kept = (high << below) | ((low >> 63) & below);
    // Just under half, and one more when the kept part is odd, carries
    // into it exactly when ties to even rounds up.
    uint64_t sum;
    const uint64_t significand = kept + __builtin_add_overflow(low << below, (1ULL << 63) - 1 + (kept & 1), &sum);
    const int exponent = a.exponent + b.exponent + 1 - static_cast<int>(below);
    if (significand == 0) return {1ULL << 63, exponent + 1};  // rounded up to 2^64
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
[[gnu::always_inline]] inline bool EighteenDigitsOf(Operand value, uint64_t& digits, int& places)
{
    places = EstimateIntegerPlaces(value.exponent);
    const int k = 18 - places;
    if (k < 0 || k >= static_cast<int>(kPowerOperands.size())) return false;
    const Operand scaled = Multiply(value, kPowerOperands[static_cast<size_t>(k)]);
    // Rounded to an integer: the bits below 2^0 go, ties to even.
    const int dropped = 63 - scaled.exponent;
    if (dropped <= 0 || dropped >= 64) return false;
    uint64_t whole = scaled.significand >> dropped;
    const uint64_t rest = scaled.significand & ((1ULL << dropped) - 1);
    const uint64_t half = 1ULL << (dropped - 1);
    whole += static_cast<uint64_t>(RoundsUp(rest, half, whole));
    if (whole >= kTenTo18) {
        const uint64_t tenth = whole / 10, remainder = whole % 10;
        whole = tenth + static_cast<uint64_t>(RoundsUp(remainder, 5, tenth));
        ++places;
    }
    // Below 10^17 the reference estimates once more; that is not copied here.
    if (whole < kTenTo17) return false;
    digits = whole;
    return true;
}

// Lanes of one word: two of four digits, then four of two, then eight of
// one. Each split divides every lane at once by a multiply and a shift
// that are exact over the lane's range (n * 10486 >> 20 is n / 100 for
// n < 10^4, n * 103 >> 10 is n / 10 for n < 100), and no lane's product
// reaches the next lane.
[[gnu::always_inline]] inline uint64_t EightDigits(uint32_t n)
{
    uint64_t x = (n / 10000) | (static_cast<uint64_t>(n % 10000) << 32);
    const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = hundreds | ((x - hundreds * 100) << 16);
    const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    return tens | ((x - tens * 10) << 8);
}

}  // namespace

uint64_t FastEightDigits(uint32_t n) { return EightDigits(n); }

namespace {

// EightDigits for n < 10^4, in four bytes: one split fewer.
[[gnu::always_inline]] inline uint32_t FourDigits(uint32_t n)
{
    const uint32_t x = (n / 100) | ((n % 100) << 16);
    const uint32_t tens = ((x * 103) >> 10) & 0x000F000FU;
    return tens | ((x - tens * 10) << 8);
}

}  // namespace

uint32_t FastFourDigits(uint32_t n) { return FourDigits(n); }

namespace {

using Word16 = unsigned __int128;
constexpr uint64_t kZeros8 = 0x3030303030303030ULL;  // "00000000" as digit values become text

// kLowBytes[i]: the lowest i bytes of a word set.
constexpr auto kLowBytes = [] {
    std::array<uint64_t, 9> masks{};
    for (size_t i = 1; i < masks.size(); ++i) masks[i] = (masks[i - 1] << 8) | 0xFF;
    return masks;
}();

void Store8(char* out, uint64_t word) { std::memcpy(out, &word, 8); }
void Store16(char* out, Word16 word) { std::memcpy(out, &word, 16); }

// The `count` (0..8) digits of v < 10^count, leading zeros kept.
[[gnu::always_inline]] inline char* PutShort(uint64_t v, int count, char* out)
{
    if (count == 0) return out;
    if (count <= 4) {
        const uint32_t text = (FourDigits(static_cast<uint32_t>(v)) | 0x30303030U) >> (8 * (4 - count));
        std::memcpy(out, &text, 4);
    } else {
        Store8(out, (EightDigits(static_cast<uint32_t>(v)) | kZeros8) >> (8 * (8 - count)));
    }
    return out + count;
}

// The 15 digits of q (10^14 <= q < 10^15) as text, the first in the lowest
// byte of `high`, the last seven in `low` (its top byte 0), and how many
// there are up to the last that is not 0. With SSE2, which every x86-64
// has, both halves go through the lane splits of EightDigits at once, in
// 16-bit lanes: n * 5243 >> 19 is n / 100 for n < 10^4, and n * 6554 >> 16
// is n / 10 for n < 100. Elsewhere EightDigits does each half in turn.
#if AMBIMINT_FAST_SSE2
// "0" and the first 7 digits of q, then the last 8, in four-digit groups.
inline uint64_t FourDigitGroups(uint64_t q)
{
    const uint32_t top = static_cast<uint32_t>(q / 100000000), bottom = static_cast<uint32_t>(q % 100000000);
    return (top / 10000) | static_cast<uint64_t>(top % 10000) << 16 | static_cast<uint64_t>(bottom / 10000) << 32 |
           static_cast<uint64_t>(bottom % 10000) << 48;
}

void FifteenDigits(uint64_t q, uint64_t& high, uint64_t& low, int& count)
{
    const uint64_t groups = FourDigitGroups(q);
    const __m128i four = _mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(groups)),
                                            _mm_cvtsi64_si128(static_cast<long long>(groups)));
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(four, _mm_set1_epi16(5243)), 3);
    const __m128i rests = _mm_sub_epi16(four, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
    const __m128i evens = _mm_set1_epi32(0xFFFF);
    const __m128i two = _mm_or_si128(_mm_and_si128(evens, hundreds), _mm_andnot_si128(evens, rests));
    const __m128i tens = _mm_mulhi_epu16(two, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(two, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    const __m128i digits = _mm_srli_si128(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), 1);  // drop the "0"
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128()));
    count = 32 - __builtin_clz(~zeros & 0x7FFF);
    const __m128i text = _mm_or_si128(digits, _mm_srli_si128(_mm_set1_epi8('0'), 1));
    high = static_cast<uint64_t>(_mm_cvtsi128_si64(text));
    low = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(text, text)));
}
#else
void FifteenDigits(uint64_t q, uint64_t& high, uint64_t& low, int& count)
{
    // "0" and the first 7 digits, then the last 8; the "0" is shifted out.
    const uint64_t top = EightDigits(static_cast<uint32_t>(q / 100000000)) >> 8;
    const uint64_t bottom = EightDigits(static_cast<uint32_t>(q % 100000000));
    high = top | (bottom << 56);
    low = bottom >> 8;
    count = low != 0 ? 8 + (63 - std::countl_zero(low)) / 8 + 1 : (63 - std::countl_zero(high)) / 8 + 1;
    high |= kZeros8;
    low |= kZeros8 >> 8;
}
#endif

}  // namespace

int FastFifteenDigits(uint64_t q, char* out)
{
    uint64_t high, low;
    int count;
    FifteenDigits(q, high, low, count);
    std::memcpy(out, &high, 8);
    std::memcpy(out + 8, &low, 7);
    return count;
}

namespace {

// What the two texts of a row need, worked out before either is written.
struct TextPlan {
    uint64_t high, low;  // the 15 general digits as text, 8 and 7
    int count;           // significant digits among them
    int places;          // the point place after rounding to 15 digits
    uint64_t shown;      // |value| * 10^decimals, rounded for the rounded text
    int whole;           // integer places of the rounded text
};

// The rounded texts the route writes: 0..4 decimals, at most 18 places.
bool RoundedFits(int places, int decimals) { return decimals >= 0 && decimals <= 4 && places + decimals <= 18; }

// The 18 digits rounded half up to 15 for the general text (a carry out of
// the first leaves 10^14 and one more integer place) and at the last
// decimal for the rounded one. Needs RoundedFits(places, decimals).
// Returns the 15 digits, for FifteenDigits to write into the plan.
[[gnu::always_inline]] inline uint64_t PlanRounding(uint64_t digits, int places, int decimals, TextPlan& plan)
{
    // Half up at 15 digits is (digits + 500) / 1000; both halves of that
    // come straight from the sum, side by side.
    uint64_t sum = digits + 500;
    plan.places = places;
    if (sum >= kTenTo18) {  // carried out of the first digit: 10^14
        sum = kTenTo17;
        ++plan.places;
    }

    const int wanted = places + decimals;
    plan.shown = 0;
    if (wanted == 18)
        plan.shown = digits;
    else if (wanted >= 0)
        plan.shown = DivideByPowerOfTenRounding(digits, 18 - wanted);
    // Digits shown: `wanted`, one more after a carry; at least one whole
    // place ("0") before the decimals. Below 1 no carry reaches a second.
    const int least = wanted > decimals ? wanted : decimals + 1;
    plan.whole = least - decimals + (plan.shown >= kPowersOfTen[static_cast<size_t>(least)] ? 1 : 0);
    return sum / 1000;
}

void PlanTexts(uint64_t digits, int places, int decimals, TextPlan& plan)
{
    const uint64_t q = PlanRounding(digits, places, decimals, plan);
    FifteenDigits(q, plan.high, plan.low, plan.count);
}

#if AMBIMINT_FAST_SSE2
// FifteenDigits of two rows at once, one in each 128-bit half of the AVX2
// registers: the same lane splits, half the instructions a row.
[[gnu::target("avx2")]] void FifteenDigitsTwo(uint64_t q0, uint64_t q1, TextPlan& a, TextPlan& b)
{
    // FourDigitGroups of both in the 64-bit lanes {top, bottom} of each
    // half: n * 109951163 >> 40 is n / 10^4 for n < 4.9 * 10^8.
    const uint64_t top0 = q0 / 100000000, top1 = q1 / 100000000;
    const __m256i halves = _mm256_set_epi64x(
        static_cast<long long>(q1 - top1 * 100000000), static_cast<long long>(top1),
        static_cast<long long>(q0 - top0 * 100000000), static_cast<long long>(top0));
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(halves, _mm256_set1_epi64x(109951163)), 40);
    const __m256i low = _mm256_sub_epi64(halves, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
    const __m256i groups = _mm256_shuffle_epi32(_mm256_or_si256(high, _mm256_slli_epi64(low, 16)),
                                                _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i four = _mm256_unpacklo_epi16(groups, groups);
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(four, _mm256_set1_epi16(5243)), 3);
    const __m256i rests = _mm256_sub_epi16(four, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100)));
    const __m256i evens = _mm256_set1_epi32(0xFFFF);
    const __m256i two = _mm256_or_si256(_mm256_and_si256(evens, hundreds), _mm256_andnot_si256(evens, rests));
    const __m256i tens = _mm256_mulhi_epu16(two, _mm256_set1_epi16(6554));
    const __m256i ones = _mm256_sub_epi16(two, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    // The byte shift works in each half on its own: each row drops its "0".
    const __m256i digits = _mm256_srli_si256(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)), 1);
    const unsigned zeros = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(digits, _mm256_setzero_si256())));
    a.count = 32 - __builtin_clz(~zeros & 0x7FFF);
    b.count = 32 - __builtin_clz(~(zeros >> 16) & 0x7FFF);
    const __m256i text = _mm256_or_si256(digits, _mm256_srli_si256(_mm256_set1_epi8('0'), 1));
    const __m128i first = _mm256_castsi256_si128(text), second = _mm256_extracti128_si256(text, 1);
    a.high = static_cast<uint64_t>(_mm_cvtsi128_si64(first));
    a.low = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(first, first)));
    b.high = static_cast<uint64_t>(_mm_cvtsi128_si64(second));
    b.low = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(second, second)));
}

[[gnu::target("avx2")]] void FifteenDigitsOfRowsAvx2(const uint64_t* q, size_t n, TextPlan* plans)
{
    size_t i = 0;
    for (; i + 1 < n; i += 2) FifteenDigitsTwo(q[i], q[i + 1], plans[i], plans[i + 1]);
    if (i < n) FifteenDigits(q[i], plans[i].high, plans[i].low, plans[i].count);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// FifteenDigits of n rows into their plans, by the route asked for.
void FifteenDigitsOfRows(const uint64_t* q, size_t n, TextPlan* plans, FastVectorRoute route)
{
#if AMBIMINT_FAST_SSE2
    if (route == FastVectorRoute::Avx2 || (route == FastVectorRoute::Auto && HasAvx2())) {
        FifteenDigitsOfRowsAvx2(q, n, plans);
        return;
    }
#else
    (void)route;
#endif
    for (size_t i = 0; i < n; ++i) FifteenDigits(q[i], plans[i].high, plans[i].low, plans[i].count);
}

// FormatGeneral, laid out by the place of the point. The 15 digits travel
// as text in two words, first digit lowest, so the decimal symbol goes in
// by shifts, not by copies.
[[gnu::always_inline]] inline char* PutGeneral(const TextPlan& plan, bool negative, char symbol, char* out)
{
    const uint64_t high = plan.high, low = plan.low;
    const int count = plan.count, places = plan.places;
    if (negative) *out++ = '-';
    if (places >= 1 && places <= 15) {
        // The digits after `count` are "0": the padding of a whole number.
        if (count <= places) {
            Store8(out, high);
            Store8(out + 8, low);
            return out + places;
        }
        // The digits before the point from one word, those after it from
        // the same word one byte on; the symbol goes in last.
        if (places < 8) {
            Store8(out, (high & kLowBytes[places]) | ((high << 8) & ~kLowBytes[places + 1]));
            Store8(out + 8, (high >> 56) | (low << 8));
        } else {
            Store8(out, high);
            Store8(out + 8, (low & kLowBytes[places - 8]) | ((low << 8) & ~kLowBytes[places - 7]));
        }
        out[places] = symbol;
        return out + count + 1;
    }
    const Word16 text = (static_cast<Word16>(low) << 64) | high;
    if (places >= -3 && places <= 0) {
        Store8(out, (kZeros8 & ~0xFF00ULL) | static_cast<uint64_t>(static_cast<unsigned char>(symbol)) << 8);
        out += 2 - places;
        Store16(out, text);
        return out + count;
    }
    if (count == 1) {
        *out++ = static_cast<char>(text);
    } else {
        Store16(out, (text & 0xFF) | ((text << 8) & ~static_cast<Word16>(0xFFFF)));
        out[1] = symbol;
        out += count + 1;
    }
    *out++ = 'E';
    int exponent = places - 1;  // below 100 in magnitude here
    if (exponent < 0) {
        *out++ = '-';
        exponent = -exponent;
    }
    if (exponent >= 10) *out++ = static_cast<char>('0' + exponent / 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}

// The `count` (1..18) digits of v < 10^count, in up to three stores.
[[gnu::always_inline]] inline char* PutDigits(uint64_t v, int count, char* out)
{
    if (count > 16) {
        out = PutShort(v / 10000000000000000ULL, count - 16, out);
        v %= 10000000000000000ULL;
        count = 16;
    }
    if (count > 8) {
        out = PutShort(v / 100000000, count - 8, out);
        Store8(out, EightDigits(static_cast<uint32_t>(v % 100000000)) | kZeros8);
        return out + 8;
    }
    return PutShort(v, count, out);
}

// `shown` = |value| * 10^D rounded, with `whole` integer places.
template <int D>
[[gnu::always_inline]] inline char* PutFixed(uint64_t shown, int whole, char symbol, char* out)
{
    constexpr uint64_t unit = D == 0 ? 1 : D == 1 ? 10 : D == 2 ? 100 : D == 3 ? 1000 : 10000;
    if constexpr (D > 0) {
        // Up to seven digits and the symbol in one word: the decimals move
        // up a byte to make room for it.
        if (whole + D <= 7) {
            const uint64_t text = (EightDigits(static_cast<uint32_t>(shown)) | kZeros8) >> (8 * (8 - whole - D));
            Store8(out, (text & kLowBytes[static_cast<size_t>(whole)]) |
                            ((text << 8) & ~kLowBytes[static_cast<size_t>(whole) + 1]) |
                            static_cast<uint64_t>(static_cast<unsigned char>(symbol)) << (8 * whole));
            return out + whole + D + 1;
        }
    }
    out = PutDigits(shown / unit, whole, out);
    if constexpr (D > 0) {
        *out++ = symbol;
        if constexpr (D == 2) {
            std::memcpy(out, kDigitPairs + 2 * (shown % unit), 2);
            out += 2;
        } else {
            out = PutShort(shown % unit, D, out);
        }
    }
    return out;
}

// FormatRounded with the pattern "0." and `decimals` zeros, from the whole
// number |value| * 10^decimals.
[[gnu::always_inline]] inline char* PutRounded(const TextPlan& plan, bool negative, int decimals, char symbol,
                                               char* out)
{
    if (plan.shown != 0 && negative) *out++ = '-';  // the zero record has no sign
    switch (decimals) {
    case 0: return PutFixed<0>(plan.shown, plan.whole, symbol, out);
    case 1: return PutFixed<1>(plan.shown, plan.whole, symbol, out);
    case 2: return PutFixed<2>(plan.shown, plan.whole, symbol, out);
    case 3: return PutFixed<3>(plan.shown, plan.whole, symbol, out);
    default: return PutFixed<4>(plan.shown, plan.whole, symbol, out);
    }
}

// Both texts of a planned row, in place: no search for their ends, no copy.
void PutPlannedTexts(const TextPlan& plan, bool negative, int decimals, char symbol, FastTexts& out)
{
    out.valueLength = static_cast<uint8_t>(PutGeneral(plan, negative, symbol, out.value) - out.value);
    out.roundedLength = static_cast<uint8_t>(PutRounded(plan, negative, decimals, symbol, out.rounded) - out.rounded);
}

// Both texts of a row into `out`, or false to decline.
bool PutRowTexts(uint64_t digits, int places, bool negative, int decimals, char symbol, FastTexts& out)
{
    if (!RoundedFits(places, decimals)) return false;
    TextPlan plan;
    PlanTexts(digits, places, decimals, plan);
    PutPlannedTexts(plan, negative, decimals, symbol, out);
    return true;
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

}  // namespace

bool FastRowTexts(Float80 euro, Float80 rate, int decimals, char decimalSymbol, FastTexts& out)
{
    Operand e, r;
    bool negative, rateNegative;
    if (!Unpack(euro, e, negative) || !Unpack(rate, r, rateNegative) || rateNegative) return false;
    uint64_t digits;
    int places;
    return EighteenDigitsOf(Multiply(e, r), digits, places) &&
           PutRowTexts(digits, places, negative, decimals, decimalSymbol, out);
}

bool FastRowsTexts(Float80 euro, std::span<const Float80> rates, std::span<const int> decimals, char decimalSymbol,
                   std::span<FastTexts> out)
{
    Operand e;
    bool negative;
    if (!Unpack(euro, e, negative) || decimals.size() != rates.size() || out.size() < rates.size()) return false;
    // As in FastLabelLine: every row's digits, then every plan, then the
    // texts, a block of rows at a time.
    constexpr size_t kBlock = 16;
    for (size_t first = 0; first < rates.size(); first += kBlock) {
        const size_t n = std::min(kBlock, rates.size() - first);
        // Only the first n are written and read: zeroing all of them is a
        // library call for every record in WebAssembly.
        std::array<uint64_t, kBlock> digits;
        std::array<int, kBlock> places;
        bool inDomain = true;
        for (size_t i = 0; i < n; ++i) {
            Operand r;
            bool rateNegative;
            inDomain &= Unpack(rates[first + i], r, rateNegative) && !rateNegative &&
                        EighteenDigitsOf(Multiply(e, r), digits[i], places[i]) &&
                        RoundedFits(places[i], decimals[first + i]);
        }
        if (!inDomain) return false;
        std::array<TextPlan, kBlock> plans;
        std::array<uint64_t, kBlock> q;
        for (size_t i = 0; i < n; ++i) q[i] = PlanRounding(digits[i], places[i], decimals[first + i], plans[i]);
        FifteenDigitsOfRows(q.data(), n, plans.data(), FastVectorRoute::Auto);
        for (size_t i = 0; i < n; ++i)
            PutPlannedTexts(plans[i], negative, decimals[first + i], decimalSymbol, out[first + i]);
    }
    return true;
}

bool FastConvertRow(Float80 amount, int source, int target, char decimalSymbol, FastTexts& out)
{
    if (target < 0 || target >= kCurrencyCount) return false;
    const Currency& row = Currencies()[static_cast<size_t>(target)];
    return FastRowTexts(ToEuro(amount, source), row.rate, row.roundedDecimals, decimalSymbol, out);
}

size_t FastLabelLine(Float80 amount, int source, char decimalSymbol, std::span<char, kFastLineBound> line,
                     FastVectorRoute route)
{
    const RowRates& rates = Rates();
    Operand euro;
    bool negative;
    if (!rates.usable || !Unpack(ToEuro(amount, source), euro, negative)) return 0;
    // Every row's digits, then every row's plan, then the texts: short
    // independent steps that the processor can overlap from row to row.
    std::array<uint64_t, 12> digits{};
    std::array<int, 12> places{};
    bool inDomain = true;
    for (size_t row = 0; row < digits.size(); ++row) {
        if (row == LUF) continue;
        inDomain &= EighteenDigitsOf(Multiply(euro, rates.rates[row]), digits[row], places[row]) &&
                    RoundedFits(places[row], Currencies()[row].roundedDecimals);
    }
    if (!inDomain) return 0;
    // LUF's place is BEF's texts; its digits are a stand-in, never shown.
    std::array<TextPlan, 12> plans;
    std::array<uint64_t, 12> q;
    for (size_t row = 0; row < plans.size(); ++row)
        q[row] = row == LUF ? kTenTo17 / 1000
                            : PlanRounding(digits[row], places[row], Currencies()[row].roundedDecimals, plans[row]);
    FifteenDigitsOfRows(q.data(), q.size(), plans.data(), route);
    char* const out = line.data();
    char* p = out;
    const char* bef = nullptr;
    int befLength = 0;  // BEF's two texts and their tab, for the LUF row
    for (size_t row = 0; row < plans.size(); ++row) {
        char* const start = p;
        if (row == LUF) {
            std::memcpy(p, bef, static_cast<size_t>(befLength));
            p += befLength;
            continue;
        }
        p = PutGeneral(plans[row], negative, decimalSymbol, p);
        *p++ = '\t';
        p = PutRounded(plans[row], negative, Currencies()[row].roundedDecimals, decimalSymbol, p);
        *p++ = '\t';
        if (row == BEF) {
            bef = start;
            befLength = static_cast<int>(p - start);
        }
    }
    p[-1] = '\n';
    return static_cast<size_t>(p - out);
}

bool FastParseAmount(std::string_view text, char decimalSymbol, Float80& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && *p == ' ') ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // The same order of tests as the reference scanner: digits, then the
    // symbol, then digits, whatever character the symbol is.
    const char* const mantissa = p;
    uint64_t m = 0;
    int digits = 0, fraction = 0;
    for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p, ++digits)
        m = m * 10 + static_cast<unsigned>(*p - '0');
    if (p < end && *p == decimalSymbol) {
        for (++p; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p, ++digits, ++fraction)
            m = m * 10 + static_cast<unsigned>(*p - '0');
    }
    if (p == mantissa || digits > 19) return false;
    while (p < end && *p == ' ') ++p;
    if (p != end) return false;
    value = static_cast<Float80>(m);
    if (m != 0 && fraction != 0) value /= kSmallPowers[fraction];
    if (negative) value = -value;
    return true;
}

bool FastProduct(Float80 a, Float80 b, Float80& product)
{
    Operand x, y;
    bool xNegative, yNegative;
    if (!Unpack(a, x, xNegative) || !Unpack(b, y, yNegative)) return false;
    const Operand p = Multiply(x, y);
    const int biased = p.exponent + Float80Bits::kExponentBias;
    if (biased < 1 || biased >= Float80Bits::kExponentMask) return false;
    product = MakeFloat80(
        {static_cast<uint16_t>(biased | (xNegative != yNegative ? Float80Bits::kSignBit : 0)), p.significand});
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

void FastFifteenDigitsOfRows(std::span<const uint64_t> q, char* out, int* counts, FastVectorRoute route)
{
    std::vector<TextPlan> plans(q.size());
    FifteenDigitsOfRows(q.data(), q.size(), plans.data(), route);
    for (size_t i = 0; i < q.size(); ++i) {
        std::memcpy(out + 15 * i, &plans[i].high, 8);
        std::memcpy(out + 15 * i + 8, &plans[i].low, 7);
        counts[i] = plans[i].count;
    }
}

bool FastAvx2Available()
{
#if AMBIMINT_FAST_SSE2
    return HasAvx2();
#else
    return false;
#endif
}

bool FastTextsOfDigits(const EighteenDigits& digits, int decimals, char decimalSymbol, FastTexts& out)
{
    if (digits.isZero || digits.digits < kTenTo17 || digits.digits >= kTenTo18 || digits.pointPlace < -90 ||
        digits.pointPlace > 90 || decimals < 0 || decimals > 4)
        return false;
    return PutRowTexts(digits.digits, digits.pointPlace, digits.isNegative, decimals, decimalSymbol, out);
}

}  // namespace ambimint
