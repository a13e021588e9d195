/*
 * Reports the broken condition and its place on stderr, then aborts without returning.
 */
#include "assert.h"

#include <cstdio>
#include <cstdlib>

namespace ambimint {

void AssertionFailed(const char* file, int line, const char* condition) noexcept
{
    std::fprintf(stderr, "%s:%d: precondition failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace ambimint
