#include "softfloat80.h"

#include <cstring>

namespace ambimint {

SoftFloat80::SoftFloat80(long double value)
{
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
    // The x87 type itself: its bits as they are.
    Float80Bits bits{};
    std::memcpy(&bits.significand, reinterpret_cast<const unsigned char*>(&value), 8);
    std::memcpy(&bits.exponentWord, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
    *this = FromBits(bits);
#else
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        *this = FromBits({static_cast<uint16_t>(negative ? 0xFFFF : 0x7FFF), 0xC000000000000000ULL});
    } else if (std::isinf(value)) {
        *this = Infinity(negative);
    } else if (value == 0) {
        *this = Zero(negative);
    } else {
        // |value| = m * 2^e with m in [1/2, 1), whose LDBL_MANT_DIG bits
        // make an exact integer; moved to the top of 128 bits.
        int e = 0;
        const long double m = std::frexp(std::fabs(value), &e);
        const auto whole = static_cast<unsigned __int128>(std::ldexp(m, LDBL_MANT_DIG)) << (128 - LDBL_MANT_DIG);
        *this = RoundAndPack(negative, e - 1, static_cast<uint64_t>(whole >> 64),
                             soft80::LostOfWord(static_cast<uint64_t>(whole)));
    }
#endif
}

}  // namespace ambimint
