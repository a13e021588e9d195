// Any bytes as a CSV ledger: the reader hands on every byte, and the
// converted ledger read back holds each record's own fields followed by
// exactly the added ones, however the input is cut into reads; the fast
// route and threads working on pieces of a few bytes write the same ledger.
// The first byte picks delimiter, header, texts, symbols and the currency's
// source; the input's length whether amounts are read as displayed, whether
// the delimiter is U+00A0 in UTF-8, and whether it is read as windows-1252.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "ledger/csv.h"
#include "ledger/ledger.h"
#include "core/currency.h"
#include "core/rates.h"

namespace {

using namespace ambimint;

struct Read {
    std::vector<std::vector<std::string>> fields;
    std::vector<bool> blank;
    bool unclosed = false;
    std::string raw;
};

Read ReadAll(const std::string& bytes, char delimiter, size_t chunk = 4096)
{
    Read read;
    if (bytes.empty()) return read;
    std::FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    CsvReader reader(in, delimiter, chunk);
    reader.KeepAll();
    StringSink sink;
    CsvRecord record;
    while (reader.Next(record, &sink)) {
        std::vector<std::string> fields;
        for (int i = 0; i < record.fieldCount; ++i) fields.push_back(record.kept[static_cast<size_t>(i)].text);
        read.fields.push_back(fields);
        read.blank.push_back(record.blank);
        read.unclosed = record.unclosedQuote;
        sink.text += record.ending;
    }
    std::fclose(in);
    read.raw = sink.text;
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const char delimiters[] = {',', ';', '\t', '|'};
    LedgerOptions options;
    options.delimiter = delimiters[mode & 3];
    options.header = (mode & 4) == 0;
    options.texts = (mode & 8) ? LedgerTexts::Both : LedgerTexts::Rounded;
    options.decimalSymbol = (mode & 16) ? ',' : '.';
    if (mode & 32) options.thousandsSeparator = options.decimalSymbol == ',' ? "." : ",";
    options.amountColumn = "1";
    if (mode & 64)
        options.currencyColumn = "2";
    else
        options.fromCurrency = DEM;
    options.targets = {Euro, LUF, BGN, BEF};  // a later currency; BEF after its twin LUF
    options.readChunkBytes = (mode & 128) ? 3 : 4096;
    options.encoding = Encoding::Latin1;  // any byte is text there
    options.looseAmounts = input.size() % 3 == 0;
    const bool wideDelimiter = input.size() % 5 == 0;
    if (wideDelimiter) {
        options.delimiter = "\u00A0";  // two bytes, read as UTF-8 up to the first bad byte
        options.encoding = Encoding::Utf8;
    }
    // Bytes that windows-1252 leaves undefined (0x81, 0x8D, ...) stop it
    // there: each thread checks its own pieces.
    const bool undefinedBytes = !wideDelimiter && input.size() % 7 == 0;
    if (undefinedBytes) options.encoding = Encoding::Windows1252;

    const char delimiter = options.delimiter[0];
    const Read in = ReadAll(input, delimiter);
    FUZZ_CHECK(in.raw == input, "the reader hands on every byte");
    const Read small = ReadAll(input, delimiter, 1 + (mode >> 7) * 2);
    FUZZ_CHECK(small.raw == input && small.fields == in.fields && small.blank == in.blank,
               "records do not depend on where the reads end");

    if (input.empty()) return 0;
    std::FILE* source = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* sink = open_memstream(&buffer, &length);
    ReferenceConversion conversion;
    const LedgerSummary summary = ConvertLedger(source, sink, options, conversion);
    std::fclose(source);
    std::fclose(sink);
    const std::string output(buffer, length);
    std::free(buffer);

    // The fast route writes the same ledger, byte for byte.
    source = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    sink = open_memstream(&buffer, &length);
    FastConversion fast;
    const LedgerSummary fastSummary = ConvertLedger(source, sink, options, fast);
    std::fclose(source);
    std::fclose(sink);
    FUZZ_CHECK(std::string(buffer, length) == output && fastSummary.failed == summary.failed,
               "the fast route's ledger is the reference route's");
    std::free(buffer);

    // So do threads on pieces of a few bytes, cut wherever a line feed is,
    // inside quotes too; their work is done here, so that no thread starts
    // for each input.
    options.pieceBytes = 1 + input.size() % 13;
    options.workOnCallingThread = true;
    source = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    sink = open_memstream(&buffer, &length);
    const LedgerSummary threaded = ConvertLedger(
        source, sink, options, [] { return std::make_unique<ReferenceConversion>(); }, 3);
    std::fclose(source);
    std::fclose(sink);
    FUZZ_CHECK(std::string(buffer, length) == output && threaded.records == summary.records &&
                   threaded.failed == summary.failed && threaded.firstFailures == summary.firstFailures &&
                   threaded.inputProblem == summary.inputProblem,
               "threads write the same ledger");
    std::free(buffer);
    if (wideDelimiter || undefinedBytes) return 0;  // the checks below read all of it, with a one-byte delimiter
    // Nor with an Excel first line "sep=X", which may change the delimiter
    // and is no header.
    const std::string_view start = std::string_view(input).substr(input.starts_with("\xEF\xBB\xBF") ? 3 : 0, 4);
    if (start.size() == 4 && EqualsIgnoringCase(start, "sep=")) return 0;
    if (!summary.columnProblem.empty()) {
        FUZZ_CHECK(output.empty(), "nothing written for a missing column");
        return 0;
    }
    FUZZ_CHECK(!summary.outputFailed && !summary.readFailed, "memory in, memory out");
    FUZZ_CHECK(summary.failed <= summary.records, "failures are records");

    const size_t added = options.targets.size() * (options.texts == LedgerTexts::Both ? 2 : 1) + 1;
    const Read out = ReadAll(output, delimiter);
    // Fields added to a record whose quote never closes fall inside it, and
    // their own quotes may split it; the records before it are as they were.
    if (in.unclosed)
        FUZZ_CHECK(out.fields.size() >= in.fields.size(), "the records before an unclosed quote");
    else
        FUZZ_CHECK(out.fields.size() == in.fields.size(), "one record out for each record in");
    const size_t checked = in.unclosed ? in.fields.size() - 1 : in.fields.size();
    // Records are completed to the header's fields (or the first record's).
    size_t columns = 0;
    for (size_t i = 0; i < in.fields.size() && columns == 0; ++i)
        if (options.header || !in.blank[i]) columns = in.fields[i].size();
    for (size_t i = 0; i < checked; ++i) {
        if (in.blank[i] && !(i == 0 && options.header)) {  // a header always gains its names
            FUZZ_CHECK(out.blank[i], "a blank line stays blank");
            continue;
        }
        const size_t own = std::max(in.fields[i].size(), columns);
        FUZZ_CHECK(out.fields[i].size() == own + added, "the added fields");
        for (size_t f = in.fields[i].size(); f < own; ++f)
            FUZZ_CHECK(out.fields[i][f].empty(), "a short record completed with empty fields");
        if (i > 0 || !options.header)
            FUZZ_CHECK(summary.failed > 0 || out.fields[i].back().empty(), "no error field without a failure");
        for (size_t f = 0; f < in.fields[i].size(); ++f)
            FUZZ_CHECK(out.fields[i][f] == in.fields[i][f], "every field as it was");
    }
    return 0;
}
