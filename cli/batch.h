// The batch tool's work, apart from its command line: lines of
// CURRENCY<TAB>AMOUNT in, one line of 24 tab-separated texts (or an ERROR
// line) out for each, so that output line N always answers input line N.
// CURRENCY is any of the 22 codes of core/rates.h; with legal options the
// texts come from the exact route (LUF computed, not copied).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calculate.h"
#include "core/legal.h"

namespace ambimint {

// Lines longer than this are refused, not held: memory stays bounded by it.
inline constexpr size_t kMaxLineBytes = 1 << 20;

class BatchConverter {
public:
    explicit BatchConverter(char decimalSymbol, std::optional<LegalOptions> legal = std::nullopt);

    // Appends the answer to one line (its "\n" already removed; a trailing
    // "\r" is dropped here) and its own "\n". False for an ERROR line.
    //   "DEM\t100"  -> "51.1291881196218\t51.13\t...\t10250\n"
    //   "Euro\t1,5" with '.' -> "ERROR\tNot a valid value.\n"
    //   "IEP\t9.4e4931"      -> "ERROR\tFloating point overflow.\n"
    bool ConvertLine(std::string_view line, std::string& out);
    // The answer to a line over kMaxLineBytes.
    void RefuseLongLine(std::string& out);

private:
    char decimalSymbol_;
    LabelTexts texts_;
    std::unique_ptr<LegalConverter> legal_;
};

struct BatchSummary {
    uint64_t lines = 0;
    uint64_t failed = 0;
    std::vector<uint64_t> firstFailures;  // at most kListedFailures line numbers
    bool outputFailed = false;
};
inline constexpr size_t kListedFailures = 100;

// Streams `in` to `out` in chunks; memory does not grow with the input.
BatchSummary RunBatch(std::FILE* in, std::FILE* out, char decimalSymbol,
                      std::optional<LegalOptions> legal = std::nullopt);

// "3 of 2000 lines failed: 4, 17, 99" (empty when none failed).
std::string DescribeFailures(const BatchSummary& summary);

} // namespace ambimint
