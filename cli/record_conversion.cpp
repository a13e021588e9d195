#include "record_conversion.h"

#include <array>
#include <optional>

#include "core/currency.h"
#include "core/digits.h"
#include "core/errors.h"
#include "core/fastroute.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {

namespace {

// The window's texts of one row (LUF already taken as BEF); false on an overflow.
bool ReferenceRow(Float80 euro, int row, char decimalSymbol, TargetTexts& out)
{
    const Float80 value = FromEuroTo(euro, row);
    if (IsOverflow(value)) return false;
    // Both texts from one digit generation, as the window makes them.
    const EighteenDigits digits = GenerateDigits(value);
    FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out.value);
    FormatRounded(digits, Rates()[static_cast<size_t>(row)].roundedDecimals, decimalSymbol, out.rounded);
    return true;
}

bool FastRow(Float80 euro, int row, char decimalSymbol, TargetTexts& out)
{
    const RateEntry& rate = Rates()[static_cast<size_t>(row)];
    FastTexts texts;
    if (!FastRowTexts(euro, rate.rate, rate.roundedDecimals, decimalSymbol, texts))
        return ReferenceRow(euro, row, decimalSymbol, out);
    out.value.assign(texts.value, texts.valueLength);
    out.rounded.assign(texts.rounded, texts.roundedLength);
    return true;
}

// The amount read, then each target's row (0..21) by RowTexts.
template <bool (*RowTexts)(Float80, int, char, TargetTexts&)>
bool ConvertRows(std::optional<Float80> value, int source, std::span<const int> targets, char decimalSymbol,
                 std::span<TargetTexts> out, std::string& error)
{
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
        if (const int earlier = written[static_cast<size_t>(row)]; earlier >= 0) {
            out[i] = out[static_cast<size_t>(earlier)];
            continue;
        }
        written[static_cast<size_t>(row)] = static_cast<int>(i);
        if (!RowTexts(euro, row, decimalSymbol, out[i])) {
            error = ReportText(EOverflow().what());
            return false;
        }
    }
    return true;
}

} // namespace

bool ReferenceConversion::Convert(std::string_view amount, int source, std::span<const int> targets,
                                  char decimalSymbol, std::span<TargetTexts> out, std::string& error)
{
    return ConvertRows<ReferenceRow>(TryParseAmount(amount, decimalSymbol), source, targets, decimalSymbol, out,
                                     error);
}

bool FastConversion::Convert(std::string_view amount, int source, std::span<const int> targets,
                             char decimalSymbol, std::span<TargetTexts> out, std::string& error)
{
    Float80 quick;
    const std::optional<Float80> value = FastParseAmount(amount, decimalSymbol, quick)
                                             ? std::optional<Float80>(quick)
                                             : TryParseAmount(amount, decimalSymbol);
    return ConvertRows<FastRow>(value, source, targets, decimalSymbol, out, error);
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
