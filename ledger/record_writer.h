// One record's added fields written after its own bytes, and the record
// counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/csv.h"
#include "ledger/ledger.h"
#include "ledger/loose_amount.h"
#include "core/rate_names.h"
#include "ledger/working_texts.h"
#include "core/currency.h"
#include "core/rates.h"

namespace ambimint::ledger {

class LedgerWriter {
public:
    LedgerWriter(const LedgerOptions& options, const WorkingTexts& working, RecordConversion& conversion,
                 CsvOutput& output)
        : options_(options), working_(working), delimiter_(working.delimiter), conversion_(conversion), output_(output),
          texts_(options.targets.size()),
          numbers_(options.targets.size() * (options.texts == LedgerTexts::Both ? 2 : 1) + 1),
          numbersNeedQuotes_(delimiter_ == std::string_view(&options.decimalSymbol, 1) ||
                             options.decimalSymbol == '"' || options.decimalSymbol == '\r' ||
                             options.decimalSymbol == '\n'),
          loose_(working.encoding), groupsWithTheDelimiter_(GroupsWithTheDelimiter(working))
    {
        if (options.looseAmounts && working.thousandsSeparator == "'")
            typographicApostrophe_ = ToWorkingBytes("\u2019", working.encoding).value_or("");
    }

    // The names of the added columns, in order.
    std::vector<std::string> AddedNames(std::string_view amountName) const
    {
        std::vector<std::string> names;
        const std::string base(amountName);
        for (const int target : options_.targets) {
            const std::string name = base + "_" + std::string(Rates()[static_cast<size_t>(target)].code);
            if (options_.texts != LedgerTexts::Value) names.push_back(name);
            if (options_.texts != LedgerTexts::Rounded) names.push_back(name + "_value");
        }
        names.push_back(base + "_error");
        return names;
    }

    // Records are completed to this many fields before the added ones.
    void SetColumns(int columns, bool fromHeader)
    {
        columns_ = columns;
        columnsFromHeader_ = fromHeader;
    }
    int columns() const { return columns_; }
    // The reason the last record that failed did.
    const std::string& failure() const { return failure_; }
    // The last record converted has an amount such as "1.500" in a currency without decimals.
    bool lookedGrouped() const { return lookedGrouped_; }
    bool columnsFromHeader() const { return columnsFromHeader_; }

    void Header(std::string_view amountName)
    {
        for (const std::string& name : AddedNames(amountName)) output_.AppendField(name, delimiter_);
    }

    // kept[0] is the amount, kept[1] the currency (when a column names it),
    // kept[2] the field after the amount (when the delimiter groups).
    bool Record(const CsvRecord& record);

private:
    void EmptyTexts()
    {
        const size_t perTarget = options_.texts == LedgerTexts::Both ? 2 : 1;
        for (size_t i = 0; i < perTarget * options_.targets.size(); ++i) output_.Raw(delimiter_);
    }
    bool Blank()
    {
        EmptyTexts();
        output_.Raw(delimiter_);
        return true;
    }
    bool Fail(std::string_view message)
    {
        failure_.assign(message);
        EmptyTexts();
        output_.AppendField(message, delimiter_);
        return false;
    }

    const LedgerOptions& options_;
    const WorkingTexts& working_;
    std::string_view delimiter_;
    RecordConversion& conversion_;
    CsvOutput& output_;
    std::vector<TargetTexts> texts_;
    std::vector<PaddedText> numbers_;  // the record's added fields
    const bool numbersNeedQuotes_;
    std::string error_;
    std::string scratch_;
    std::string number_;
    RateNames names_;
    LooseAmounts loose_;
    const bool groupsWithTheDelimiter_;
    int columns_ = INT32_MAX;
    bool columnsFromHeader_ = true;
    std::string failure_;
    bool lookedGrouped_ = false;
    std::string typographicApostrophe_;  // U+2019 in the ledger's bytes, read as the "'" separator
};

// One record converted and counted; its line is `lineOffset` lines on.
void ConvertRecord(const CsvRecord& record, LedgerWriter& writer, CsvOutput& output, uint64_t lineOffset,
                   LedgerSummary& summary);

// Reading failed inside `record`: what was written of it is taken back, so
// that the output ends with the last whole record.
void StopAtFailure(const CsvRecord& record, uint64_t lineOffset, CsvOutput& output, LedgerSummary& summary);

}  // namespace ambimint::ledger
