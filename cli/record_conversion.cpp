#include "record_conversion.h"

#include <array>
#include <optional>

#include "core/currency.h"
#include "core/digits.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {

bool ReferenceConversion::Convert(std::string_view amount, int source, std::span<const int> targets,
                                  char decimalSymbol, std::span<TargetTexts> out, std::string& error)
{
    const std::optional<Float80> value = TryParseAmount(amount, decimalSymbol);
    if (!value) {
        error = "Not a valid value.";
        return false;
    }
    const Float80 euro = ToEuroFrom(*value, source);
    if (IsOverflow(euro)) {
        error = ReportText(EOverflow().what());
        return false;
    }
    // A row already written gives its texts again: LUF repeats BEF, as in
    // the window, and a currency asked for twice is made once.
    std::array<int, kRateCount> written;
    written.fill(-1);
    for (size_t i = 0; i < targets.size(); ++i) {
        const int target = targets[i];
        const int row = target == LUF ? BEF : target;
        if (row >= 0 && row < kRateCount) {
            if (const int earlier = written[static_cast<size_t>(row)]; earlier >= 0) {
                out[i] = out[static_cast<size_t>(earlier)];
                continue;
            }
            written[static_cast<size_t>(row)] = static_cast<int>(i);
        }
        const Float80 value = FromEuroTo(euro, row);
        if (IsOverflow(value)) {
            error = ReportText(EOverflow().what());
            return false;
        }
        // Both texts from one digit generation, as the window makes them.
        const EighteenDigits digits = GenerateDigits(value);
        FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out[i].value);
        FormatRounded(digits, Rates()[static_cast<size_t>(row)].roundedDecimals, decimalSymbol,
                      out[i].rounded);
    }
    return true;
}

bool LegalConversion::Convert(std::string_view amount, int source, std::span<const int> targets,
                              char decimalSymbol, std::span<TargetTexts> out, std::string& error)
{
    if (!converter_ || symbol_ != decimalSymbol) {
        converter_ = std::make_unique<LegalConverter>(decimalSymbol, options_);
        symbol_ = decimalSymbol;
    }
    if (!converter_->SetAmount(amount, source)) {
        error = "Not a valid value.";
        return false;
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!converter_->Convert(targets[i], out[i].value, out[i].rounded)) {
            error = ReportText(EOverflow().what());
            return false;
        }
    }
    return true;
}

} // namespace ambimint
