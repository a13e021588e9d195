// The options of ambimint-convert --csv and how they hold together, shared
// by every front end of the ledger conversion, so that each takes the same
// options with the same messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger.h"
#include "options/options.h"

namespace ambimint {

struct CsvOptions : ConversionSettings, ThreadSettings {
    LedgerOptions ledger;
    std::string input = "-";
    std::optional<std::string> output;
    bool progress = false;
    bool amountGiven = false;
    bool propose = false;  // --propose: the options proposed for the file, nothing converted
};

// The options --csv takes, for the parser of the whole command line.
void AddCsvOptionShapes(std::vector<OptionShape>& shapes);

// Applies the options of `line` (those in `modeSwitches`, "--csv", were
// dealt with) over `options`, whose decimal symbol is the default. Empty
// when they hold together, else the problem to report.
std::string ParseCsvOptions(const CommandLine& line, const std::vector<std::string_view>& modeSwitches,
                            CsvOptions& options);

}  // namespace ambimint
