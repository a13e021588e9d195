// Checks of documented preconditions: on where faults are hunted (the
// sanitizer, fuzz and Debug builds define AMBIMINT_CHECKED), free in the
// others, whose NDEBUG leaves plain assert off. A failed check names the
// condition and aborts, so a sanitizer or a death test sees it at once.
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

#define AMBIMINT_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::ambimint::AssertionFailed(#condition, __FILE__, __LINE__))
#else
// Unevaluated: no cost, and a name used only here is still used.
#define AMBIMINT_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
