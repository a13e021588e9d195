// Any bytes as a CSV ledger under any set of options: every input byte
// comes out, in order; threads (1 to 8, on pieces of 1 to 64 bytes) write
// the bytes and counts one conversion writes; and the heap held while they
// work stays within a bound set by the options and the sizes, never by the
// square of a size. The first four bytes pick the options:
//   0: encoding (3 bits), delimiter (3 bits), header, loose amounts
//   1: threads (3 bits), header line (2 bits), texts (2 bits), decimal symbol
//   2: piece bytes (6 bits), read size (2 bits)
//   3: thousands separator (2 bits), amount column (2 bits), currency column (2 bits)
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "check.h"
#include "core/currency.h"
#include "core/rates.h"
#include "ledger/ledger.h"

namespace {

using namespace ambimint;

// Heap bytes held while `counting`, and their peak.
std::atomic<bool> counting{false};
std::atomic<int64_t> held{0}, peak{0};

void OnMalloc(const volatile void*, size_t size)
{
    if (!counting.load(std::memory_order_relaxed)) return;
    const int64_t now = held.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {}
}

void OnFree(const volatile void* p)
{
    if (!counting.load(std::memory_order_relaxed) || p == nullptr) return;
    held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}

// A FILE that appends to a string whose room was made before counting.
std::FILE* StringFile(std::string& target)
{
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* bytes, size_t n) -> ssize_t {
        static_cast<std::string*>(cookie)->append(bytes, n);
        return static_cast<ssize_t>(n);
    };
    std::FILE* file = fopencookie(&target, "w", io);
    std::setvbuf(file, nullptr, _IONBF, 0);  // no buffer of the FILE's own to count
    return file;
}

struct Run {
    std::string output;
    LedgerSummary summary;
};

Run Convert(const std::string& input, const LedgerOptions& options, int threads, size_t room = 0)
{
    Run run;
    run.output.reserve(room);
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    std::FILE* out = StringFile(run.output);
    if (threads == 0) {
        ReferenceConversion conversion;
        run.summary = ConvertLedger(in, out, options, conversion);
    } else {
        run.summary = ConvertLedger(
            in, out, options, [] { return std::make_unique<ReferenceConversion>(); }, threads);
    }
    std::fclose(in);
    std::fclose(out);
    return run;
}

// `part` appears in `whole` byte by byte, in order.
bool InOrder(const std::string& part, const std::string& whole)
{
    size_t at = 0;
    for (const char c : whole)
        if (at < part.size() && part[at] == c) ++at;
    return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
    const std::string input(reinterpret_cast<const char*>(data + 4), size - 4);

    const std::optional<Encoding> encodings[] = {Encoding::Utf8,    Encoding::Windows1252, Encoding::Latin1,
                                                 Encoding::Latin9,  Encoding::Utf16,       Encoding::Utf16LE,
                                                 Encoding::Utf16BE, std::nullopt};
    const char* delimiters[] = {",", ";", "\t", "|", " ", ":", "\u00A0", "\u00A7"};
    LedgerOptions options;
    options.encoding = encodings[a & 7];
    options.delimiter = delimiters[(a >> 3) & 7];
    options.header = (a & 64) != 0;
    options.looseAmounts = (a & 128) != 0;
    const int threads = 1 + (b & 7);
    options.headerLine = 1 + ((b >> 3) & 3);
    const LedgerTexts texts[] = {LedgerTexts::Rounded, LedgerTexts::Value, LedgerTexts::Both, LedgerTexts::Both};
    options.texts = texts[(b >> 5) & 3];
    options.decimalSymbol = (b & 128) ? ',' : '.';
    options.pieceBytes = 1 + (c & 63);
    const size_t readSizes[] = {1, 3, 64, 4096};
    options.readChunkBytes = readSizes[c >> 6];
    const char* separators[] = {nullptr, "'", " ", "\u202F"};
    if (separators[d & 3] != nullptr && separators[d & 3] != options.delimiter)
        options.thousandsSeparator = separators[d & 3];
    const char* amounts[] = {"1", "2", "amount", "Betrag"};
    options.amountColumn = amounts[(d >> 2) & 3];
    const char* currencies[] = {nullptr, "3", "cur", "Amount"};
    if (currencies[(d >> 4) & 3] != nullptr)
        options.currencyColumn = currencies[(d >> 4) & 3];
    else
        options.fromCurrency = (d & 64) ? FRF : DEM;
    options.targets = (d & 128) ? std::vector<int>{Euro} : std::vector<int>{Euro, LUF, BGN};
    options.workOnCallingThread = true;  // no thread started for each input

    const Run one = Convert(input, options, 0);
    const LedgerSummary& s = one.summary;
    if (!s.columnProblem.empty()) {
        FUZZ_CHECK(one.output.empty(), "nothing written for a usage error");
    } else if (!s.readFailed) {
        FUZZ_CHECK(!s.outputFailed, "memory in, memory out");
        FUZZ_CHECK(InOrder(input, one.output), "every input byte comes out, in order");
        FUZZ_CHECK(s.failed <= s.records, "failures are records");
    }

    counting = true;
    held = 0;
    peak = 0;
    const Run many = Convert(input, options, threads, one.output.size());
    counting = false;
    const LedgerSummary& m = many.summary;
    FUZZ_CHECK(many.output == one.output, "threads write the bytes one conversion writes");
    FUZZ_CHECK(m.records == s.records && m.failed == s.failed && m.firstFailures == s.firstFailures &&
                   m.columnProblem == s.columnProblem && m.inputProblem == s.inputProblem &&
                   m.readFailed == s.readFailed,
               "threads count what one conversion counts");
    // The fixed buffers (the decoder's two, the output's and a worker's, of
    // 64 KiB each, and tables), what the options read at a time, and a few
    // copies of the text: a record's fields, the held header, the pieces in
    // flight.
    const int64_t bound = (384 << 10) + 2 * static_cast<int64_t>(options.readChunkBytes) +
                          16 * static_cast<int64_t>(input.size() + one.output.size());
    if (peak > bound)
        std::fprintf(stderr, "%lld bytes held at most, bound %lld\n", static_cast<long long>(peak.load()),
                     static_cast<long long>(bound));
    FUZZ_CHECK(peak <= bound, "the heap held stays within its bound");
    return 0;
}
