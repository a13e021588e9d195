// a / b and a % b for a 128-bit a whose quotient by the 64-bit b fits in 64
// bits (a < b * 2^64): on x86-64 one divq, where the library's general
// 128-bit division takes a call and its own case analysis.
#pragma once

#include <cstdint>

#include "core/assert.h"

namespace ambimint {

inline void DivideWide(unsigned __int128 a, uint64_t b, uint64_t& q, uint64_t& r)
{
    AMBIMINT_ASSERT(static_cast<uint64_t>(a >> 64) < b);  // else divq faults
#if defined(__x86_64__)
    asm("divq %4"
        : "=a"(q), "=d"(r)
        : "a"(static_cast<uint64_t>(a)), "d"(static_cast<uint64_t>(a >> 64)), "rm"(b)
        : "cc");
#else
    q = static_cast<uint64_t>(a / b);
    r = static_cast<uint64_t>(a % b);
#endif
}

}  // namespace ambimint
