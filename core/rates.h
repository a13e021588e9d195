// All twenty-two currencies of the converter: the euro, the eleven it
// replaced first and the ten it replaced later, with the rate as the
// regulation states it. The window's table (currency.h) stays the twelve
// rows it shows; indices 0..11 here are its CurrencyIndex values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "calculate.h"
#include "float80.h"

namespace ambimint {

enum LaterCurrency : int { GRD = 12, SIT, CYP, MTL, SKK, EEK, LVL, LTL, HRK, BGN };
inline constexpr int kRateCount = 22;

struct RateEntry {
    std::string_view code;        // "Euro" (also found as "EUR"), "ATS", ... "BGN"
    std::string_view name;        // "Greek drachma"
    std::string_view rateText;    // units per euro, six significant figures: "340.750"
    std::string_view effective;   // the date the rate took effect: "2001-01-01"
    std::string_view regulation;  // the Council Regulation that fixed it
    int roundedDecimals;          // 2, or 0 for BEF, ESP, ITL, LUF and PTE
    Float80 rate;                 // the multiplier from euro
    Float80 toEuro;               // the multiplier to euro
    // The rate exactly: rateDigits / 10^rateScale ("340.750" -> 340750, 3).
    uint32_t rateDigits;
    int rateScale;
};

// Entries 1..11 carry the window's constants bit for bit (ESP's factor
// included, LUF with BEF's); the later ten carry the Float80 nearest to the
// rate and the one nearest to its exact reciprocal.
const std::array<RateEntry, kRateCount>& Rates();

// Any of the 22 by code, case-insensitive; "EUR" is Euro.
//   "bgn" -> BGN   "Euro" -> 0   "EUR" -> 0   "XEU" -> nullopt
std::optional<int> FindRate(std::string_view code);

// "Euro, ATS, BEF, ... PTE, GRD, ... HRK or BGN": for error messages.
std::string_view RateCodeList();

// The binary route for any of the 22 sources: the amount times the
// source's multiplier to euro, rounded once, then the twenty-four texts of
// the window's twelve rows (CalculateLabels). An overflow into euro leaves
// written 0 and overflow set.
//   (2000, BGN) -> "1022.58376239244", "1022.58", ... (the DEM row: 2000, 2000.00)
void CalculateLabelsFrom(Float80 amount, int source, char decimalSymbol, LabelTexts& out);

// One target of the binary route: euro times the target's multiplier.
Float80 FromEuroTo(Float80 euro, int target);
Float80 ToEuroFrom(Float80 amount, int source);

}  // namespace ambimint
