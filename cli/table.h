// The batch tool's table mode and rate listing, apart from its command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/legal.h"

namespace ambimint {

struct TableRow {
    std::string_view code;
    std::string value, rounded;
};

struct TableResult {
    bool invalid = false;   // the amount is not an amount
    bool overflow = false;  // the rows before the failing one are in `rows`
    std::vector<TableRow> rows;
};

// One amount in `source` (0..21) into `targets`, or into the window's
// twelve rows when `targets` is empty (binary: LUF repeats BEF; exact:
// computed). Binary unless `legal` is given.
//   ("100", DEM, {}, nullopt)      -> Euro 51.1291881196218 51.13, ... PTE 10250.481892598 10250
//   ("2000", BGN, {Euro}, {roundUp}) -> Euro 1022.58376239244 1022.59
TableResult ConvertTable(std::string_view amountText, int source, const std::vector<int>& targets,
                         std::optional<LegalOptions> legal, char decimalSymbol);

// Every currency, tab-separated under a header line: code, name, rate as
// the regulation states it, the date it took effect, the regulation,
// rounded decimals, and the Float80 rate and multiplier to euro as
// exponent word and significand in hexadecimal.
//   "GRD\tGreek drachma\t340.750\t2001-01-01\t(EC) No 1478/2000\t2\t4007 AA60000000000000\t3FF6 C05424D01B0BD52D"
std::string RatesListing(char decimalSymbol);

}  // namespace ambimint
