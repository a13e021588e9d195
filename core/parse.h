// Reading a typed amount: which texts are amounts and the Float80 each one
// is. Blanks are spaces only; the decimal symbol is the one passed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "float80.h"

namespace ambimint {

// The text taken apart, before any arithmetic.
struct ScannedAmount {
    bool negative = false;
    std::string_view integerDigits;
    std::string_view fractionDigits;
    int exponent = 0;  // signed; its digits stop once it reaches 500
};

// Syntax only.
//   "  -12.5e3 " -> {-, "12", "5", 3}    "." -> {+, "", "", 0}
//   "1e"  -> {+, "1", "", 0}            "1e5000" -> nullopt (a digit left over)
//   "1,5" with '.' -> nullopt           "\t1" -> nullopt (tab is no blank)
std::optional<ScannedAmount> ScanAmount(std::string_view text, char decimalSymbol);

// The value: all digits folded into M (M * 10 + digit, each step rounded),
// then scaled by 10^(exponent - fraction digits) with the three-factor rule.
// nullopt when a magnitude leaves the Float80 range; underflow is silent.
//   {+, "1", "", 4932} -> the scaled 1e4932    {+, "1", "", 4933} -> nullopt
//   {-, "0", "", 0} -> -0.0
std::optional<Float80> ValueOfAmount(const ScannedAmount& scanned);

// Both steps; no floating-point error flag (invalid, division by zero,
// overflow, underflow) is left pending.
std::optional<Float80> TryParseAmount(std::string_view text, char decimalSymbol);

// As TryParseAmount, but a text that is not an amount raises EConvertError.
Float80 ParseAmount(std::string_view text, char decimalSymbol);

// A count as an option or a column names it: decimal digits alone, from
// `low` to `high`; no sign, no blanks, no other base.
//   ("4", 1, 256) -> 4    ("0256", 1, 256) -> 256
//   ("+4"), (" 4"), ("4 "), ("257"), ("0"), (""), ("99999999999") -> nullopt
std::optional<int> ReadBoundedInt(std::string_view text, int low, int high);

}  // namespace ambimint
