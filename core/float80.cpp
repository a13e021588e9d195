#include "float80.h"

#include <cfenv>

namespace ambimint {

void EstablishFloatEnvironment()
{
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
#if AMBIMINT_X87_FLOAT80
    // Precision control 11 (64-bit significand), round to nearest, all six
    // exceptions masked.
    const uint16_t controlWord = 0x037F;
    asm volatile("fninit\n\tfldcw %0" : : "m"(controlWord));
#endif
}

}  // namespace ambimint
