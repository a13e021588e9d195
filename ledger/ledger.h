// A CSV ledger converted record by record: every byte of the input comes
// out as it was, and each record gains the texts of its amount in the target
// currencies and an error field, before its own line ending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger/encoding.h"
#include "ledger/record_conversion.h"

namespace ambimint {

enum class LedgerTexts { Rounded, Value, Both };

struct LedgerOptions {
    std::string amountColumn;                   // a header name or a 1-based number
    std::optional<std::string> currencyColumn;  // either this ...
    int fromCurrency = -1;                      // ... or one currency (0..21, core/rates.h) for every record
    std::vector<int> targets;                   // currencies 0..21, in output order
    LedgerTexts texts = LedgerTexts::Rounded;
    // The texts below are UTF-8, as on a command line; they are matched in
    // the ledger's own encoding.
    std::string delimiter = ",";  // one character
    char decimalSymbol = '.';
    std::optional<std::string> thousandsSeparator;  // one character
    std::optional<Encoding> encoding;               // nullopt: UTF-8, or UTF-16 by its byte-order mark
    bool header = true;
    int headerLine = 1;         // the header's line, from 1; the lines before pass through as they are
    bool looseAmounts = false;  // amounts as displayed: symbols, codes, (1), 1-, U+2212 (ledger/loose_amount.h)
    // The currency of a record whose currency cell is empty, or (loose
    // amounts without a currency column) whose amount names none; -1: such
    // a record fails.
    int defaultCurrency = -1;
    bool delimiterGiven = false;      // else a first line "sep=X" sets it
    size_t readChunkBytes = 1 << 20;  // how much is read at a time
    size_t pieceBytes = 1 << 18;      // about how much a thread converts at a time
    // Tests and fuzzing: the threads' pieces converted on the calling thread
    // instead, in the same order and as many at a time.
    bool workOnCallingThread = false;
};

struct LedgerSummary {
    uint64_t records = 0;  // data records, the header not counted
    uint64_t failed = 0;
    std::vector<std::pair<uint64_t, uint64_t>> firstFailures;  // (record, input line), at most kListedRecordFailures
    std::vector<std::string> firstFailureReasons;              // theirs, as the error column gives them
    // Converted records of a currency without decimals whose amount looks
    // like grouped thousands ("1.500" ITL) while no separator was given.
    uint64_t groupedLooking = 0;
    std::string
        columnProblem;  // a usage error (a column the header lacks, a name the encoding cannot hold): nothing written
    std::string inputProblem;  // the input cannot be a ledger (bad text, a header over the bounds)
    uint64_t stoppedAt = 0;    // the line of the record a read failure cut short: the output ends before it
    bool readFailed = false;   // inputProblem, or a read error of readErrno
    int readErrno = 0;
    bool outputFailed = false;
    int outputErrno = 0;
};
inline constexpr size_t kListedRecordFailures = 100;

// Called now and then with the bytes read and the records done so far.
using LedgerProgress = std::function<void(uint64_t bytes, uint64_t records)>;

// Streams `in` to `out`; memory does not grow with the input.
LedgerSummary ConvertLedger(std::FILE* in, std::FILE* out, const LedgerOptions& options, RecordConversion& conversion,
                            const LedgerProgress& progress = {});

// The same on `threads` threads, each with a conversion of its own made by
// `makeConversion` (called on those threads); the output is the same for
// every thread count.
using ConversionMaker = std::function<std::unique_ptr<RecordConversion>()>;
LedgerSummary ConvertLedger(std::FILE* in, std::FILE* out, const LedgerOptions& options,
                            const ConversionMaker& makeConversion, int threads, const LedgerProgress& progress = {});

// "2 of 40 records failed: 3 (line 4), 17 (line 19)" (empty when none failed).
std::string DescribeRecordFailures(const LedgerSummary& summary);

// The warning for summary.groupedLooking, naming the options that read
// those amounts as thousands (empty when there are none):
//   "2 records in a currency without decimals look like grouped thousands (such as 1.500);
//    --decimal-symbol , --thousands-separator . reads them so"
std::string GroupedThousandsWarning(const LedgerSummary& summary, char decimalSymbol);

// The amount with the thousands separators of correctly placed groups taken
// out: the integer digits in groups of three after a first group of one to
// three. nullopt when a separator stands elsewhere in the integer part; a
// separator after it is left for the amount reader to refuse.
//   ("1.234.567,89", '.') -> "1234567,89"    ("-12 345", ' ') -> "-12345"
//   ("1.23.4", '.') -> nullopt   ("1234.567", '.') -> nullopt   ("12", '.') -> "12"
//   ("1.234E+06", '.') -> nullopt: an exponent after a group would read it two ways
std::optional<std::string_view> RemoveThousandsSeparators(std::string_view amount, std::string_view separator,
                                                          std::string& scratch);
inline std::optional<std::string_view> RemoveThousandsSeparators(std::string_view amount, char separator,
                                                                 std::string& scratch)
{
    return RemoveThousandsSeparators(amount, std::string_view(&separator, 1), scratch);
}

}  // namespace ambimint
