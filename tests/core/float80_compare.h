// The software 80-bit type against the x87, bit for bit: one operation on
// the same two bit patterns in both, and operands of every class for it.
// Shared by the seeded tests, the fuzz target and the long sweep; the x87
// side on x86 only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "core/softfloat80.h"

namespace ambimint::compare80 {

enum class Op : int {
    Add,
    Subtract,
    Multiply,
    Divide,
    Compare,
    Negate,
    Absolute,
    RoundToInt64,
    Exponent,
    FromInt64,
    FromUint64,
    kCount
};
inline constexpr int kOpCount = static_cast<int>(Op::kCount);
inline const char* const kOpNames[] = {"add",      "subtract",       "multiply", "divide",     "compare",    "negate",
                                       "absolute", "round to int64", "exponent", "from int64", "from uint64"};

inline bool Same(Float80Bits x, Float80Bits y)
{
    return x.exponentWord == y.exponentWord && x.significand == y.significand;
}

inline std::string Show(Float80Bits b)
{
    char text[40];
    std::snprintf(text, sizeof text, "{0x%04X, 0x%016llX}", b.exponentWord,
                  static_cast<unsigned long long>(b.significand));
    return text;
}

// The six comparisons as one bit each.
template <typename T>
unsigned Comparisons(T a, T b)
{
    return unsigned(a == b) | unsigned(a != b) << 1 | unsigned(a < b) << 2 | unsigned(a <= b) << 3 |
           unsigned(a > b) << 4 | unsigned(a >= b) << 5;
}

// One side's answer, as bits or as an integer in `significand`.
struct Answer {
    uint16_t exponentWord = 0;
    uint64_t significand = 0;
    bool operator==(const Answer&) const = default;
};

inline Answer Of(Float80Bits b) { return {b.exponentWord, b.significand}; }
inline Answer Of(int64_t n) { return {0, static_cast<uint64_t>(n)}; }

// False for what the core never asks: the exponent of a zero, an infinity,
// a NaN or an unsupported encoding.
inline bool Defined(Op op, Float80Bits a)
{
    if (op != Op::Exponent) return true;
    const int biased = a.exponentWord & 0x7FFF;
    const bool integerBit = (a.significand >> 63) != 0;
    return !(biased == 0x7FFF || (biased != 0 && !integerBit) || (biased == 0 && a.significand == 0));
}

inline Answer SoftAnswer(Op op, Float80Bits a, Float80Bits b)
{
    const SoftFloat80 x = SoftFloat80::FromBits(a), y = SoftFloat80::FromBits(b);
    switch (op) {
    case Op::Add: return Of((x + y).Bits());
    case Op::Subtract: return Of((x - y).Bits());
    case Op::Multiply: return Of((x * y).Bits());
    case Op::Divide: return Of((x / y).Bits());
    case Op::Negate: return Of((-x).Bits());
    case Op::Absolute: return Of(Abs(x).Bits());
    case Op::Compare: return {0, Comparisons(x, y)};
    case Op::RoundToInt64: return Of(x.RoundToInt64());
    case Op::Exponent: return Of(static_cast<int64_t>(x.Exponent()));
    case Op::FromInt64: return Of(SoftFloat80(static_cast<int64_t>(a.significand)).Bits());
    default: return Of(SoftFloat80(a.significand).Bits());
    }
}

inline std::string Show(Answer r) { return Show(Float80Bits{r.exponentWord, r.significand}); }

// Operands of every class, normals mostly at the edges that matter.
class Operands {
public:
    explicit Operands(uint64_t seed) : rng_(seed) {}

    uint64_t Bits64() { return rng_(); }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    // A significand with the integer bit set: random, sparse, or one of
    // the extremes (1.0, all ones, and their neighbours).
    uint64_t Significand()
    {
        switch (Below(6)) {
        case 0: return 0x8000000000000000ULL | (Bits64() & Bits64() & Bits64());  // sparse: exact results, ties
        case 1: return ~0ULL - (Bits64() & 3);
        case 2: return 0x8000000000000000ULL + (Bits64() & 3);
        case 3: return 0x8000000000000000ULL | (Bits64() << Below(64));  // trailing zeros
        default: return 0x8000000000000000ULL | Bits64();
        }
    }

    // A biased exponent of a normal value: anywhere, near 1, or near
    // either end of the range.
    int Exponent()
    {
        switch (Below(4)) {
        case 0: return 1 + static_cast<int>(Below(0x7FFE));
        case 1: return 0x3FFF - 80 + static_cast<int>(Below(160));
        case 2: return 1 + static_cast<int>(Below(80));
        default: return 0x7FFE - static_cast<int>(Below(80));
        }
    }

    Float80Bits Any()
    {
        const uint16_t sign = Below(2) ? 0x8000 : 0;
        uint16_t exponent = 0;
        uint64_t significand = 0;
        switch (Below(16)) {
        case 0: break;                                                                    // zero
        case 1: significand = (Bits64() >> (1 + Below(63))) | (Below(2) ? 1 : 0); break;  // subnormal
        case 2: significand = Significand(); break;                                       // pseudo-denormal
        case 3:
            exponent = 0x7FFF;
            significand = 0x8000000000000000ULL;
            break;  // infinity
        case 4:
            exponent = 0x7FFF;
            significand = 0xC000000000000000ULL | Bits64() >> 2;
            break;  // quiet NaN
        case 5:
            exponent = 0x7FFF;
            significand = 0x8000000000000000ULL | ((Bits64() >> 2) | 1);
            break;  // signaling
        case 6:
            exponent = static_cast<uint16_t>(Below(2) ? 0x7FFF : Exponent());
            significand = Bits64() >> 1;
            break;  // unsupported
        case 7:
            exponent = 0x7FFE;
            significand = ~0ULL - (Bits64() & 0xF);
            break;  // the largest
        default:
            exponent = static_cast<uint16_t>(Exponent());
            significand = Significand();
            break;
        }
        return {static_cast<uint16_t>(sign | exponent), significand};
    }

    // A normal partner for `a` whose exact result lands near an edge: the
    // same binade, or the exponent that puts the result at the overflow
    // or underflow threshold, or half an ulp away (additions).
    Float80Bits PartnerFor(Op op, Float80Bits a)
    {
        const int ea = (a.exponentWord & 0x7FFF) - 0x3FFF;
        const uint16_t sign = Below(2) ? 0x8000 : 0;
        int eb;
        const int edge = Below(2) ? 16383 : -16382 - static_cast<int>(Below(66));
        switch (op) {
        case Op::Multiply: eb = edge - ea - static_cast<int>(Below(2)); break;
        case Op::Divide: eb = ea - edge + static_cast<int>(Below(2)); break;
        default: eb = ea - static_cast<int>(Below(70)); break;
        }
        uint64_t significand = Significand();
        if (op == Op::Multiply && Below(3) == 0) {
            // The product just below 2^128: rounding carries it into the next binade.
            const unsigned __int128 top = ~static_cast<unsigned __int128>(0);
            significand = static_cast<uint64_t>(top / a.significand);
            if ((significand >> 63) == 0) significand = ~0ULL;
        }
        const int biased = eb + 0x3FFF;
        if (biased < 1 || biased > 0x7FFE) return Any();
        return {static_cast<uint16_t>(sign | biased), significand};
    }

    // The second operand of `op` for `a`: any class, or an aimed partner.
    Float80Bits Second(Op op, Float80Bits a)
    {
        const int biased = a.exponentWord & 0x7FFF;
        if (biased == 0 || biased == 0x7FFF || (a.significand >> 63) == 0 || Below(2) == 0) return Any();
        return PartnerFor(op, a);
    }

private:
    std::mt19937_64 rng_;
};

#if defined(__x86_64__) || defined(__i386__)
inline long double Hard(Float80Bits bits)
{
    long double value = 0;
    __builtin_memcpy(reinterpret_cast<unsigned char*>(&value), &bits.significand, 8);
    __builtin_memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &bits.exponentWord, 2);
    return value;
}

inline Float80Bits BitsOfHard(long double value)
{
    Float80Bits bits{};
    __builtin_memcpy(&bits.significand, reinterpret_cast<const unsigned char*>(&value), 8);
    __builtin_memcpy(&bits.exponentWord, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
    return bits;
}

// The x87's operation, kept from being folded at compile time.
[[gnu::noinline]] inline long double HardArith(Op op, long double a, long double b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Subtract: return a - b;
    case Op::Multiply: return a * b;
    case Op::Divide: return a / b;
    case Op::Negate: return -a;
    default: return __builtin_fabsl(a);
    }
}

[[gnu::noinline]] inline int64_t HardRound(long double y)
{
    int64_t result;
    asm("fistpll %0" : "=m"(result) : "t"(y) : "st");
    return result;
}

[[gnu::noinline]] inline int HardExponent(long double value)
{
    long double significand, exponent;
    asm("fxtract" : "=t"(significand), "=u"(exponent) : "0"(value));
    (void)significand;
    return static_cast<int>(exponent);
}

inline Answer HardAnswer(Op op, Float80Bits a, Float80Bits b)
{
    const long double x = Hard(a), y = Hard(b);
    switch (op) {
    case Op::Compare: return {0, Comparisons(x, y)};
    case Op::RoundToInt64: return Of(HardRound(x));
    case Op::Exponent: return Of(static_cast<int64_t>(HardExponent(x)));
    case Op::FromInt64: {
        volatile int64_t n = static_cast<int64_t>(a.significand);
        return Of(BitsOfHard(static_cast<long double>(n)));
    }
    case Op::FromUint64: {
        volatile uint64_t n = a.significand;
        return Of(BitsOfHard(static_cast<long double>(n)));
    }
    default: return Of(BitsOfHard(HardArith(op, x, y)));
    }
}

// Empty when both agree, else the operands and what each gave.
inline std::string Disagreement(Op op, Float80Bits a, Float80Bits b)
{
    if (!Defined(op, a)) return {};
    const Answer soft = SoftAnswer(op, a, b), hard = HardAnswer(op, a, b);
    if (soft == hard) return {};
    return std::string(kOpNames[static_cast<int>(op)]) + " of " + Show(a) + ", " + Show(b) + ": soft " + Show(soft) +
           ", x87 " + Show(hard);
}

// `count` operations of `op` from `seed`; the first disagreement, if any.
inline std::string Sweep(Op op, uint64_t seed, uint64_t count, uint64_t& done)
{
    Operands operands(seed);
    for (done = 0; done < count; ++done) {
        const Float80Bits a = operands.Any();
        const Float80Bits b = operands.Second(op, a);
        std::string d = Disagreement(op, a, b);
        if (!d.empty()) return d;
    }
    return {};
}

#endif

}  // namespace ambimint::compare80
