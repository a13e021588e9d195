// The module's memcpy. The C library's copies a length that is not a
// multiple of four, or between addresses that differ in their alignment,
// one byte after another; most copies here are of a record's few dozen
// bytes, at any address. WebAssembly loads and stores of 8 bytes need no
// alignment.
#include <cstddef>
#include <cstdint>

namespace {

using Unaligned64 = uint64_t __attribute__((aligned(1), may_alias));
using Unaligned32 = uint32_t __attribute__((aligned(1), may_alias));

}  // namespace

extern "C" {

// The loader's copy for long lengths (HEAPU8.copyWithin).
void* emscripten_memcpy_big(void* to, const void* from, size_t n);

__attribute__((no_builtin("memcpy"))) void* memcpy(void* __restrict to, const void* __restrict from, size_t n)
{
    if (n >= 512) return emscripten_memcpy_big(to, from, n);
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n >= 8) {
        // The last 8 bytes again, overlapping those before: the ranges are apart.
        const unsigned char* const last = s + n - 8;
        for (; s < last; s += 8, d += 8) *reinterpret_cast<Unaligned64*>(d) = *reinterpret_cast<const Unaligned64*>(s);
        unsigned char* const end = static_cast<unsigned char*>(to) + n;
        *reinterpret_cast<Unaligned64*>(end - 8) = *reinterpret_cast<const Unaligned64*>(last);
    } else if (n >= 4) {
        *reinterpret_cast<Unaligned32*>(d) = *reinterpret_cast<const Unaligned32*>(s);
        *reinterpret_cast<Unaligned32*>(d + n - 4) = *reinterpret_cast<const Unaligned32*>(s + n - 4);
    } else {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    }
    return to;
}

}  // extern "C"
