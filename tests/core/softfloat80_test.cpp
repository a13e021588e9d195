// The software 80-bit type: aimed cases with the x87's answers written
// out (so they hold on every processor), and on x86 seeded sweeps over
// operands of every class, compared with the x87 itself bit for bit.
#include "core/softfloat80.h"

#include <gtest/gtest.h>

#include "tests/core/float80_compare.h"

namespace ambimint {
namespace {

using compare80::Answer;
using compare80::Op;

struct AimedCase {
    const char* probe;
    Op op;
    Float80Bits a, b;
    Float80Bits expected;  // integers (rounding, comparison bits, exponents) in the significand
};

// Each row as the x87 answers it; the comparison bits are ==, !=, <, <=, >, >=
// from the lowest.
// clang-format off
const AimedCase kAimed[] = {
    {"add: a tie rounds to even, down", Op::Add, {0x3FFF, 0x8000000000000000ULL}, {0x3FBF, 0x8000000000000000ULL}, {0x3FFF, 0x8000000000000000ULL}},
    {"add: a tie rounds to even, up", Op::Add, {0x3FFF, 0x8000000000000001ULL}, {0x3FBF, 0x8000000000000000ULL}, {0x3FFF, 0x8000000000000002ULL}},
    {"add: a tie carries into the next binade", Op::Add, {0x3FFF, 0xFFFFFFFFFFFFFFFFULL}, {0x3FBF, 0x8000000000000000ULL}, {0x4000, 0x8000000000000000ULL}},
    {"add: far smaller addend only sticks", Op::Add, {0x3FFF, 0x8000000000000000ULL}, {0x3F37, 0x8000000000000000ULL}, {0x3FFF, 0x8000000000000000ULL}},
    {"subtract: a tie across the binade below", Op::Subtract, {0x3FFF, 0x8000000000000000ULL}, {0x3FBE, 0x8000000000000000ULL}, {0x3FFF, 0x8000000000000000ULL}},
    {"subtract: exact into the binade below", Op::Subtract, {0x3FFF, 0x8000000000000000ULL}, {0x3FBF, 0x8000000000000000ULL}, {0x3FFE, 0xFFFFFFFFFFFFFFFFULL}},
    {"subtract: x - x is +0", Op::Subtract, {0xC123, 0x9234567812345678ULL}, {0xC123, 0x9234567812345678ULL}, {0x0000, 0x0000000000000000ULL}},
    {"subtract: sticky bits below a borrow", Op::Subtract, {0x3FFF, 0x8000000000000000ULL}, {0x3F7D, 0x8000000000000001ULL}, {0x3FFF, 0x8000000000000000ULL}},
    {"add: -0 + -0 is -0", Op::Add, {0x8000, 0x0000000000000000ULL}, {0x8000, 0x0000000000000000ULL}, {0x8000, 0x0000000000000000ULL}},
    {"add: -0 + +0 is +0", Op::Add, {0x8000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000000ULL}},
    {"multiply: a tie rounds to even, up", Op::Multiply, {0x3FFF, 0x8000000000000001ULL}, {0x3FFF, 0xC000000000000000ULL}, {0x3FFF, 0xC000000000000002ULL}},
    {"multiply: a tie rounds to even, down", Op::Multiply, {0x3FFF, 0x8000000000000002ULL}, {0x3FFF, 0xC000000000000000ULL}, {0x3FFF, 0xC000000000000003ULL}},
    {"multiply: rounding carries into the next binade", Op::Multiply, {0x3FFF, 0x8000000000000001ULL}, {0x3FFF, 0xFFFFFFFFFFFFFFFEULL}, {0x4000, 0x8000000000000000ULL}},
    {"multiply: 3 * 0.1", Op::Multiply, {0x4000, 0xC000000000000000ULL}, {0x3FFB, 0xCCCCCCCCCCCCCCCDULL}, {0x3FFD, 0x999999999999999AULL}},
    {"divide: 1 / 3", Op::Divide, {0x3FFF, 0x8000000000000000ULL}, {0x4000, 0xC000000000000000ULL}, {0x3FFD, 0xAAAAAAAAAAAAAAABULL}},
    {"divide: 2 / 3", Op::Divide, {0x4000, 0x8000000000000000ULL}, {0x4000, 0xC000000000000000ULL}, {0x3FFE, 0xAAAAAAAAAAAAAAABULL}},
    {"divide: a quotient just below 1", Op::Divide, {0x3FFF, 0xFFFFFFFFFFFFFFFEULL}, {0x3FFF, 0xFFFFFFFFFFFFFFFFULL}, {0x3FFE, 0xFFFFFFFFFFFFFFFFULL}},
    {"add: half an ulp above the largest overflows", Op::Add, {0x7FFE, 0xFFFFFFFFFFFFFFFFULL}, {0x7FBE, 0x8000000000000000ULL}, {0x7FFF, 0x8000000000000000ULL}},
    {"add: less than half an ulp above the largest stays", Op::Add, {0x7FFE, 0xFFFFFFFFFFFFFFFFULL}, {0x7FBD, 0xFFFFFFFFFFFFFFFFULL}, {0x7FFE, 0xFFFFFFFFFFFFFFFFULL}},
    {"multiply: just above the largest overflows", Op::Multiply, {0x7FFE, 0xFFFFFFFFFFFFFFFFULL}, {0x3FFF, 0x8000000000000001ULL}, {0x7FFF, 0x8000000000000000ULL}},
    {"multiply: the largest exactly", Op::Multiply, {0x7FFD, 0xFFFFFFFFFFFFFFFFULL}, {0x4000, 0x8000000000000000ULL}, {0x7FFE, 0xFFFFFFFFFFFFFFFFULL}},
    {"multiply: -overflow is -infinity", Op::Multiply, {0xFFFE, 0xFFFFFFFFFFFFFFFFULL}, {0x4000, 0x8000000000000000ULL}, {0xFFFF, 0x8000000000000000ULL}},
    {"divide: overflow by a small divisor", Op::Divide, {0x7000, 0x8000000000000000ULL}, {0x0FFF, 0x8000000000000000ULL}, {0x7FFF, 0x8000000000000000ULL}},
    {"multiply: the smallest normal halved is subnormal", Op::Multiply, {0x0001, 0x8000000000000000ULL}, {0x3FFE, 0x8000000000000000ULL}, {0x0000, 0x4000000000000000ULL}},
    {"subtract: below the smallest normal", Op::Subtract, {0x0001, 0x8000000000000000ULL}, {0x0000, 0x0000000000000001ULL}, {0x0000, 0x7FFFFFFFFFFFFFFFULL}},
    {"add: the largest subnormal and the smallest reach a normal", Op::Add, {0x0000, 0x7FFFFFFFFFFFFFFFULL}, {0x0000, 0x0000000000000001ULL}, {0x0001, 0x8000000000000000ULL}},
    {"multiply: half the smallest subnormal ties to 0", Op::Multiply, {0x0000, 0x0000000000000001ULL}, {0x3FFE, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}},
    {"multiply: 1.5 times the smallest subnormal ties to 2", Op::Multiply, {0x0000, 0x0000000000000001ULL}, {0x3FFF, 0xC000000000000000ULL}, {0x0000, 0x0000000000000002ULL}},
    {"multiply: rounds up into the smallest normal", Op::Multiply, {0x0001, 0x8000000000000000ULL}, {0x3FFE, 0xFFFFFFFFFFFFFFFFULL}, {0x0001, 0x8000000000000000ULL}},
    {"divide: a subnormal tie", Op::Divide, {0x0000, 0x0000000000000003ULL}, {0x4000, 0x8000000000000000ULL}, {0x0000, 0x0000000000000002ULL}},
    {"divide: 1 / the largest is subnormal", Op::Divide, {0x3FFF, 0x8000000000000000ULL}, {0x7FFE, 0xFFFFFFFFFFFFFFFFULL}, {0x0000, 0x2000000000000000ULL}},
    {"multiply: far below the subnormals is 0", Op::Multiply, {0x0001, 0x8000000000000000ULL}, {0x3F00, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}},
    {"multiply: just above half the smallest subnormal", Op::Multiply, {0x0000, 0x0000000000000001ULL}, {0x3FFE, 0x8000000000000001ULL}, {0x0000, 0x0000000000000001ULL}},
    {"add: subnormals add exactly", Op::Add, {0x0000, 0x0000000000001234ULL}, {0x8000, 0x0000000000000034ULL}, {0x0000, 0x0000000000001200ULL}},
    {"multiply: a pseudo-denormal reads as the smallest exponent", Op::Multiply, {0x0000, 0x8000000000000000ULL}, {0x4000, 0x8000000000000000ULL}, {0x0002, 0x8000000000000000ULL}},
    {"add: a pseudo-denormal plus 0 is normalized", Op::Add, {0x0000, 0x8000000000000005ULL}, {0x0000, 0x0000000000000000ULL}, {0x0001, 0x8000000000000005ULL}},
    {"subtract: inf - inf is indefinite", Op::Subtract, {0x7FFF, 0x8000000000000000ULL}, {0x7FFF, 0x8000000000000000ULL}, {0xFFFF, 0xC000000000000000ULL}},
    {"multiply: 0 * inf is indefinite", Op::Multiply, {0x0000, 0x0000000000000000ULL}, {0xFFFF, 0x8000000000000000ULL}, {0xFFFF, 0xC000000000000000ULL}},
    {"divide: 0 / 0 is indefinite", Op::Divide, {0x0000, 0x0000000000000000ULL}, {0x8000, 0x0000000000000000ULL}, {0xFFFF, 0xC000000000000000ULL}},
    {"divide: inf / inf is indefinite", Op::Divide, {0x7FFF, 0x8000000000000000ULL}, {0x7FFF, 0x8000000000000000ULL}, {0xFFFF, 0xC000000000000000ULL}},
    {"divide: 1 / -0 is -inf", Op::Divide, {0x3FFF, 0x8000000000000000ULL}, {0x8000, 0x0000000000000000ULL}, {0xFFFF, 0x8000000000000000ULL}},
    {"divide: 1 / inf is 0", Op::Divide, {0x3FFF, 0x8000000000000000ULL}, {0x7FFF, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}},
    {"add: a signaling NaN comes back quiet", Op::Add, {0x7FFF, 0x8000000000001234ULL}, {0x3FFF, 0x8000000000000000ULL}, {0x7FFF, 0xC000000000001234ULL}},
    {"add: of two NaNs the larger significand", Op::Add, {0x7FFF, 0xC000000000000001ULL}, {0xFFFF, 0xC000000000000100ULL}, {0xFFFF, 0xC000000000000100ULL}},
    {"multiply: of two NaNs the larger, quieted", Op::Multiply, {0xFFFF, 0x8000000000000100ULL}, {0x7FFF, 0xC000000000000001ULL}, {0x7FFF, 0xC000000000000001ULL}},
    {"multiply: an unnormal is invalid", Op::Multiply, {0x3FFF, 0x4000000000000000ULL}, {0x3FFF, 0x8000000000000000ULL}, {0xFFFF, 0xC000000000000000ULL}},
    {"add: a pseudo-infinity is invalid", Op::Add, {0x7FFF, 0x0000000000000000ULL}, {0x3FFF, 0x8000000000000000ULL}, {0xFFFF, 0xC000000000000000ULL}},
    {"add: a NaN and an unnormal", Op::Add, {0x7FFF, 0xC000000000000001ULL}, {0x3FFF, 0x0000000000000001ULL}, {0xFFFF, 0xC000000000000000ULL}},
    {"round: 2.5 to even", Op::RoundToInt64, {0x4000, 0xA000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000002ULL}},
    {"round: 3.5 to even", Op::RoundToInt64, {0x4000, 0xE000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000004ULL}},
    {"round: -2.5 to even", Op::RoundToInt64, {0xC000, 0xA000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0xFFFFFFFFFFFFFFFEULL}},
    {"round: 0.5 to 0", Op::RoundToInt64, {0x3FFE, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000000ULL}},
    {"round: 2^63 - 0.5 ties up out of range", Op::RoundToInt64, {0x403D, 0xFFFFFFFFFFFFFFFFULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x8000000000000000ULL}},
    {"round: -2^63 is in range", Op::RoundToInt64, {0xC03E, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x8000000000000000ULL}},
    {"round: 2^63 is out of range", Op::RoundToInt64, {0x403E, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x8000000000000000ULL}},
    {"round: a NaN", Op::RoundToInt64, {0x7FFF, 0xC000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x8000000000000000ULL}},
    {"round: a subnormal", Op::RoundToInt64, {0x0000, 0x0000000000000005ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000000ULL}},
    {"compare: -0 and +0", Op::Compare, {0x8000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0x0000000000000029ULL}},
    {"compare: a NaN is unordered", Op::Compare, {0x7FFF, 0xC000000000000000ULL}, {0x3FFF, 0x8000000000000000ULL}, {0x0000, 0x0000000000000002ULL}},
    {"compare: an unnormal is unordered", Op::Compare, {0x3FFF, 0x4000000000000000ULL}, {0x3FFF, 0x4000000000000000ULL}, {0x0000, 0x0000000000000002ULL}},
    {"compare: a pseudo-denormal equals the smallest normal", Op::Compare, {0x0000, 0x8000000000000000ULL}, {0x0001, 0x8000000000000000ULL}, {0x0000, 0x0000000000000029ULL}},
    {"compare: -inf below the most negative", Op::Compare, {0xFFFF, 0x8000000000000000ULL}, {0xFFFE, 0xFFFFFFFFFFFFFFFFULL}, {0x0000, 0x000000000000000EULL}},
    {"compare: subnormals by significand", Op::Compare, {0x8000, 0x0000000000000003ULL}, {0x8000, 0x0000000000000002ULL}, {0x0000, 0x000000000000000EULL}},
    {"exponent: a subnormal's", Op::Exponent, {0x0000, 0x0000000000000100ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0xFFFFFFFFFFFFBFCBULL}},
    {"exponent: a pseudo-denormal's", Op::Exponent, {0x0000, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0x0000, 0xFFFFFFFFFFFFC002ULL}},
    {"negate: a NaN's sign only", Op::Negate, {0x7FFF, 0xC000000000000001ULL}, {0x0000, 0x0000000000000000ULL}, {0xFFFF, 0xC000000000000001ULL}},
    {"absolute: an unnormal's sign only", Op::Absolute, {0xBFFF, 0x0000000000001234ULL}, {0x0000, 0x0000000000000000ULL}, {0x3FFF, 0x0000000000001234ULL}},
    {"from int64: the most negative", Op::FromInt64, {0x0000, 0x8000000000000000ULL}, {0x0000, 0x0000000000000000ULL}, {0xC03E, 0x8000000000000000ULL}},
    {"from int64: -1", Op::FromInt64, {0x0000, 0xFFFFFFFFFFFFFFFFULL}, {0x0000, 0x0000000000000000ULL}, {0xBFFF, 0x8000000000000000ULL}},
    {"from uint64: all ones", Op::FromUint64, {0x0000, 0xFFFFFFFFFFFFFFFFULL}, {0x0000, 0x0000000000000000ULL}, {0x403E, 0xFFFFFFFFFFFFFFFFULL}},
};
// clang-format on

TEST(SoftFloat80, AimedCases)
{
    for (const AimedCase& c : kAimed) {
        const Answer soft = compare80::SoftAnswer(c.op, c.a, c.b);
        EXPECT_EQ(compare80::Show(soft), compare80::Show(c.expected)) << c.probe;
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_EQ(compare80::Show(compare80::HardAnswer(c.op, c.a, c.b)), compare80::Show(c.expected))
            << c.probe << " (the x87)";
#endif
    }
}

TEST(SoftFloat80, LongDoubleLiteralsRoundOnce)
{
    EXPECT_EQ(compare80::Show(SoftFloat80(0.1L).Bits()), compare80::Show(Float80Bits{0x3FFB, 0xCCCCCCCCCCCCCCCDULL}));
    EXPECT_EQ(compare80::Show(SoftFloat80(-2.5L).Bits()), compare80::Show(Float80Bits{0xC000, 0xA000000000000000ULL}));
    EXPECT_EQ(compare80::Show(SoftFloat80(1e-4940L).Bits()).substr(0, 8), "{0x0000,") << "a subnormal";
}

#if defined(__x86_64__) || defined(__i386__)
class SoftFloat80Sweep : public testing::TestWithParam<int> {};

// A few seconds in all; the long run (float80_sweep) does 10^9 and more.
TEST_P(SoftFloat80Sweep, AgreesWithTheX87)
{
    const Op op = static_cast<Op>(GetParam());
    uint64_t done = 0;
    const std::string d = compare80::Sweep(op, 0x5EED0000 + static_cast<uint64_t>(GetParam()), 1000000, done);
    EXPECT_EQ(d, "") << "after " << done << " agreeing operations";
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, SoftFloat80Sweep, testing::Range(0, compare80::kOpCount),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = compare80::kOpNames[info.param];
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });
#endif

}  // namespace
}  // namespace ambimint
