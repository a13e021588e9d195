// The fixed euro conversion rates and the two conversion steps.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "float80.h"

namespace ambimint {

enum CurrencyIndex : int {
    Euro = 0,
    ATS,
    BEF,
    DEM,
    ESP,
    FIM,
    FRF,
    IEP,
    ITL,
    LUF,
    NLG,
    PTE,
};
inline constexpr int kCurrencyCount = 12;

struct Currency {
    std::string_view code;  // the item of the source-currency list
    Float80 rate;           // units per euro; 1 for Euro, BEF's for LUF
    Float80 inverseFactor;  // 1 / rate rounded, the one used to reach euro
    int roundedDecimals;    // 2, or 0 (LUF shows whatever BEF shows)
};

// Built bit for bit from the exponent words and significands, never from
// decimal literals: the ESP factor, for one, is not the Float80 nearest to
// 1/166.386.
extern const std::array<Currency, kCurrencyCount> kCurrencyTable;
inline const std::array<Currency, kCurrencyCount>& Currencies() { return kCurrencyTable; }

// amount * inverse factor of `source`, rounded once; unchanged for Euro and
// any index outside 1..11. An infinite result means the product overflowed.
//   (166.386, ESP) -> the Float80 nearest to 1 (exactly 1.0000000000000000000x)
Float80 ToEuro(Float80 amount, int source);

// euro * rate of `target`, rounded once; unchanged for Euro.
Float80 FromEuro(Float80 euro, int target);

// ASCII letters alike in either case; nothing else is folded.
//   ("dem", "DEM") -> true   ("Währung", "WÄHRUNG") -> false   ("DEM", "DM") -> false
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// A list item by name, case-insensitive; "EUR" is Euro.
//   "dem" -> DEM   "EUR" -> Euro   "XYZ" -> nullopt
std::optional<int> FindCurrency(std::string_view name);

}  // namespace ambimint
