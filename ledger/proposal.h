// What a ledger's first lines suggest for its options, for a front end to
// propose: the encoding from its bytes, then, from its text, the delimiter,
// the header line, the decimal symbol and thousands separator of its
// amounts and the columns of the amounts and the currencies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/encoding.h"

namespace ambimint {

// Utf16 for a UTF-16 byte-order mark, Utf8 for valid UTF-8 (a sequence cut
// by the sample's end allowed), Windows1252 otherwise.
Encoding ProposeEncoding(std::string_view firstBytes);

struct LedgerProposal {
    std::string delimiter = ",";                   // UTF-8, one character
    int headerLine = 1;                            // from 1
    bool header = true;
    char decimalSymbol = '.';
    std::optional<std::string> thousandsSeparator; // UTF-8, one character
    std::optional<int> amountColumn;               // from 0
    std::optional<int> currencyColumn;             // from 0
    // The records from the header line on (the header first), each field
    // unescaped; at most `kProposalRecords` after the header.
    std::vector<std::vector<std::string>> records;
};
inline constexpr size_t kProposalRecords = 20;

// `text`: the ledger's first lines as UTF-8; a last line cut short is left
// out. A `delimiter` or `headerLine` (from 1) given is taken, not guessed.
LedgerProposal ProposeLedger(std::string_view text, std::string_view delimiter = {}, int headerLine = 0);

} // namespace ambimint
