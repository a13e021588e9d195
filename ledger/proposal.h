// What a ledger suggests for its options, for a front end to propose: the
// encoding from all its bytes, then, from its first lines, the delimiter,
// the header line, the decimal symbol and thousands separator of its
// amounts, whether they are displayed ones, the columns of the amounts and
// the currencies, or else the one currency the amounts' symbols name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/encoding.h"

namespace ambimint {

// How much of a ledger's start the ledger proposal looks at.
inline constexpr size_t kProposalSampleBytes = 64 << 10;

// A file's encoding judged on every byte, fed in pieces of any size; the
// memory does not grow with the file. A UTF-16 byte-order mark gives Utf16,
// zero bytes at one parity of the start Utf16LE or Utf16BE, valid UTF-8
// Utf8; otherwise a single-byte encoding that holds every byte, judged by
// the bytes that are not part of a UTF-8 sequence: Latin1 for a byte
// windows-1252 leaves undefined, Latin9 for 0xA4 ("€" there) with none of
// 0x80..0x9F, Windows1252 else.
class EncodingJudge {
public:
    void Feed(std::string_view bytes);
    // `sample`: the bytes fed are a file's start, whose last character may
    // be cut; else they are the whole file.
    Encoding Result(bool sample = false) const;
    // Where the file stops being UTF-8: the offset (from 0) and line (from
    // 1) of the first byte of the first sequence that is not UTF-8.
    struct Position {
        uint64_t offset = 0;
        uint64_t line = 1;
    };
    std::optional<Position> firstInvalid(bool sample = false) const;

private:
    void Take(unsigned char byte);

    static constexpr size_t kStartBytes = 4096;  // where zero bytes tell UTF-16 without its mark
    std::array<uint64_t, 256> strays_{};         // the bytes outside UTF-8 sequences, by value
    uint64_t offset_ = 0, lines_ = 1;
    bool afterCr_ = false;
    unsigned char start_[2] = {};
    uint64_t evenZeros_ = 0, oddZeros_ = 0;
    // The UTF-8 sequence under way: where it starts, its bytes so far, the
    // bytes still wanted and the range of the next one.
    Position sequence_;
    unsigned char pending_[4] = {};
    size_t pendingLength_ = 0;
    int wanted_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
    std::optional<Position> invalid_;
};

// The same for a file's start alone, the last character allowed cut.
Encoding ProposeEncoding(std::string_view firstBytes);

// A file's start in `encoding` as UTF-8, for ProposeLedger: a byte-order
// mark dropped, a character cut by the end left out, U+FFFD for what
// stands for nothing.
std::string SampleText(std::string_view firstBytes, Encoding encoding);

struct LedgerProposal {
    std::string delimiter = ",";  // UTF-8, one character
    int headerLine = 1;           // from 1
    bool header = true;
    char decimalSymbol = '.';
    std::optional<std::string> thousandsSeparator;  // UTF-8, one character; may be the delimiter
    bool looseAmounts = false;                      // amounts as displayed: "DM 1.234,56", "(99,90)", "12,00-"
    std::optional<int> amountColumn;                // from 0
    std::optional<int> currencyColumn;              // from 0
    // Without a currency column: the currencies the amounts' symbols name
    // (0..21, core/rates.h), in the order met; one of them is the
    // proposal's source currency, none or several leave it to the user.
    std::vector<int> symbolCurrencies;
    // The records from the header line on (the header first), each field
    // unescaped; at most `kProposalRecords` after the header; and the input
    // line each starts on.
    std::vector<std::vector<std::string>> records;
    std::vector<uint64_t> recordLines;
};
inline constexpr size_t kProposalRecords = 20;

// `text`: the ledger's first lines as UTF-8; a last line cut short is left
// out. A `delimiter` or `headerLine` (from 1) given is taken, not guessed.
LedgerProposal ProposeLedger(std::string_view text, std::string_view delimiter = {}, int headerLine = 0);

}  // namespace ambimint
