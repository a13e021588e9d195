// Property checks for the fuzz targets: a failed one stops the run with
// the property named.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, __FILE__, __LINE__);                           \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

// Only digits, "-", "E" and the decimal symbol, at most one symbol.
inline bool IsNumberText(std::string_view text, char symbol)
{
    if (text.empty()) return false;
    int symbols = 0;
    for (const char c : text) {
        if (c == symbol) {
            ++symbols;
            continue;
        }
        if ((c < '0' || c > '9') && c != '-' && c != 'E') return false;
    }
    return symbols <= 1;
}

// Decimals written after the symbol, for a text without an exponent.
inline int DecimalsOf(std::string_view text, char symbol)
{
    const size_t at = text.find(symbol);
    return at == std::string_view::npos ? 0 : static_cast<int>(text.size() - at - 1);
}

}  // namespace fuzz
