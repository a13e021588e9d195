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
// The regional setting's symbol as one character of the process's ANSI code
// page, as GetLocaleInfoA with room for one gives it: "·" is one byte in code
// page 1252 and is used; a longer symbol gives the default. A program whose
// manifest makes UTF-8 its code page (the batch tool) so reads only ASCII
// symbols. Where GetLocaleInfoA would put "?" for a character the code page
// lacks, the default is used too: "?" is not the user's symbol.
char ReadSystemDecimalSymbol()
{
    wchar_t wide[2] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, wide, 2) != 2) return '.';
    char ansi[8] = {};
    BOOL substituted = FALSE;
    const UINT codePage = GetACP();
    // UTF-8 takes no substitution flag: there a non-ASCII symbol is longer than one byte.
    const int length = codePage == CP_UTF8
                           ? WideCharToMultiByte(CP_UTF8, 0, wide, 1, ansi, sizeof ansi - 1, nullptr, nullptr)
                           : WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, 1, ansi, sizeof ansi - 1,
                                                 nullptr, &substituted);
    if (length != 1 || substituted) return '.';
    return DecimalSymbolFromLocaleText(ansi);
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
}  // namespace

char DecimalSymbol() { return gDecimalSymbol.load(std::memory_order_relaxed); }

void SetDecimalSymbol(char symbol) { gDecimalSymbol.store(symbol, std::memory_order_relaxed); }

char DecimalSymbolFromLocaleText(const char* radix)
{
    if (radix == nullptr || std::strlen(radix) != 1) return '.';
    return radix[0];
}

void ReadLocaleSymbols() { SetDecimalSymbol(ReadSystemDecimalSymbol()); }

}  // namespace ambimint
