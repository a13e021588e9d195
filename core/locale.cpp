#include "locale.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace ambimint {
namespace {
std::atomic<char> gDecimalSymbol{'.'};
}

char DecimalSymbol() { return gDecimalSymbol.load(std::memory_order_relaxed); }

void SetDecimalSymbol(char symbol) { gDecimalSymbol.store(symbol, std::memory_order_relaxed); }

char DecimalSymbolFromLocaleText(const char* radix)
{
    if (radix == nullptr || std::strlen(radix) != 1) return '.';
    return radix[0];
}

void ReadLocaleSymbols()
{
    char symbol = '.';
    // A locale of its own, so the process locale stays "C" for the C library.
    if (locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        symbol = DecimalSymbolFromLocaleText(nl_langinfo_l(RADIXCHAR, user));
        freelocale(user);
    }
    SetDecimalSymbol(symbol);
}

} // namespace ambimint
