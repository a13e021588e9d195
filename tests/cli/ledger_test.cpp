#include "ledger/ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "core/calculate.h"
#include "core/currency.h"
#include "core/messages.h"
#include "core/ordered_work.h"
#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {
namespace {

TEST(RemoveThousandsSeparators, OnlyCorrectlyPlacedGroups)
{
    const struct {
        const char* amount;
        char separator;
        const char* result;  // nullptr: not a valid value
    } cases[] = {
        {"1.234.567,89", '.', "1234567,89"},
        {"-1.234", '.', "-1234"},
        {"  +12.345  ", '.', "  +12345  "},
        {"123.456e3", '.', nullptr},
        {"12", '.', "12"},
        {"1234,5", '.', "1234,5"},
        {"-12 345 ", ' ', "-12345 "},
        {"1 234 567", ' ', "1234567"},
        {"1.23.4", '.', nullptr},
        {"1234.567", '.', nullptr},
        {"1.2345", '.', nullptr},
        {".123", '.', nullptr},
        {"1.234.56", '.', nullptr},
        {"1,234.5", ',', "1234.5"},
        {"1.234,567.8", '.', "1234,567.8"},  // left for the reader to refuse
        {"1.234E+06", '.', nullptr},         // read two ways: no grouping with an exponent
        {"1.234,5e2", '.', nullptr},
        {"1234E+06", '.', "1234E+06"},
    };
    for (const auto& c : cases) {
        std::string scratch;
        const std::optional<std::string_view> result = RemoveThousandsSeparators(c.amount, c.separator, scratch);
        if (c.result == nullptr)
            EXPECT_FALSE(result) << c.amount;
        else if (!result)
            ADD_FAILURE() << c.amount << " refused";
        else
            EXPECT_EQ(*result, c.result) << c.amount;
    }
}

std::string Both(const TargetTexts& texts) { return std::string(texts.value) + " " + std::string(texts.rounded); }

TEST(LegalConversion, ExactTextsForAnyCurrency)
{
    const std::vector<int> targets = {Euro, FRF, LUF, BGN};
    std::vector<TargetTexts> out(targets.size());
    std::string error;
    LegalConversion triangulated({3, false});
    ASSERT_TRUE(triangulated.Convert("100", DEM, targets, '.', out, error));
    EXPECT_EQ(Both(out[0]), "51.1291881196218 51.13");
    EXPECT_EQ(Both(out[1]), "335.38425453 335.38");
    EXPECT_EQ(Both(out[3]), "99.99963207 100.00");

    ASSERT_TRUE(triangulated.Convert("1000", BEF, targets, '.', out, error));
    EXPECT_EQ(out[2].value, "999.9857811") << "LUF computed, not copied";

    LegalConversion up({0, true});
    ASSERT_TRUE(up.Convert("2000", BGN, std::vector<int>{Euro}, ',', std::span(out).first(1), error));
    EXPECT_EQ(out[0].rounded, "1022,59");
    EXPECT_FALSE(up.Convert("1.5", Euro, std::vector<int>{Euro}, ',', std::span(out).first(1), error));
    EXPECT_EQ(error, "Not a valid value.");
    EXPECT_FALSE(up.Convert("1e4931", Euro, std::vector<int>{ATS}, '.', std::span(out).first(1), error));
    EXPECT_EQ(error, "Floating point overflow.");
}

TEST(ReferenceConversion, LaterCurrencies)
{
    std::vector<TargetTexts> out(2);
    std::string error;
    ReferenceConversion binary;
    ASSERT_TRUE(binary.Convert("2000", BGN, std::vector<int>{Euro, HRK}, '.', out, error));
    EXPECT_EQ(Both(out[0]), "1022.58376239244 1022.58");
    EXPECT_EQ(out[1].rounded, "7704.66");
}

// Every target's two texts are the window's texts for that row.
TEST(ReferenceConversion, TextsAreTheWindowsTexts)
{
    const struct {
        const char* amount;
        int source;
        char symbol;
    } cases[] = {
        {"100", DEM, '.'},    {"1", Euro, '.'},      {"-5", FRF, '.'},     {"1000", LUF, '.'},
        {"1,005", Euro, ','}, {"166.386", ESP, '.'}, {"1e-300", IEP, '.'}, {"123456789012345678", ITL, '.'},
    };
    std::vector<int> targets;
    for (int i = kCurrencyCount - 1; i >= 0; --i) targets.push_back(i);  // any order
    ReferenceConversion conversion;
    for (const auto& c : cases) {
        std::vector<TargetTexts> out(targets.size());
        std::string error;
        ASSERT_TRUE(conversion.Convert(c.amount, c.source, targets, c.symbol, out, error)) << c.amount;
        LabelTexts labels;
        CalculateLabels(*TryParseAmount(c.amount, c.symbol), c.source, c.symbol, labels);
        for (size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(out[i].value, labels.texts[static_cast<size_t>(2 * targets[i])]) << c.amount << " " << i;
            EXPECT_EQ(out[i].rounded, labels.texts[static_cast<size_t>(2 * targets[i] + 1)]) << c.amount << " " << i;
        }
    }
}

TEST(ReferenceConversion, Errors)
{
    const struct {
        const char* amount;
        int source;
        std::vector<int> targets;
        const char* error;
    } cases[] = {
        {"1,5", Euro, {Euro}, "Not a valid value."},
        {"", Euro, {Euro}, "Not a valid value."},
        {"1e4931", Euro, {ATS}, "Floating point overflow."},
        {"9.4e4931", IEP, {IEP}, "Floating point overflow."},
    };
    ReferenceConversion conversion;
    for (const auto& c : cases) {
        std::vector<TargetTexts> out(c.targets.size());
        std::string error;
        EXPECT_FALSE(conversion.Convert(c.amount, c.source, c.targets, '.', out, error)) << c.amount;
        EXPECT_EQ(error, c.error) << c.amount;
    }
    std::vector<TargetTexts> out(1);
    std::string error;
    EXPECT_TRUE(conversion.Convert("1e4931", Euro, std::vector<int>{Euro}, '.', out, error))
        << "only the targets asked for can overflow";
}

// The fast route answers as the reference does, also where it declines:
// zero, the smallest and largest amounts, long rounded texts, overflows.
TEST(FastConversion, SameAnswersAsTheReference)
{
    const struct {
        const char* amount;
        int source;
        char symbol;
    } cases[] = {
        {"100", DEM, '.'},
        {"-12,5", BGN, ','},
        {"0", Euro, '.'},
        {"-0", FRF, '.'},
        {"1e-4000", IEP, '.'},
        {"0.000000000001", ITL, '.'},
        {"123456789012345678", ITL, '.'},
        {"1e16", HRK, '.'},
        {"1e300", GRD, '.'},
        {"1e4931", Euro, '.'},
        {"9.4e4931", IEP, '.'},
        {"1,5", Euro, '.'},
        {" 7 ", LUF, '.'},
    };
    std::vector<int> targets;
    for (int i = 0; i < kRateCount; ++i) targets.push_back(i);
    targets.insert(targets.end(), {BEF, GRD});  // LUF's twin and a repeat
    FastConversion fast;
    ReferenceConversion reference;
    std::vector<TargetTexts> a(targets.size()), b(targets.size());
    for (const auto& c : cases) {
        std::string errorA, errorB;
        const bool okA = fast.Convert(c.amount, c.source, targets, c.symbol, a, errorA);
        ASSERT_EQ(okA, reference.Convert(c.amount, c.source, targets, c.symbol, b, errorB)) << c.amount;
        EXPECT_EQ(errorA, errorB) << c.amount;
        for (size_t i = 0; okA && i < targets.size(); ++i)
            EXPECT_EQ(Both(a[i]), Both(b[i])) << c.amount << " " << targets[i];
    }
}

// Answers "r:<amount>" and "v:<source>" so that the tests see exactly what
// reached the conversion; "fail" fails.
class EchoConversion : public RecordConversion {
public:
    bool Convert(std::string_view amount, int source, std::span<const int> targets, char, std::span<TargetTexts> out,
                 std::string& error) override
    {
        if (amount == "fail") {
            error = "Not a valid value.";
            return false;
        }
        stored_.resize(targets.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            stored_[i].rounded = "r:" + std::string(amount);
            stored_[i].value = "v:" + std::to_string(source) + ">" + std::to_string(targets[i]);
            out[i] = {stored_[i].value, stored_[i].rounded};
        }
        return true;
    }

private:
    std::vector<StoredTexts> stored_;
};

struct LedgerRun {
    std::string output;
    LedgerSummary summary;
};

LedgerRun RunLedger(const std::string& input, const LedgerOptions& options)
{
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    EchoConversion conversion;
    LedgerRun run;
    run.summary = ConvertLedger(in, out, options, conversion);
    std::fclose(in);
    std::fclose(out);
    run.output.assign(buffer, size);
    std::free(buffer);
    return run;
}

LedgerOptions Options(std::string amount, std::optional<std::string> currency)
{
    LedgerOptions options;
    options.amountColumn = std::move(amount);
    options.currencyColumn = std::move(currency);
    if (!options.currencyColumn) options.fromCurrency = DEM;
    options.targets = {Euro, ITL};
    return options;
}

// Each record's own bytes, then what was added, then its own line ending.
TEST(ConvertLedger, AddsFieldsBeforeEachLineEnding)
{
    const std::string input =
        "\xEF\xBB\xBF"
        "id,\"Sum, gross\",cur\r\n"
        "1,\"12\",dem\r\n"
        "\"2\n2\",,EUR\n"
        "\r\n"
        "3,fail, itl \r\n"
        "4,5,XYZ\r\n"
        "5\r\n"
        "6,7\r\n"
        "7,\"8\",eur,extra,\"fields\"";
    const LedgerRun run = RunLedger(input, Options("sum, GROSS", "cur"));
    const std::string expected =
        "\xEF\xBB\xBF"
        "id,\"Sum, gross\",cur,\"Sum, gross_Euro\",\"Sum, gross_ITL\",\"Sum, gross_error\"\r\n"
        "1,\"12\",dem,r:12,r:12,\r\n"
        "\"2\n2\",,EUR,,,\n"
        "\r\n"
        "3,fail, itl ,,,Not a valid value.\r\n"
        "4,5,XYZ,,,\"" +
        std::string(UnknownCurrencyText()) +
        "\"\r\n"
        "5,,,,,The record has no amount field.\r\n"  // completed to the header's three fields
        "6,7,,,,The record has no currency field.\r\n"
        "7,\"8\",eur,extra,\"fields\",,,\"The record has 5 fields, more than the header's 3.\"";
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.summary.records, 8u);
    EXPECT_EQ(run.summary.failed, 5u);
    const std::vector<std::pair<uint64_t, uint64_t>> failures = {{4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}};
    EXPECT_EQ(run.summary.firstFailures, failures);
    EXPECT_EQ(DescribeRecordFailures(run.summary),
              "5 of 8 records failed: 4 (line 6), 5 (line 7), 6 (line 8), 7 (line 9), 8 (line 10)");
}

TEST(ConvertLedger, TextsSourcesAndSeparators)
{
    LedgerOptions options = Options("2", std::nullopt);
    options.header = false;
    options.delimiter = ';';
    options.texts = LedgerTexts::Both;
    options.thousandsSeparator = ".";
    options.targets = {LUF};
    const LedgerRun run = RunLedger("a;1.234,5\nb;1.23.4\nc;  \n", options);
    EXPECT_EQ(run.output,
              "a;1.234,5;r:1234,5;v:3>9;\n"
              "b;1.23.4;;;Not a valid value.\n"
              "c;  ;;;\n");
    EXPECT_EQ(run.summary.failed, 1u);
}

TEST(ConvertLedger, ColumnsByNameThenCaseThenNumber)
{
    const struct {
        std::string amount;
        std::string header;
        std::string firstAdded;  // the name of the first added column, or the problem
    } cases[] = {
        {"Amount", "amount,Amount\n", "Amount_Euro"},
        {"AMOUNT", "x,amount,AMOUNT\n", "AMOUNT_Euro"},
        {"AMOUNT", "x,amount,Amount\n",
         "--amount: the header has more than one column 'AMOUNT' (2 and 3); name it by its number, such as --amount 2"},
        {"a", "a,b,a\n",
         "--amount: the header has more than one column 'a' (1 and 3); name it by its number, such as --amount 1"},
        {"a", " a,b, A\n",
         "--amount: the header has more than one column 'a' (1 and 3); name it by its number, such as --amount 1"},
        {"sum", "date;sum;note\n",
         "--amount: the header has no column 'sum'; the header is one field; the file looks ';'-separated: try "
         "--delimiter ';'"},
        {"sum", "date\tsum|x\tnote\n",
         "--amount: the header has no column 'sum'; the header is one field; the file looks tab-separated: try "
         "--delimiter tab"},
        {"amount", "date, Amount , cur\n", " Amount _Euro"},
        {"2", "x,y\n", "y_Euro"},
        {"2", "2,x\n", "2_Euro"},
        {"3", "x,y\n", "--amount: the header has no column '3'"},
        {"sum", "x,y\n", "--amount: the header has no column 'sum'"},
    };
    for (const auto& c : cases) {
        const LedgerRun run = RunLedger(c.header + "1,2\n", Options(c.amount, std::nullopt));
        if (!run.summary.columnProblem.empty()) {
            EXPECT_EQ(run.summary.columnProblem, c.firstAdded) << c.amount;
            EXPECT_EQ(run.output, "") << "nothing is written when a column is missing";
            continue;
        }
        const std::string added = run.output.substr(c.header.size() - 1);
        EXPECT_EQ(added.substr(1, c.firstAdded.size()), c.firstAdded) << c.amount;
    }
    LedgerOptions noHeader = Options("Amount", std::nullopt);
    noHeader.header = false;
    EXPECT_FALSE(RunLedger("1\n", noHeader).summary.columnProblem.empty());
}

// Threads on pieces cut at any line feed, inside quoted fields and after a
// quote that opens nothing too, write the ledger one thread writes.
TEST(ConvertLedger, ThreadsWriteTheSameLedger)
{
    std::string input = "id,amount,cur,note\r\n";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 6) {
        case 0: input += n + "," + n + ",DEM,plain\r\n"; break;
        case 1: input += n + ",\"" + n + "\",FRF,\"two\nlines, \"\"quoted\"\"\"\n"; break;
        case 2: input += n + ",fail,DEM,a\"quote\"\n"; break;  // opens no quoted field
        case 3: input += n + ",1,XYZ\r"; break;                // a lone CR ends it
        case 4: input += "\n"; break;                          // blank
        case 5: input += n + ",2,EUR,\"" + std::string(40, '\n') + "\"\r\n"; break;
        }
    }
    for (const std::string& ledger : {input, input + "9,9,DEM,\"never closed\n1,2"}) {
        LedgerOptions options = Options("amount", "cur");
        std::FILE* in = fmemopen(const_cast<char*>(ledger.data()), ledger.size(), "r");
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        EchoConversion conversion;
        const LedgerSummary one = ConvertLedger(in, out, options, conversion);
        std::fclose(in);
        std::fclose(out);
        const std::string expected(buffer, size);
        std::free(buffer);
        for (const size_t piece : {size_t(1), size_t(7), size_t(64), size_t(1000)}) {
            for (const int threads : {2, 5}) {
                options.pieceBytes = piece;
                in = fmemopen(const_cast<char*>(ledger.data()), ledger.size(), "r");
                out = open_memstream(&buffer, &size);
                const LedgerSummary many = ConvertLedger(
                    in, out, options, [] { return std::make_unique<EchoConversion>(); }, threads);
                std::fclose(in);
                std::fclose(out);
                EXPECT_EQ(std::string(buffer, size), expected) << piece << " bytes, " << threads << " threads";
                std::free(buffer);
                EXPECT_EQ(many.records, one.records);
                EXPECT_EQ(many.failed, one.failed);
                EXPECT_EQ(many.firstFailures, one.firstFailures) << piece << " bytes, " << threads << " threads";
            }
        }
    }
}

// Bad text stops the run after the last whole record, on every thread
// count and wherever the pieces are cut: a record cut short by it (one of
// many lines, one longer than the output's buffer) is not written at all.
TEST(ConvertLedger, StopsAfterTheLastWholeRecord)
{
    // Records that end in a lone CR end only once the byte after it is
    // read: the failure may come then, after a whole record.
    for (const std::string ending : {"\n", "\r"}) {
        std::string whole = "id,amount,cur,note" + ending;
        for (int i = 0; i < 200; ++i) {
            const std::string n = std::to_string(i);
            whole += i % 50 == 7 ? n + ",1,DEM,\"" + std::string(70000, 'x') + "\"\r\n"
                                 : n + "," + n + ",DEM,\"a\nb\"" + ending;
        }
        const std::string expected = RunLedger(whole, Options("amount", "cur")).output;
        uint64_t stoppedAt = 1;  // the line after the last one: CRLF, CR or LF end one
        for (size_t i = 0; i < whole.size(); ++i)
            stoppedAt += whole[i] == '\n' || (whole[i] == '\r' && (i + 1 == whole.size() || whole[i + 1] != '\n'));
        const std::string cutShort[] = {"\xC0", "9,9,DEM,\"two\nlines \xC0",
                                        "9,9,DEM,\"" + std::string(100000, 'y') + "\xFF"};
        for (const std::string& rest : cutShort) {
            const std::string ledger = whole + rest + "\n1,2,DEM,x\n";
            LedgerOptions options = Options("amount", "cur");
            for (const size_t piece : {size_t(7), size_t(1000), size_t(1 << 18)}) {
                for (const int threads : {1, 2, 5}) {
                    options.pieceBytes = piece;
                    std::FILE* in = fmemopen(const_cast<char*>(ledger.data()), ledger.size(), "r");
                    char* buffer = nullptr;
                    size_t size = 0;
                    std::FILE* out = open_memstream(&buffer, &size);
                    const LedgerSummary summary = ConvertLedger(
                        in, out, options, [] { return std::make_unique<EchoConversion>(); }, threads);
                    std::fclose(in);
                    std::fclose(out);
                    const std::string where = std::to_string(piece) + " bytes, " + std::to_string(threads) +
                                              " threads, records ending in " + (ending == "\n" ? "LF" : "CR");
                    EXPECT_TRUE(std::string(buffer, size) == expected)
                        << where << ": " << size << " bytes, not " << expected.size();
                    std::free(buffer);
                    EXPECT_EQ(summary.stoppedAt, stoppedAt) << where;
                    EXPECT_NE(summary.inputProblem.find("; the output ends before line " + std::to_string(stoppedAt)),
                              std::string::npos)
                        << summary.inputProblem;
                }
            }
        }
    }
}

LedgerRun RunLedgerOnThreads(const std::string& input, const LedgerOptions& options, int threads)
{
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    LedgerRun run;
    run.summary = ConvertLedger(
        in, out, options, [] { return std::make_unique<EchoConversion>(); }, threads);
    std::fclose(in);
    std::fclose(out);
    run.output.assign(buffer, size);
    std::free(buffer);
    return run;
}

// The threads check each piece's text themselves: bad text stops the run
// where it stops on one thread, in a single-byte encoding as in UTF-8, and
// a long line of UTF-8 is never cut inside a character, which would make a
// piece's good text look bad.
TEST(ConvertLedger, ThreadsCheckTheTextAsOneThreadDoes)
{
    std::string records;
    for (int i = 0; i < 300; ++i) records += std::to_string(i) + ",1,DEM,\"note " + std::to_string(i) + "\"\n";
    const std::string longLine = "1,2,DEM," + [] {
        std::string note;
        for (int i = 0; i < 500; ++i) note += i % 2 ? "\u20AC" : "\U0001F4B6\u00E9";
        return note;
    }() + "\n";
    const struct {
        const char* name;
        std::optional<Encoding> encoding;
        std::string ledger;
        bool stops;
    } cases[] = {
        {"windows-1252, 0x81 undefined", Encoding::Windows1252,
         "id,amount,cur,note\n" + records + "7,7,DEM,W\xE4hrung \x81\n" + records, true},
        {"windows-1252, every other byte defined", Encoding::Windows1252,
         "id,amount,cur,note\n" + records + "7,7,DEM,\xE4\x80\xFF\n" + records, false},
        {"UTF-8, a lone continuation byte", std::nullopt, "id,amount,cur,note\n" + records + "7,7,DEM,\x80\n" + records,
         true},
        {"UTF-8, long lines of two-, three- and four-byte characters", std::nullopt,
         "id,amount,cur,note\n" + records + longLine + longLine + records, false},
    };
    for (const auto& c : cases) {
        LedgerOptions options = Options("amount", "cur");
        options.encoding = c.encoding;
        const LedgerRun one = RunLedger(c.ledger, options);
        EXPECT_EQ(!one.summary.inputProblem.empty(), c.stops) << c.name << ": " << one.summary.inputProblem;
        for (const size_t piece : {size_t(1), size_t(7), size_t(100), size_t(1000)}) {
            for (const int threads : {2, 5}) {
                options.pieceBytes = piece;
                const LedgerRun many = RunLedgerOnThreads(c.ledger, options, threads);
                const std::string where = std::string(c.name) + ", pieces of " + std::to_string(piece) + ", " +
                                          std::to_string(threads) + " threads";
                EXPECT_TRUE(many.output == one.output) << where;
                EXPECT_EQ(many.summary.inputProblem, one.summary.inputProblem) << where;
                EXPECT_EQ(many.summary.stoppedAt, one.summary.stoppedAt) << where;
                EXPECT_EQ(many.summary.records, one.summary.records) << where;
            }
        }
    }
}

// Every piece size from 1 to 1000 bytes, read a few bytes at a time or in
// large reads, writes the ledger one thread writes: a cut never falls
// between a CR and its LF, and a record read again across a cut goes on to
// the end of a piece.
TEST(ConvertLedger, PiecesOfAnySizeWriteTheSameLedger)
{
    auto lines = [](const std::string& ending, bool quotedEndings) {
        std::string text = "id,amount,cur,note" + ending;
        for (int i = 0; i < 60; ++i) {
            const std::string n = std::to_string(i);
            const std::string note = quotedEndings && i % 3 == 0 ? "\"a\rb\r\nc\nd" + ending + "\"" : "x" + n;
            text += n + "," + (i % 7 == 3 ? "fail" : n) + ",DEM," + note + ending;
        }
        return text;
    };
    std::string mixed = lines("\r", false);  // lone CRs, a CRLF now and then
    for (size_t at = 40; at < mixed.size(); at += 37)
        if (mixed[at] == '\r') mixed.insert(at + 1, "\n");
    std::string longRecords = "id,amount,cur,note\r\n";
    for (int i = 0; i < 6; ++i)
        longRecords += std::to_string(i) + "," + std::to_string(i) + ",FRF,\"" + std::string(700 + 250 * i, 'w') +
                       (i % 2 ? "\r\n" : "") + std::string(300, 'z') + "\"\r\n" + std::string(1200, 'q') + ",1,DEM\r";
    const struct {
        const char* name;
        std::string ledger;
    } files[] = {
        {"CRLF", lines("\r\n", false)},
        {"CR only", lines("\r", false)},
        {"lone CRs and CRLFs", mixed},
        {"quoted CR, CRLF and LF in a CRLF file", lines("\r\n", true)},
        {"quoted CR, CRLF and LF in a CR file", lines("\r", true)},
        {"records longer than a piece", longRecords},
        {"a quote never closed", lines("\r\n", false) + "9,9,DEM,\"open\r\n1,2\r\n"},
    };
    for (const auto& file : files) {
        LedgerOptions options = Options("amount", "cur");
        const LedgerRun one = RunLedger(file.ledger, options);
        ASSERT_GT(one.summary.records, 5u) << file.name;
        options.workOnCallingThread = true;  // the same steps, without a thread start for each size
        for (const size_t read : {size_t(3), size_t(1) << 20}) {
            options.readChunkBytes = read;
            for (size_t piece = 1; piece <= 1000; piece += piece < 80 ? 1 : 47) {
                options.pieceBytes = piece;
                const LedgerRun many = RunLedgerOnThreads(file.ledger, options, 1 + static_cast<int>(piece % 4));
                ASSERT_EQ(many.output, one.output) << file.name << ", pieces of " << piece << ", reads of " << read;
                ASSERT_EQ(many.summary.records, one.summary.records) << file.name << ", pieces of " << piece;
                ASSERT_EQ(many.summary.firstFailures, one.summary.firstFailures)
                    << file.name << ", pieces of " << piece;
            }
        }
        options.workOnCallingThread = false;
        for (const size_t piece : {size_t(1), size_t(5), size_t(333)}) {
            options.pieceBytes = piece;
            const LedgerRun many = RunLedgerOnThreads(file.ledger, options, 4);
            EXPECT_EQ(many.output, one.output) << file.name << ", pieces of " << piece << " on 4 threads";
            EXPECT_EQ(many.summary.firstFailures, one.summary.firstFailures) << file.name;
        }
    }
}

// A write that fails while records run across the cuts ends the conversion
// on threads as on one, with the failure reported, wherever the cuts fall
// (a record read again across one when the write fails included).
TEST(ConvertLedger, FailedWriteEndsTheThreads)
{
    std::string ledger = "id,amount,cur,note\n";
    for (int i = 0; ledger.size() < (300 << 10); ++i)
        ledger += std::to_string(i) + "," + std::to_string(i) + ",DEM,\"a note over\n" + std::string(i % 50, '\n') +
                  "lines\"\n";
    const struct {
        bool onCaller;
        size_t pieceBytes;
    } runs[] = {{true, 100}, {false, 100}, {true, 1}, {true, 37}, {true, 1000}, {true, 4096}, {false, 4096}};
    for (const auto [onCaller, pieceBytes] : runs) {
        LedgerOptions options = Options("amount", "cur");
        options.pieceBytes = pieceBytes;
        options.workOnCallingThread = onCaller;
        cookie_io_functions_t io{};
        io.write = [](void* cookie, const char*, size_t n) -> ssize_t {
            size_t& room = *static_cast<size_t*>(cookie);
            if (n > room) {
                errno = ENOSPC;
                return -1;
            }
            room -= n;
            return static_cast<ssize_t>(n);
        };
        size_t room = 100 << 10;  // a disk that fills up part of the way
        std::FILE* out = fopencookie(&room, "w", io);
        std::FILE* in = fmemopen(ledger.data(), ledger.size(), "r");
        const LedgerSummary summary = ConvertLedger(
            in, out, options, [] { return std::make_unique<EchoConversion>(); }, 3);
        std::fclose(in);
        std::fclose(out);
        EXPECT_TRUE(summary.outputFailed)
            << (onCaller ? "on the calling thread" : "on threads") << ", pieces of " << pieceBytes;
        EXPECT_EQ(summary.outputErrno, ENOSPC);
    }
}

// A job filled while every slot is in flight would overwrite one that a
// worker may hold: the checked builds stop there, with the condition named.
TEST(OrderedWork, FreeWhileFullStopsTheCheckedBuilds)
{
#ifndef AMBIMINT_CHECKED
    GTEST_SKIP() << "preconditions are checked in the sanitizer, fuzz and Debug builds";
#else
    OrderedWork<int> work(
        1, [] { return OrderedWork<int>::Worker([](int&) {}); }, true);
    while (!work.Full()) {
        work.Free() = 1;
        work.Give();
    }
    EXPECT_DEATH(work.Free(), "precondition failed: !Full\\(\\)");
    work.WaitFront();
    work.Pop();
    EXPECT_FALSE(work.Full());
    work.Free() = 2;  // a slot again
#endif
}

TEST(ProgressText, Figures)
{
    EXPECT_EQ(ProgressText(512, 1024, 3000, 2.0), " 50%  3000 records  1500 records/s  0:02 left");
    EXPECT_EQ(ProgressText(512, 0, 3000, 2.0), "3000 records  1500 records/s");
    EXPECT_EQ(ProgressText(1, 1000, 10, 1.0), "  0%  10 records  10 records/s  16:39 left");
    EXPECT_EQ(ProgressText(1, 10000, 10, 1.0), "  0%  10 records  10 records/s  2:46:39 left");
    EXPECT_EQ(ProgressText(0, 1000, 0, 0.0), "  0%  0 records");
    EXPECT_EQ(ProgressSummaryText(3000, 0, 2.04), "3000 records converted, 0 failed, in 2.0 s");
    EXPECT_EQ(ProgressSummaryText(1, 1, 75.0), "1 record converted, 1 failed, in 1:15");
}

}  // namespace
}  // namespace ambimint
