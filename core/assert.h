// AMBIMINT_ASSERT(cond): a documented precondition, checked where
// AMBIMINT_CHECKED is defined (the sanitizer, fuzz and debug builds; see
// the top CMakeLists.txt) and compiled out elsewhere, where it costs
// nothing and its condition is not evaluated. A broken one prints the file,
// the line and the condition to stderr and aborts.
#pragma once

namespace ambimint {

[[noreturn]] void AssertionFailed(const char* file, int line, const char* condition) noexcept;

}  // namespace ambimint

#if defined(AMBIMINT_CHECKED)
#define AMBIMINT_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::ambimint::AssertionFailed(__FILE__, __LINE__, #cond))
#else
#define AMBIMINT_ASSERT(cond) static_cast<void>(sizeof((cond) ? 1 : 0))
#endif
