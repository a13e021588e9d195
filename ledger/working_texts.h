// A ledger's options as the bytes it is worked on in, and what follows from
// them for reading its records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/encoding.h"
#include "ledger/ledger.h"

namespace ambimint::ledger {

// The options' texts in the ledger's own bytes.
struct WorkingTexts {
    std::string delimiter;
    std::optional<std::string> thousandsSeparator;
    std::string amountColumn;
    std::optional<std::string> currencyColumn;
    Encoding encoding = Encoding::Utf8;
};

// The options' texts in `encoding`; nullopt, with the usage error in
// `problem`, when one cannot be written there.
std::optional<WorkingTexts> TranslateOptions(const LedgerOptions& options, Encoding encoding,
                                             std::string_view encodingName, std::string& problem);

// A thousands separator that is the delimiter groups only inside quotes: an
// unquoted 1,234.50 in a comma file is two fields, "1" and "234.50". The
// column after the amount is kept too, to tell such a cut from a small amount.
bool GroupsWithTheDelimiter(const WorkingTexts& working);

// A currency column right after the amount needs no such check: the cut
// part would stand there, not a currency.
std::vector<int> KeptColumns(int amountColumn, int currencyColumn, const WorkingTexts& working);

// The delimiter Excel's first line "sep=X" names, in the ledger's bytes
// (one byte, or one UTF-8 character where the ledger is read as UTF-8);
// nullopt when the line is no such line.
std::optional<std::string> SepLineDelimiter(std::string_view line, bool utf8);

}  // namespace ambimint::ledger
