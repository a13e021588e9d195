// The header read and the columns the options name found in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger/csv.h"
#include "ledger/ledger.h"
#include "ledger/working_texts.h"

namespace ambimint::ledger {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline std::string_view TrimSpaces(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A 1-based column number as a 0-based index; nullopt for anything else.
std::optional<int> ColumnNumber(std::string_view text);

struct Columns {
    int amount = -1, currency = -1;
};

// The columns --amount and --currency name in `header`; nullopt, with the
// usage error in `problem`, when one is missing or named twice.
std::optional<Columns> FindColumns(const LedgerOptions& options, const WorkingTexts& working, const CsvRecord& header,
                                   std::string& problem);

// The usage error when `header` has a column the conversion would add
// (empty when it has none).
std::string AddedColumnClash(const CsvRecord& header, const std::vector<std::string>& addedNames);

// The same without a header: columns by number only.
std::optional<Columns> NumberedColumns(const LedgerOptions& options, std::string& problem);

// Why the columns cannot be found in an input that ends before its header
// (empty when they are numbers).
std::string NoHeaderProblem(const LedgerOptions& options);

// Holds a header and the lines before it until the columns are known,
// up to a bound.
class HeldSink : public RawSink {
public:
    void Raw(std::string_view bytes) override
    {
        if (text.size() + bytes.size() > limit) {
            over = true;
            return;
        }
        text.append(bytes);
    }
    std::string text;
    size_t limit = kMaxRecordBytes;
    bool over = false;
};

}  // namespace ambimint::ledger
