// Any 10-byte pattern as a Float80: finite values give number texts that
// read back; the others must not crash either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "check.h"
#include "core/float80.h"
#include "core/format.h"
#include "core/parse.h"

using namespace ambimint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10) return 0;
    Float80Bits bits{};
    std::memcpy(&bits.significand, data, 8);
    std::memcpy(&bits.exponentWord, data + 8, 2);
    const Float80 value = MakeFloat80(bits);
    const char symbol = (size > 10 && (data[10] & 1)) ? ',' : '.';

    const std::string general = FormatGeneral(value, symbol);
    const std::string rounded0 = FormatRounded(value, 0, symbol);
    const std::string rounded2 = FormatRounded(value, 2, symbol);
    const std::string kilobytes = FormatPattern("#.###\" KB\"", value, symbol);
    if (IsOverflow(value)) return 0;  // INF, NAN or an encoding the x87 refuses

    // The integer bit clear with a nonzero exponent is no number to the x87.
    const bool integerBit = bits.significand >> 63;
    if (!integerBit && (bits.exponentWord & 0x7FFF) != 0) return 0;

    for (const std::string* t : {&general, &rounded0, &rounded2})
        FUZZ_CHECK(fuzz::IsNumberText(*t, symbol), "number characters only");
    if (rounded0.find('E') == std::string::npos)
        FUZZ_CHECK(fuzz::DecimalsOf(rounded0, symbol) == 0, "no decimals asked, none written");
    if (rounded2.find('E') == std::string::npos)
        FUZZ_CHECK(fuzz::DecimalsOf(rounded2, symbol) == 2, "two decimals asked, two written");
    // From 10^18 on every pattern falls back to the general text, unit and all.
    if (kilobytes.find('E') == std::string::npos) {
        FUZZ_CHECK(kilobytes.size() >= 3 && kilobytes.compare(kilobytes.size() - 3, 3, " KB") == 0,
                   "the unit follows the figure");
        FUZZ_CHECK(fuzz::DecimalsOf(kilobytes.substr(0, kilobytes.size() - 3), symbol) <= 3, "at most three decimals");
    } else {
        FUZZ_CHECK(kilobytes == general, "the fallback is the general text");
    }

    const auto again = TryParseAmount(general, symbol);
    FUZZ_CHECK(again.has_value(), "a general text is an amount");
    // 15 digits of a value near 2^-16382 can read back just below it, as 0.
    if (!HasZeroExponent(*again))
        FUZZ_CHECK(FormatGeneral(*again, symbol) == general, "general text survives a re-read");
    return 0;
}
