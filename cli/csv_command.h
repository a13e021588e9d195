// ambimint-convert --csv: the command line of the ledger conversion, from
// its options to its exit status.
#pragma once

#include <string_view>
#include <vector>

namespace ambimint {

inline constexpr int kCsvExitConverted = 0;
inline constexpr int kCsvExitSomeFailed = 1;
inline constexpr int kCsvExitUsage = 2;
inline constexpr int kCsvExitOutputFailed = 3;
inline constexpr int kCsvExitInputFailed = 4;

// `args` are the arguments after the program name, "--csv" left out;
// `decimalSymbol` is the locale's, which --decimal-symbol overrides.
int RunCsvCommand(const std::vector<std::string_view>& args, char decimalSymbol);

} // namespace ambimint
