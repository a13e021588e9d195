#include "table.h"

#include <cstdio>

#include "core/calculate.h"
#include "core/currency.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {
namespace {

std::string Hex(Float80 value)
{
    const Float80Bits bits = BitsOf(value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04X %016llX", bits.exponentWord,
                  static_cast<unsigned long long>(bits.significand));
    return buffer;
}

TableResult Binary(Float80 amount, int source, const std::vector<int>& targets, char symbol)
{
    TableResult result;
    if (targets.empty()) {
        LabelTexts labels;
        CalculateLabelsFrom(amount, source, symbol, labels);
        for (int i = 0; i + 1 < labels.written; i += 2)
            result.rows.push_back({Rates()[static_cast<size_t>(i / 2)].code, labels.texts[static_cast<size_t>(i)],
                                   labels.texts[static_cast<size_t>(i) + 1]});
        result.overflow = labels.overflow;
        return result;
    }
    const Float80 euro = ToEuroFrom(amount, source);
    if (IsOverflow(euro)) {
        result.overflow = true;
        return result;
    }
    for (const int target : targets) {
        const Float80 value = FromEuroTo(euro, target);
        if (IsOverflow(value)) {
            result.overflow = true;
            return result;
        }
        const EighteenDigits digits = GenerateDigits(value);
        TableRow row{Rates()[static_cast<size_t>(target)].code, {}, {}};
        FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), symbol, row.value);
        FormatRounded(digits, Rates()[static_cast<size_t>(target)].roundedDecimals, symbol, row.rounded);
        result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace

TableResult ConvertTable(std::string_view amountText, int source, const std::vector<int>& targets,
                         std::optional<LegalOptions> legal, char decimalSymbol)
{
    TableResult result;
    if (!legal) {
        const std::optional<Float80> amount = TryParseAmount(amountText, decimalSymbol);
        if (!amount) {
            result.invalid = true;
            return result;
        }
        return Binary(*amount, source, targets, decimalSymbol);
    }
    LegalConverter converter(decimalSymbol, *legal);
    if (!converter.SetAmount(amountText, source)) {
        result.invalid = true;
        return result;
    }
    std::vector<int> rows = targets;
    if (rows.empty())
        for (int i = Euro; i <= PTE; ++i) rows.push_back(i);
    for (const int target : rows) {
        TableRow row{Rates()[static_cast<size_t>(target)].code, {}, {}};
        if (!converter.Convert(target, row.value, row.rounded)) {
            result.overflow = true;
            return result;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::string RatesListing(char decimalSymbol)
{
    std::string out = "Code\tName\tRate\tFrom\tRegulation\tDecimals\tFloat80 rate\tFloat80 to euro\n";
    for (const RateEntry& e : Rates()) {
        std::string rate(e.rateText);
        for (char& c : rate)
            if (c == '.') c = decimalSymbol;
        out += std::string(e.code) + '\t' + std::string(e.name) + '\t' + rate + '\t' + std::string(e.effective) + '\t' +
               std::string(e.regulation) + '\t' + std::to_string(e.roundedDecimals) + '\t' + Hex(e.rate) + '\t' +
               Hex(e.toEuro) + '\n';
    }
    return out;
}

}  // namespace ambimint
