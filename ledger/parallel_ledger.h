// The records after the header converted on several threads, the output
// the same as on one.
#pragma once

#include <cstdint>
#include <string>

#include "ledger/csv.h"
#include "ledger/encoding.h"
#include "ledger/ledger.h"
#include "ledger/record_writer.h"
#include "ledger/working_texts.h"

namespace ambimint::ledger {

struct RecordLayout {
    int amountColumn = -1, currencyColumn = -1;
    int columns = 0;
    bool columnsFromHeader = true;
};

struct ParallelEnd {
    uint64_t line = 0;    // the line the input ended on
    std::string problem;  // the bad text it stopped at (empty when none)
};

// The rest of `input` after `pending` (the bytes its reader had read ahead)
// on `threads` threads with conversions `make` makes; `writer` converts the
// records that a cut runs through, on this thread. `lineOffset` lines and
// `bytesDone` bytes came before. `checkText`: the input's bytes are handed
// on unchecked, and each piece's worker checks its text.
ParallelEnd ConvertInParallel(ByteSource& input, bool checkText, std::string pending, const LedgerOptions& options,
                              const WorkingTexts& working, const ConversionMaker& make, int threads,
                              RecordLayout layout, uint64_t lineOffset, uint64_t bytesDone, LedgerWriter& writer,
                              CsvOutput& output, LedgerSummary& summary, const LedgerProgress& progress);

}  // namespace ambimint::ledger
