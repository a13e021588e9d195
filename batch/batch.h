// The batch tool's work, apart from its command line: lines of
// CURRENCY<TAB>AMOUNT in, one line of 24 tab-separated texts (or an ERROR
// line) out for each, so that output line N always answers input line N.
// CURRENCY is any of the 22 codes of core/rates.h; with legal options the
// texts come from the exact route (LUF computed, not copied).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/calculate.h"
#include "core/fastroute.h"
#include "core/legal.h"
#include "core/rate_names.h"

namespace ambimint {

// Lines longer than this (a trailing "\r" not counted) are refused, not
// held: memory stays bounded by it.
inline constexpr size_t kMaxLineBytes = 1 << 20;

class BatchConverter {
public:
    // Fast: the batch fast route, with the reference route for whatever it
    // declines. Reference: the reference route alone (what the fast one
    // must equal byte for byte). With legal options the exact route
    // answers instead.
    enum class Route { Fast, Reference };
    explicit BatchConverter(char decimalSymbol, std::optional<LegalOptions> legal = std::nullopt,
                            Route route = Route::Fast);

    // Appends the answer to one line (its "\n" already removed; a trailing
    // "\r" is dropped here) and its own "\n". False for an ERROR line.
    //   "DEM\t100"  -> "51.1291881196218\t51.13\t...\t10250\n"
    //   "Euro\t1,5" with '.' -> "ERROR\tNot a valid value.\n"
    //   "IEP\t9.4e4931"      -> "ERROR\tFloating point overflow.\n"
    bool ConvertLine(std::string_view line, std::string& out);
    // The answer to a line over kMaxLineBytes.
    void RefuseLongLine(std::string& out);
    // ConvertLine's answer where the fast route gives it alone, written at
    // `out`: its length, or 0 when ConvertLine must answer (with legal
    // options, the reference route, an ERROR line, an amount or a value the
    // fast route declines). No string grows, nothing is copied.
    size_t ConvertLineInPlace(std::string_view line, std::span<char, kFastLineBound> out);
    bool Legal() const { return legal_ != nullptr; }

private:
    size_t FastAnswer(Float80 amount, int source, std::span<char, kFastLineBound> out) const;

    char decimalSymbol_;
    Route route_;
    LabelTexts texts_;
    std::unique_ptr<LegalConverter> legal_;
    RateNames names_;
};

struct BatchSummary {
    uint64_t lines = 0;
    uint64_t failed = 0;
    std::vector<uint64_t> firstFailures;  // at most kListedFailures line numbers
    bool outputFailed = false;
    int outputError = 0;       // errno of the failed write
    bool inputFailed = false;  // reading stopped at an error: the lines before it were answered
    int inputError = 0;        // errno of the failed read
};
inline constexpr size_t kListedFailures = 100;

// The cores this process may run on (at least 1).
int AvailableCores();

// Streams `in` to `out` in chunks of whole lines, converted by `threads`
// workers (1: on the calling thread) and written in input order; the
// output is the same for every thread count. A fixed number of chunks is
// in flight, so memory does not grow with the input. A UTF-8 byte-order
// mark at the very start is skipped. A line cut short by a read error is
// not answered.
BatchSummary RunBatch(std::FILE* in, std::FILE* out, char decimalSymbol, int threads = 1,
                      std::optional<LegalOptions> legal = std::nullopt);

// RunBatch's answers to an input held whole in memory, on the calling
// thread, read where it lies and written into `buffer` (at least
// kFastLineBound bytes): each time it is nearly full, and at the end,
// `take` is given the whole answers in it and how many input bytes they
// answer, and the buffer is then written again from its start.
BatchSummary ConvertBatchBytes(std::string_view input, char decimalSymbol, std::span<char> buffer,
                               const std::function<void(std::string_view answers, size_t inputDone)>& take);

// "3 of 2000 lines failed: 4, 17, 99" (empty when none failed).
std::string DescribeFailures(const BatchSummary& summary);

}  // namespace ambimint
