// The number texts the user reads and copies: general (15 significant
// digits), pattern-driven (the rounded columns, the About box) and percent.
// Every text uses the one decimal symbol passed in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "digits.h"
#include "float80.h"

namespace ambimint {

// 15 significant digits, rounded half away from zero on the 18-digit
// intermediate; plain notation from 1e-4 up to below 1e15, else d.dddE[-]x.
//   1/3 -> "0.333333333333333"   1e15 -> "1E15"   0.00001 -> "1E-5"
//   -0.0 -> "0"                   1.5e-10 with ',' -> "1,5E-10"
std::string FormatGeneral(Float80 value, char decimalSymbol);
void FormatGeneral(const DigitRecord& digits, char decimalSymbol, std::string& out);

// A compiled format pattern: the elements "0", "#", ".", and quoted text.
struct Pattern {
    enum class Kind { Placeholder, Point, Literal };
    struct Element {
        Kind kind;
        std::string literal;  // Literal only
    };
    std::vector<Element> elements;
    int placeholders = 0;        // P
    int integerPlaces = 0;       // I
    int decimals = 0;            // F
    int mandatoryInteger = 0;    // MI
    int mandatoryDecimals = 0;   // MF
    size_t literalLength = 0;    // characters of all literals
    bool fixedDecimals = false;  // "0." followed by zeros only
    bool empty = true;
};

//   "0.00"       -> P 3, I 1, F 2, MI 1, MF 2
//   "0."         -> P 1, I 1, F 0, MI 1, MF 0
//   #.###" KB"   -> P 4, I 1, F 3, MI 0, MF 0
Pattern CompilePattern(std::string_view text);

//   ("0.00", 2.675)  -> "2.68"      ("0.", -0.4)  -> "0"
//   ("0.00", 1e18)   -> "1E18" (10^18 and above fall back to the general text)
//   (#.###" KB", 512/1024) -> ".5 KB"    (same, 0) -> " KB"
std::string FormatPattern(std::string_view pattern, Float80 value, char decimalSymbol);
void FormatPattern(const Pattern& pattern, Float80 value, char decimalSymbol, std::string& out);
// The same, from digits already generated for `value`.
void FormatPattern(const Pattern& pattern, const EighteenDigits& digits, char decimalSymbol, std::string& out);

// Pattern "0." followed by `decimals` zeros ("0." for 0 or less).
//   (1.005, 2) -> "1.01"   (2.5, 0) -> "3"   (-0.004, 2) -> "0.00"
std::string FormatRounded(Float80 value, int decimals, char decimalSymbol);
// The same, from digits already generated for the value.
void FormatRounded(const EighteenDigits& digits, int decimals, char decimalSymbol, std::string& out);

// "%d %%": 37 -> "37 %", -5 -> "-5 %"
std::string FormatPercent(int n);

}  // namespace ambimint
