// Calculate through the core against the same 24 texts made the glibc way;
// the batch tool's lines on the fast route, the reference route and the
// glibc route; its throughput on a million typical lines and its thread
// scaling on four million; the exact route's lines and texts; the same
// amounts as a CSV ledger.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "ledger/ledger.h"
#include "core/calculate.h"
#include "core/currency.h"
#include "core/format.h"
#include "core/legal.h"
#include "core/parse.h"

namespace {

using namespace ambimint;

const std::vector<std::pair<std::string, int>> kTypical = {
    {"100", DEM},       {"1.5", Euro}, {"12345.678", FRF}, {"-5", FRF},   {"0.01", ITL},
    {"999999.99", ESP}, {"250", NLG},  {"42.42", IEP},     {"1000", LUF}, {"7", PTE},
};

void BM_Calculate(benchmark::State& state)
{
    LabelTexts out;
    size_t i = 0;
    for (auto _ : state) {
        const auto& [text, source] = kTypical[i++ % kTypical.size()];
        CalculateLabels(*TryParseAmount(text, '.'), source, '.', out);
        benchmark::DoNotOptimize(out.texts[23].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Calculate);

#if AMBIMINT_X87_FLOAT80  // the C library's long double is the x87 type only here
// The baseline: strtold and printf-family formatting of the same values.
void BM_CalculateGlibc(benchmark::State& state)
{
    std::array<std::string, kLabelCount> texts;
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        const auto& [text, source] = kTypical[i++ % kTypical.size()];
        const Float80 euro = ToEuro(std::strtold(text.c_str(), nullptr), source);
        for (int row = 0; row < kCurrencyCount; ++row) {
            const Float80 value = FromEuro(euro, row);
            std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
            texts[2 * row] = buffer;
            std::snprintf(buffer, sizeof buffer, Currencies()[row].roundedDecimals == 2 ? "%.2Lf" : "%.0Lf", value);
            texts[2 * row + 1] = buffer;
        }
        benchmark::DoNotOptimize(texts[23].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CalculateGlibc);
#endif

void BM_FormatGeneral(benchmark::State& state)
{
    std::string out;
    const Float80 values[] = {51.1291881196218L, 1.0L / 3, 1e-10L, 98999.9130803802L};
    size_t i = 0;
    for (auto _ : state) {
        FormatGeneral(DecimalDigits(values[i++ % 4], 15, kAnyDecimals), '.', out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatGeneral);

void BM_ParseAmount(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(TryParseAmount(kTypical[i++ % kTypical.size()].first, '.'));
}
BENCHMARK(BM_ParseAmount);

// Typical ledger lines: every currency in turn, amounts with two decimals
// from 0.00 to 9999.99.
std::string TypicalLines(int count)
{
    static const char* kCodes[] = {"Euro", "ATS", "BEF", "DEM", "ESP", "FIM", "FRF", "IEP", "ITL", "LUF", "NLG", "PTE"};
    std::string input;
    for (int i = 0; i < count; ++i) {
        input += kCodes[i % 12];
        input += '\t';
        input += std::to_string(static_cast<int64_t>(i) * 7919 % 1000000 / 100.0).substr(0, 8);
        input += '\n';
    }
    return input;
}

const std::string& MillionLines()
{
    static const std::string input = TypicalLines(1000000);
    return input;
}

// One line at a time through a converter, into one output buffer that is
// emptied every 4096 lines: the conversion alone, without reading or writing.
template <typename Convert>
void RunLines(benchmark::State& state, Convert&& convert)
{
    const std::string& input = MillionLines();
    std::string out;
    for (auto _ : state) {
        size_t start = 0, lines = 0;
        while (start < input.size()) {
            const size_t end = input.find('\n', start);
            convert(std::string_view(input).substr(start, end - start), out);
            start = end + 1;
            if (++lines % 4096 == 0) out.clear();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000000);
}

// The batch tool's line converter: fast route, reference route for the rest.
void BM_LinesFastRoute(benchmark::State& state)
{
    BatchConverter converter('.');
    RunLines(state, [&](std::string_view line, std::string& out) { converter.ConvertLine(line, out); });
}
BENCHMARK(BM_LinesFastRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference route alone: what the tool did before the fast route.
void BM_LinesReferenceRoute(benchmark::State& state)
{
    BatchConverter converter('.', std::nullopt, BatchConverter::Route::Reference);
    RunLines(state, [&](std::string_view line, std::string& out) { converter.ConvertLine(line, out); });
}
BENCHMARK(BM_LinesReferenceRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

#if AMBIMINT_X87_FLOAT80
// The glibc route on the same lines: strtold, the same two products, and
// the 24 texts by snprintf ("%.15Lg", "%.2Lf", "%.0Lf"), joined by tabs.
// Its texts differ in places (exponents, ties); the work is the same.
void BM_LinesGlibcRoute(benchmark::State& state)
{
    RunLines(state, [](std::string_view line, std::string& out) {
        const size_t tab = line.find('\t');
        const std::optional<int> source = FindCurrency(line.substr(0, tab));
        char amount[64];
        const std::string_view text = line.substr(tab + 1);
        std::memcpy(amount, text.data(), std::min(text.size(), sizeof amount - 1));
        amount[std::min(text.size(), sizeof amount - 1)] = 0;
        const Float80 euro = ToEuro(std::strtold(amount, nullptr), source.value_or(Euro));
        char buffer[64];
        for (int row = 0; row < kCurrencyCount; ++row) {
            const Float80 value = FromEuro(euro, row);
            out.append(buffer, static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "%.15Lg\t", value)));
            out.append(buffer,
                       static_cast<size_t>(std::snprintf(
                           buffer, sizeof buffer, Currencies()[row].roundedDecimals == 2 ? "%.2Lf" : "%.0Lf", value)));
            out += row + 1 < kCurrencyCount ? '\t' : '\n';
        }
    });
}
BENCHMARK(BM_LinesGlibcRoute)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// One million typical lines through RunBatch on one thread, from memory to
// /dev/null: the conversion with the reading, chunking and writing; the
// binary route, and the exact one (which must reach a quarter of its speed).
void RunMillionLines(benchmark::State& state, std::optional<LegalOptions> legal)
{
    std::string input = MillionLines();
    std::FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        std::FILE* in = fmemopen(input.data(), input.size(), "r");
        const BatchSummary summary = RunBatch(in, sink, '.', 1, legal);
        std::fclose(in);
        if (summary.failed != 0) state.SkipWithError("unexpected failed lines");
    }
    std::fclose(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000000);
}

void BM_BatchMillionLines(benchmark::State& state) { RunMillionLines(state, std::nullopt); }
BENCHMARK(BM_BatchMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LegalBatchMillionLines(benchmark::State& state) { RunMillionLines(state, LegalOptions{}); }
BENCHMARK(BM_LegalBatchMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TriangulatedBatchMillionLines(benchmark::State& state) { RunMillionLines(state, LegalOptions{3, false}); }
BENCHMARK(BM_TriangulatedBatchMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Four million lines on 1, 2, 4 and 8 threads; wall-clock time, since the
// work is spread over threads the benchmark does not see.
void BM_BatchThreads(benchmark::State& state)
{
    static std::string input = TypicalLines(4000000);
    std::FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        std::FILE* in = fmemopen(input.data(), input.size(), "r");
        const BatchSummary summary = RunBatch(in, sink, '.', static_cast<int>(state.range(0)));
        std::fclose(in);
        if (summary.failed != 0) state.SkipWithError("unexpected failed lines");
    }
    std::fclose(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4000000);
}
BENCHMARK(BM_BatchThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One typical amount into the 24 texts by the exact route: the __int128
// route (argument 1) and the bignum route alone (0), which answers for the
// amounts the fast one gives up on.
void BM_LegalLabels(benchmark::State& state)
{
    LegalConverter converter('.', {});
    converter.SetFastRouteEnabled(state.range(0) != 0);
    LabelTexts out;
    size_t i = 0;
    for (auto _ : state) {
        const auto& [text, source] = kTypical[i++ % kTypical.size()];
        converter.SetAmount(text, source);
        converter.Labels(out);
        benchmark::DoNotOptimize(out.texts[23].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LegalLabels)->Arg(1)->Arg(0);

// The same million amounts as a CSV ledger with a currency column, all twelve
// currencies added with both texts: the 24 texts of a batch line, plus the
// record kept byte for byte. Compare its items/s with BM_BatchMillionLines.
void BM_CsvMillionRecords(benchmark::State& state)
{
    std::string input = "currency,amount\n";
    static const char* kCodes[] = {"Euro", "ATS", "BEF", "DEM", "ESP", "FIM", "FRF", "IEP", "ITL", "LUF", "NLG", "PTE"};
    for (int i = 0; i < 1000000; ++i) {
        input += kCodes[i % 12];
        input += ',';
        input += std::to_string(static_cast<int64_t>(i) * 7919 % 1000000 / 100.0).substr(0, 8);
        input += '\n';
    }
    LedgerOptions options;
    options.amountColumn = "amount";
    options.currencyColumn = "currency";
    for (int i = 0; i < kCurrencyCount; ++i) options.targets.push_back(i);
    options.texts = LedgerTexts::Both;
    FastConversion conversion;
    std::FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        std::FILE* in = fmemopen(input.data(), input.size(), "r");
        const LedgerSummary summary = ConvertLedger(in, sink, options, conversion);
        std::fclose(in);
        if (summary.failed != 0) state.SkipWithError("unexpected failed records");
    }
    std::fclose(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000000);
}
BENCHMARK(BM_CsvMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {
void BM_GenerateDigits(benchmark::State& state)
{
    const Float80 values[] = {51.1291881196218L, 1.0L / 3, 1e-10L, 98999.9130803802L};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(GenerateDigits(values[i++ % 4]));
}
BENCHMARK(BM_GenerateDigits);
void BM_RoundDigits(benchmark::State& state)
{
    const EighteenDigits d = GenerateDigits(51.1291881196218L);
    for (auto _ : state) benchmark::DoNotOptimize(RoundDigits(d, 15, kAnyDecimals));
}
BENCHMARK(BM_RoundDigits);
}  // namespace

BENCHMARK_MAIN();
