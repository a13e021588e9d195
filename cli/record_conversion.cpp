#include "record_conversion.h"

#include <optional>

#include "core/currency.h"
#include "core/digits.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/parse.h"

namespace ambimint {

bool ReferenceConversion::Convert(std::string_view amount, int source, std::span<const int> targets,
                                  char decimalSymbol, std::span<TargetTexts> out, std::string& error)
{
    const std::optional<Float80> value = TryParseAmount(amount, decimalSymbol);
    if (!value) {
        error = "Not a valid value.";
        return false;
    }
    const Float80 euro = ToEuro(*value, source);
    if (IsOverflow(euro)) {
        error = ReportText(EOverflow().what());
        return false;
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        const int target = targets[i];
        const Float80 row = FromEuro(euro, target);
        if (IsOverflow(row)) {
            error = ReportText(EOverflow().what());
            return false;
        }
        // Both texts from one digit generation, as the window makes them.
        const EighteenDigits digits = GenerateDigits(row);
        FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out[i].value);
        FormatRounded(digits, Currencies()[static_cast<size_t>(target)].roundedDecimals, decimalSymbol,
                      out[i].rounded);
    }
    return true;
}

} // namespace ambimint
