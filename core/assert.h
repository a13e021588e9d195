// Checks of documented preconditions: on where AMBIMINT_CHECKED is defined
// (the sanitizer and Debug builds), and free elsewhere. A failed one names
// the condition and aborts, so that the fault shows where it is made.
#pragma once

#ifdef AMBIMINT_CHECKED
#include <cstdio>
#include <cstdlib>

namespace ambimint {
[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}
} // namespace ambimint

#define AMBIMINT_ASSERT(cond) ((cond) ? void(0) : ::ambimint::AssertionFailed(#cond, __FILE__, __LINE__))
#else
// Not evaluated, but its names stay used.
#define AMBIMINT_ASSERT(cond) ((void)sizeof(!(cond)))
#endif
