// The Calculate command without a window: one amount into the twenty-four
// label texts, in the order the window writes them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "float80.h"

namespace ambimint {

// Label i is the Value label of row i / 2 for even i, its Rounded label for
// odd i; rows follow CurrencyIndex, so write order is index order:
// valEuro, rndEuro, valATS, ... valPTE, rndPTE.
inline constexpr int kLabelCount = 24;
std::string_view LabelName(int label);

struct LabelTexts {
    std::array<std::string, kLabelCount> texts;
    int written = 0;        // texts[0 .. written) are valid, in write order
    bool overflow = false;  // a product overflowed right after texts[written - 1]
};

// Converts `amount`, given in `source` (outside 0..11: euro), into every row.
// On an overflow it stops at the failing product: the texts made before it
// stay in `out`, and the caller raises EOverflow after writing them. The LUF
// row is never computed; it repeats the BEF row's texts.
//   (1, Euro)   -> "1", "1.00", "13.7603", "13.76", ... "200.482", "200"
//   (1e4931, Euro) -> written 2, overflow (the ATS product)
// `out` may be reused between calls to keep its strings' storage.
void CalculateLabels(Float80 amount, int source, char decimalSymbol, LabelTexts& out);

}  // namespace ambimint
