// ambimint-convert --csv: the command line of the ledger conversion, from
// its options to its exit status.
#pragma once

#include <string_view>
#include <vector>

#include "options/csv_options.h"

namespace ambimint {

inline constexpr int kCsvExitConverted = 0;
inline constexpr int kCsvExitSomeFailed = 1;
inline constexpr int kCsvExitUsage = 2;
inline constexpr int kCsvExitOutputFailed = 3;
inline constexpr int kCsvExitInputFailed = 4;

// `line` is the whole command line; the options in `modeSwitches` ("--csv")
// were dealt with. `decimalSymbol` is the locale's, which --decimal-symbol
// overrides.
int RunCsvCommand(const CommandLine& line, const std::vector<std::string_view>& modeSwitches, char decimalSymbol);

}  // namespace ambimint
