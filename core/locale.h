// The one process-wide decimal symbol, taken from the user's locale.
#pragma once

namespace ambimint {

// The symbol every number text is read and written with; "." until
// ReadLocaleSymbols or SetDecimalSymbol says otherwise.
char DecimalSymbol();
void SetDecimalSymbol(char symbol);

// The locale's decimal symbol if it is exactly one byte, else ".".
//   "," -> ','   "" -> '.'   "\xD9\xAB" (a two-byte symbol) -> '.'   nullptr -> '.'
char DecimalSymbolFromLocaleText(const char* radix);

// Sets DecimalSymbol from the user's locale: on Windows the regional
// setting (the user default locale's decimal symbol, one character of the
// ANSI code page); elsewhere the
// LC_NUMERIC category that LC_ALL, LC_NUMERIC and LANG select, as the C
// library resolves them, "." when the locale is not installed. Run at start
// and again on every locale change.
void ReadLocaleSymbols();

}  // namespace ambimint
