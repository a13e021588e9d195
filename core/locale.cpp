#include "locale.h"

#include <atomic>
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

#ifdef _WIN32
// The regional setting's symbol as UTF-8, so the one-byte rule is the same
// as on other systems: a non-ASCII symbol gives the default.
char ReadSystemDecimalSymbol()
{
    wchar_t wide[16] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, wide, 16) == 0) return '.';
    char utf8[64] = {};
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr) == 0) return '.';
    return DecimalSymbolFromLocaleText(utf8);
}
#else
char ReadSystemDecimalSymbol()
{
    char symbol = '.';
    // A locale of its own, so the process locale stays "C" for the C library.
    if (locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        symbol = DecimalSymbolFromLocaleText(nl_langinfo_l(RADIXCHAR, user));
        freelocale(user);
    }
    return symbol;
}
#endif
} // namespace

char DecimalSymbol() { return gDecimalSymbol.load(std::memory_order_relaxed); }

void SetDecimalSymbol(char symbol) { gDecimalSymbol.store(symbol, std::memory_order_relaxed); }

char DecimalSymbolFromLocaleText(const char* radix)
{
    if (radix == nullptr || std::strlen(radix) != 1) return '.';
    return radix[0];
}

void ReadLocaleSymbols() { SetDecimalSymbol(ReadSystemDecimalSymbol()); }

} // namespace ambimint
