// The page's ledger conversion: the options of ambimint-convert --csv, by
// name, read by the tool's own rules, the input pulled from the page piece by piece and
// the output handed back as it is made, so that neither has to fit in the
// module's memory. Runs in a worker, where the page may read a file
// synchronously.
#include <emscripten/emscripten.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/float80.h"
#include "core/rates.h"
#include "ledger/ledger.h"
#include "ledger/proposal.h"
#include "ledger/record_conversion.h"
#include "options/csv_options.h"
#include "options/options.h"
#include "json.h"

namespace {

using namespace ambimint;

// Up to `size` bytes of the input after those read so far; 0 at its end
// (ledger_library.js).
extern "C" size_t ambimint_read_ledger_input(char* buffer, size_t size);

// The bytes as a view of the module's memory, valid for the call only: a
// file takes them without a copy.
EM_JS(void, DeliverLedgerOutput, (const char* bytes, size_t length),
      { Module["onLedgerOutput"](HEAPU8.subarray(bytes, bytes + length)); });

EM_JS(void, ReportProgress, (double bytes, double records), { Module["onLedgerProgress"](bytes, records); });

struct Started {
    Started() { EstablishFloatEnvironment(); }
} started;

std::string answer;  // the last conversion's, valid until the next call

constexpr size_t kPieceBytes = 4 << 20;

// `packed`: each option's long name, a NUL, then '=' and its value or '!'
// for a flag, and a NUL.
std::string ParseArguments(std::string_view packed, CsvOptions& options)
{
    std::vector<NamedOption> named;
    for (size_t start = 0; start < packed.size();) {
        const size_t nameEnd = packed.find('\0', start);
        if (nameEnd == std::string_view::npos || nameEnd + 1 >= packed.size()) return "the options are cut short";
        const size_t valueEnd = packed.find('\0', nameEnd + 1);
        if (valueEnd == std::string_view::npos) return "the options are cut short";
        NamedOption option{std::string(packed.substr(start, nameEnd - start)), std::nullopt};
        if (packed[nameEnd + 1] == '=') option.value = std::string(packed.substr(nameEnd + 2, valueEnd - nameEnd - 2));
        named.push_back(std::move(option));
        start = valueEnd + 1;
    }
    std::vector<OptionShape> shapes = {{"--csv", nullptr}};
    AddCsvOptionShapes(shapes);
    std::string problem;
    const std::optional<CommandLine> line = ReadNamedOptions(named, shapes, problem);
    if (!line) return problem;
    if (std::string problem = ParseCsvOptions(*line, {"--csv"}, options); !problem.empty()) return problem;
    // The page has no file to write and shows its own progress.
    if (options.output) return "--output does not apply here; the output is returned";
    if (options.progress) return "--progress does not apply here; the page reports progress";
    if (options.propose) return "--propose does not apply here; the page shows its proposals";
    return {};
}

}  // namespace

extern "C" {

// The encoding of a whole ledger, fed a piece at a time, by its --encoding
// name once `last` is set (its last piece may be empty); "" before.
EMSCRIPTEN_KEEPALIVE const char* ambimint_judge_encoding(const char* bytes, size_t length, int last)
{
    static EncodingJudge judge;
    judge.Feed(std::string_view(bytes, length));
    answer = last ? std::string(EncodingName(judge.Result())) : std::string();
    if (last) judge = EncodingJudge();
    return answer.c_str();
}

// A ledger's bytes in a single-byte encoding (by its --encoding name) as
// UTF-8, by the tables the conversion uses; other encodings as they are.
EMSCRIPTEN_KEEPALIVE const char* ambimint_ledger_text(const char* bytes, size_t length, const char* encoding)
{
    answer = ToUtf8(std::string_view(bytes, length), EncodingNamed(encoding).value_or(Encoding::Utf8));
    return answer.c_str();
}

// What a ledger's first lines (as UTF-8) suggest, as JSON: the --csv
// options' values, the columns from 0, the currency the amounts' symbols
// name (or null), and the first records.
// A delimiter or header line given (not empty, above 0) is kept.
EMSCRIPTEN_KEEPALIVE const char* ambimint_propose_ledger(const char* text, size_t length, const char* delimiter,
                                                         int headerLine)
{
    const LedgerProposal p = ProposeLedger(std::string_view(text, length), delimiter, headerLine);
    auto optionalText = [](const std::optional<std::string>& t) { return t ? JsonString(*t) : std::string("null"); };
    auto optionalNumber = [](const std::optional<int>& n) { return n ? std::to_string(*n) : std::string("null"); };
    answer = "{\"delimiter\":" + JsonString(p.delimiter) + ",\"headerLine\":" + std::to_string(p.headerLine) +
             ",\"header\":" + (p.header ? "true" : "false") +
             ",\"decimalSymbol\":" + JsonString(std::string(1, p.decimalSymbol)) +
             ",\"thousandsSeparator\":" + optionalText(p.thousandsSeparator) +
             ",\"amountColumn\":" + optionalNumber(p.amountColumn) +
             ",\"currencyColumn\":" + optionalNumber(p.currencyColumn) +
             ",\"looseAmounts\":" + (p.looseAmounts ? "true" : "false") + ",\"fromCurrency\":" +
             (p.symbolCurrencies.size() == 1
                  ? JsonString(std::string(Rates()[static_cast<size_t>(p.symbolCurrencies[0])].code))
                  : std::string("null")) +
             ",\"records\":[";
    for (size_t r = 0; r < p.records.size(); ++r) {
        answer += r > 0 ? ",[" : "[";
        for (size_t f = 0; f < p.records[r].size(); ++f) answer += (f > 0 ? "," : "") + JsonString(p.records[r][f]);
        answer += ']';
    }
    answer += "]}";
    return answer.c_str();
}

// Converts the input that Module.readLedgerInput hands out with `arguments`
// (the options of --csv, packed as ParseArguments reads them). The answer is
// "usage\tPROBLEM" where the tool would stop with status 2, "input\tPROBLEM"
// where it would stop with 4, or "done\tRECORDS\tFAILED\tGROUPED" (GROUPED: the
// records that look like grouped thousands, summary.groupedLooking) and a
// line "\nRECORD\tLINE\tREASON" for each of the first failures.
EMSCRIPTEN_KEEPALIVE const char* ambimint_convert_ledger(const char* arguments, size_t argumentsLength)
{
    CsvOptions options;
    if (const std::string problem = ParseArguments(std::string_view(arguments, argumentsLength), options);
        !problem.empty()) {
        answer = "usage\t" + problem;
        return answer.c_str();
    }
    cookie_io_functions_t fromPage{};
    fromPage.read = [](void*, char* buffer, size_t size) -> ssize_t {
        return static_cast<ssize_t>(ambimint_read_ledger_input(buffer, size));
    };
    cookie_io_functions_t toPage{};
    toPage.write = [](void*, const char* bytes, size_t length) -> ssize_t {
        DeliverLedgerOutput(bytes, length);
        return static_cast<ssize_t>(length);
    };
    std::FILE* in = fopencookie(nullptr, "r", fromPage);
    std::FILE* out = fopencookie(nullptr, "w", toPage);
    // Large pieces each way: every call out of the module costs the worker
    // a turn (a promise where it reads while suspended, a write to the file).
    static std::vector<char> inBuffer(kPieceBytes), outBuffer(kPieceBytes);
    if (in == nullptr || out == nullptr || std::setvbuf(in, inBuffer.data(), _IOFBF, inBuffer.size()) != 0 ||
        std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size()) != 0) {
        if (in) std::fclose(in);
        if (out) std::fclose(out);
        answer = "input\tout of memory";
        return answer.c_str();
    }
    std::unique_ptr<RecordConversion> conversion;
    if (options.legal)
        conversion = std::make_unique<LegalConversion>(*options.legal);
    else
        conversion = std::make_unique<FastConversion>();
    const LedgerSummary summary = ConvertLedger(
        in, out, options.ledger, *conversion, [](uint64_t bytes, uint64_t records) {
            ReportProgress(static_cast<double>(bytes), static_cast<double>(records));
        });
    std::fclose(in);
    std::fclose(out);
    if (!summary.columnProblem.empty())
        answer = "usage\t" + summary.columnProblem;
    else if (!summary.inputProblem.empty())
        answer = "input\t" + summary.inputProblem;
    else {
        answer = "done\t" + std::to_string(summary.records) + '\t' + std::to_string(summary.failed) + '\t' +
                 std::to_string(summary.groupedLooking);
        for (size_t i = 0; i < summary.firstFailures.size(); ++i)
            answer += '\n' + std::to_string(summary.firstFailures[i].first) + '\t' +
                      std::to_string(summary.firstFailures[i].second) + '\t' + summary.firstFailureReasons[i];
    }
    return answer.c_str();
}

// The conversion's entry in the module's function table: the worker wraps
// that function, not the loader's, where the module may suspend.
EMSCRIPTEN_KEEPALIVE uintptr_t ambimint_ledger_conversion()
{
    return reinterpret_cast<uintptr_t>(&ambimint_convert_ledger);
}

}  // extern "C"
