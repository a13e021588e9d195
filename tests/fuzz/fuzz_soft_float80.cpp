// The software 80-bit type against the x87, bit for bit: each input is one
// operation (its first byte) on two raw 10-byte operands, any encoding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "tests/core/float80_compare.h"

using namespace ambimint;
using namespace ambimint::compare80;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 21) return 0;
    const Op op = static_cast<Op>(data[0] % kOpCount);
    Float80Bits a{}, b{};
    std::memcpy(&a.significand, data + 1, 8);
    std::memcpy(&a.exponentWord, data + 9, 2);
    std::memcpy(&b.significand, data + 11, 8);
    std::memcpy(&b.exponentWord, data + 19, 2);
    const std::string d = Disagreement(op, a, b);
    if (!d.empty()) std::fprintf(stderr, "%s\n", d.c_str());
    FUZZ_CHECK(d.empty(), "the software type gives the x87's bits");
    return 0;
}
