#include "locale.h"

#include <atomic>
#include <clocale>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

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

#ifdef _WIN32
// The user's regional setting. Room for one character and its terminator, so
// a longer symbol fails the call; a symbol outside ASCII is no one-byte text.
void ReadLocaleSymbols()
{
    wchar_t text[2] = {};
    char symbol = '.';
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 2) == 2 && text[0] > 0 && text[0] < 0x80)
        symbol = static_cast<char>(text[0]);
    SetDecimalSymbol(symbol);
}
#else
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
#endif

} // namespace ambimint
