#include "record_conversion.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/currency.h"
#include "core/digits.h"
#include "core/errors.h"
#include "core/fastroute.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {

namespace {

// The window's texts of one row (LUF already taken as BEF); false on an overflow.
bool ReferenceRow(Float80 euro, int row, char decimalSymbol, StoredTexts& out)
{
    const Float80 value = FromEuroTo(euro, row);
    if (IsOverflow(value)) return false;
    // Both texts from one digit generation, as the window makes them.
    const EighteenDigits digits = GenerateDigits(value);
    FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out.value);
    FormatRounded(digits, Rates()[static_cast<size_t>(row)].roundedDecimals, decimalSymbol, out.rounded);
    return true;
}

TargetTexts Shown(const StoredTexts& texts) { return {texts.value, texts.rounded}; }
TargetTexts Shown(const FastTexts& texts) { return {texts.Value(), texts.Rounded()}; }

// The amount in euro; false with the error when there is none.
bool EuroAmount(std::optional<Float80> value, int source, Float80& euro, std::string& error)
{
    if (!value) {
        error = kInvalidValueText;
        return false;
    }
    euro = ToEuroFrom(*value, source);
    if (IsOverflow(euro)) {
        error = ReportText(EOverflow().what());
        return false;
    }
    return true;
}

}  // namespace

bool ReferenceConversion::Convert(std::string_view amount, int source, std::span<const int> targets, char decimalSymbol,
                                  std::span<TargetTexts> out, std::string& error)
{
    Float80 euro;
    if (!EuroAmount(TryParseAmount(amount, decimalSymbol), source, euro, error)) return false;
    if (stored_.size() < targets.size()) stored_.resize(targets.size());
    // A row already written gives its texts again: LUF repeats BEF, as in
    // the window, and a currency asked for twice is made once.
    std::array<int, kRateCount> written;
    written.fill(-1);
    for (size_t i = 0; i < targets.size(); ++i) {
        const int row = targets[i] == LUF ? BEF : targets[i];
        if (const int earlier = written[static_cast<size_t>(row)]; earlier >= 0) {
            out[i] = out[static_cast<size_t>(earlier)];
            continue;
        }
        written[static_cast<size_t>(row)] = static_cast<int>(i);
        if (!ReferenceRow(euro, row, decimalSymbol, stored_[i])) {
            error = ReportText(EOverflow().what());
            return false;
        }
        out[i] = Shown(stored_[i]);
    }
    return true;
}

void FastConversion::PlanRows(std::span<const int> targets)
{
    targets_.assign(targets.begin(), targets.end());
    rows_.clear();
    rates_.clear();
    decimals_.clear();
    rowOfTarget_.clear();
    std::array<int, kRateCount> placed;
    placed.fill(-1);
    for (const int target : targets) {
        const int row = target == LUF ? BEF : target;
        int& place = placed[static_cast<size_t>(row)];
        if (place < 0) {
            place = static_cast<int>(rows_.size());
            rows_.push_back(row);
            rates_.push_back(Rates()[static_cast<size_t>(row)].rate);
            decimals_.push_back(Rates()[static_cast<size_t>(row)].roundedDecimals);
        }
        rowOfTarget_.push_back(static_cast<size_t>(place));
    }
    fast_.resize(rows_.size());
    stored_.resize(rows_.size());
    shown_.resize(rows_.size());
}

bool FastConversion::Convert(std::string_view amount, int source, std::span<const int> targets, char decimalSymbol,
                             std::span<TargetTexts> out, std::string& error)
{
    Float80 quick, euro;
    const std::optional<Float80> value = FastParseAmount(amount, decimalSymbol, quick)
                                             ? std::optional<Float80>(quick)
                                             : TryParseAmount(amount, decimalSymbol);
    if (!EuroAmount(value, source, euro, error)) return false;
    if (!std::equal(targets.begin(), targets.end(), targets_.begin(), targets_.end())) PlanRows(targets);
    if (FastRowsTexts(euro, rates_, decimals_, decimalSymbol, fast_)) {
        for (size_t i = 0; i < targets.size(); ++i) out[i] = Shown(fast_[rowOfTarget_[i]]);
        return true;
    }
    // Row by row: the fast route where it can, the reference elsewhere.
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (FastRowTexts(euro, rates_[r], decimals_[r], decimalSymbol, fast_[r])) {
            shown_[r] = Shown(fast_[r]);
        } else if (ReferenceRow(euro, rows_[r], decimalSymbol, stored_[r])) {
            shown_[r] = Shown(stored_[r]);
        } else {
            error = ReportText(EOverflow().what());
            return false;
        }
    }
    for (size_t i = 0; i < targets.size(); ++i) out[i] = shown_[rowOfTarget_[i]];
    return true;
}

bool LegalConversion::Convert(std::string_view amount, int source, std::span<const int> targets, char decimalSymbol,
                              std::span<TargetTexts> out, std::string& error)
{
    if (!converter_ || symbol_ != decimalSymbol) {
        converter_ = std::make_unique<LegalConverter>(decimalSymbol, options_);
        symbol_ = decimalSymbol;
    }
    if (!converter_->SetAmount(amount, source)) {
        error = kInvalidValueText;
        return false;
    }
    if (stored_.size() < targets.size()) stored_.resize(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!converter_->Convert(targets[i], stored_[i].value, stored_[i].rounded)) {
            error = ReportText(EOverflow().what());
            return false;
        }
        out[i] = Shown(stored_[i]);
    }
    return true;
}

}  // namespace ambimint
