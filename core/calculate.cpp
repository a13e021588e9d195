#include "calculate.h"

#include "currency.h"
#include "digits.h"
#include "format.h"

namespace ambimint {
namespace {

constexpr std::array<std::string_view, kLabelCount> kLabelNames = {
    "valEuro", "rndEuro", "valATS", "rndATS", "valBEF", "rndBEF", "valDEM", "rndDEM",
    "valESP",  "rndESP",  "valFIM", "rndFIM", "valFRF", "rndFRF", "valIEP", "rndIEP",
    "valITL",  "rndITL",  "valLUF", "rndLUF", "valNLG", "rndNLG", "valPTE", "rndPTE",
};

// Both texts of a row come from one row value and one digit generation.
bool WriteRow(Float80 euro, int row, char decimalSymbol, LabelTexts& out)
{
    const Float80 value = FromEuro(euro, row);
    if (IsOverflow(value)) {
        out.overflow = true;
        return false;
    }
    const EighteenDigits digits = GenerateDigits(value);
    FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out.texts[2 * static_cast<size_t>(row)]);
    FormatRounded(digits, Currencies()[static_cast<size_t>(row)].roundedDecimals, decimalSymbol,
                  out.texts[2 * row + 1]);
    out.written = 2 * row + 2;
    return true;
}

}  // namespace

std::string_view LabelName(int label) { return kLabelNames.at(static_cast<size_t>(label)); }

void CalculateLabels(Float80 amount, int source, char decimalSymbol, LabelTexts& out)
{
    out.written = 0;
    out.overflow = false;
    const Float80 euro = ToEuro(amount, source);
    if (IsOverflow(euro)) {
        out.overflow = true;
        return;
    }
    for (int row = Euro; row <= ITL; ++row)
        if (!WriteRow(euro, row, decimalSymbol, out)) return;
    out.texts[2 * size_t{LUF}] = out.texts[2 * size_t{BEF}];
    out.texts[2 * size_t{LUF} + 1] = out.texts[2 * size_t{BEF} + 1];
    out.written = 2 * LUF + 2;
    for (int row = NLG; row <= PTE; ++row)
        if (!WriteRow(euro, row, decimalSymbol, out)) return;
}

}  // namespace ambimint
