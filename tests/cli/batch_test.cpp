#include "batch/batch.h"

#include "core/currency.h"
#include "core/float80.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ambimint {
namespace {

std::string Convert(std::string_view line, char symbol = '.')
{
    BatchConverter converter(symbol);
    std::string out;
    converter.ConvertLine(line, out);
    return out;
}

TEST(BatchConverter, Lines)
{
    const struct {
        const char* probe;
        std::string line;
        std::string answer;
    } cases[] = {
        {"not an amount", "Euro\t1,5", "ERROR\tNot a valid value.\n"},
        {"overflow", "IEP\t9.4e4931", "ERROR\tFloating point overflow.\n"},
        {"no tab", "Euro 1", "ERROR\tNo tab between the currency and the amount.\n"},
        {"empty line", "", "ERROR\tNo tab between the currency and the amount.\n"},
        {"unknown currency", "XYZ\t1",
         "ERROR\tUnknown currency; expected Euro, ATS, BEF, DEM, ESP, FIM, FRF, IEP, ITL, LUF, NLG, "
         "PTE, GRD, SIT, CYP, MTL, SKK, EEK, LVL, LTL, HRK or BGN.\n"},
        {"further tabs belong to the amount", "Euro\t1\t", "ERROR\tNot a valid value.\n"},
        {"blanks belong to the amount", "eur\t  0  ",
         "0\t0.00\t0\t0.00\t0\t0\t0\t0.00\t0\t0\t0\t0.00\t0\t0.00\t0\t0.00\t0\t0\t0\t0\t0\t0.00\t0\t0\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Convert(c.line), c.answer) << c.probe;
}

// One converter over many names, so that remembered lookups collide and
// are replaced: each answer is still that of a fresh lookup.
TEST(BatchConverter, CurrencyNamesAnsweredAsByAFreshLookup)
{
    BatchConverter converter('.');
    const std::string unknown = Convert("XYZ\t1");
    const std::string dem = Convert("DEM\t1");
    for (int round = 0; round < 3; ++round)
        for (const std::string name :
             {"dem",  "DEM", "Dem", "DEMX", "DE",  "D\0M", "euro", "EUR",       "eu", "ITL",
              "itl ", "NLG", "nlg", "PTE",  "pte", "LUF",  "xyz",  "123456789", "",   "12345678"}) {
            std::string out;
            converter.ConvertLine(name + "\t1", out);
            const std::optional<int> expected = FindCurrency(name);
            if (!expected)
                EXPECT_EQ(out, unknown) << name;
            else
                EXPECT_EQ(out, Convert(std::string(Currencies()[static_cast<size_t>(*expected)].code) + "\t1")) << name;
        }
    EXPECT_NE(dem, unknown);
}

TEST(BatchConverter, CarriageReturnIsDropped)
{
    EXPECT_EQ(Convert("DEM\t100\r"), Convert("DEM\t100"));
    EXPECT_EQ(Convert("DEM\t100").substr(0, 23), "51.1291881196218\t51.13\t");
}

TEST(BatchConverter, LaterCurrenciesAsSources)
{
    EXPECT_EQ(Convert("bgn\t2000"), Convert("DEM\t2000")) << "the lev has the mark's rate and constants";
    EXPECT_EQ(Convert("GRD\t340.75").substr(0, 7), "1\t1.00\t");
    EXPECT_EQ(Convert("MTL\t1.1e4932"), "ERROR\tFloating point overflow.\n");
}

std::vector<std::string> LegalFields(std::string_view line, LegalOptions options)
{
    BatchConverter converter('.', options);
    std::string out;
    converter.ConvertLine(line, out);
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = out.find_first_of("\t\n", start)) != std::string::npos; start = tab + 1)
        fields.push_back(out.substr(start, tab - start));
    return fields;
}

TEST(BatchConverter, Legal)
{
    const std::vector<std::string> exact = LegalFields("DEM\t100", {});
    ASSERT_EQ(exact.size(), 24u);
    EXPECT_EQ(exact[12] + " " + exact[13], "335.385488513828 335.39");

    const std::vector<std::string> triangulated = LegalFields("DEM\t100", {3, false});
    ASSERT_EQ(triangulated.size(), 24u);
    EXPECT_EQ(triangulated[0], "51.1291881196218") << "the Euro row stays exact";
    EXPECT_EQ(triangulated[12] + " " + triangulated[13], "335.38425453 335.38");
    EXPECT_EQ(triangulated[6] + " " + triangulated[7], "100 100.00");

    const std::vector<std::string> luf = LegalFields("BEF\t1000", {3, false});
    ASSERT_EQ(luf.size(), 24u);
    EXPECT_EQ(luf[4], "1000");
    EXPECT_EQ(luf[18], "999.9857811") << "LUF computed through the rounded euro, not copied";

    const std::vector<std::string> up = LegalFields("BGN\t2000", {0, true});
    ASSERT_EQ(up.size(), 24u);
    EXPECT_EQ(up[1], "1022.59");

    EXPECT_EQ(LegalFields("Euro\t1,5", {}), (std::vector<std::string>{"ERROR", "Not a valid value."}));
    EXPECT_EQ(LegalFields("Euro\t1e4931", {}), (std::vector<std::string>{"ERROR", "Floating point overflow."}));
}

std::string RunOn(const std::string& input, BatchSummary* summaryOut = nullptr, int threads = 1)
{
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    if (input.empty()) in = std::fopen("/dev/null", "r");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    const BatchSummary summary = RunBatch(in, out, '.', threads);
    std::fclose(in);
    std::fclose(out);
    std::string result(buffer, size);
    std::free(buffer);
    if (summaryOut) *summaryOut = summary;
    return result;
}

size_t CountLines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(RunBatch, EveryInputLineGetsOneAnswer)
{
    BatchSummary summary;
    const std::string out = RunOn("Euro\t1\n\nbad\nDEM\t1\r\nEuro\t2", &summary);
    EXPECT_EQ(CountLines(out), 5u);
    EXPECT_EQ(summary.lines, 5u);
    EXPECT_EQ(summary.failed, 2u);
    EXPECT_EQ(DescribeFailures(summary), "2 of 5 lines failed: 2, 3");
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1, 2), "2\t") << "last line without newline";
    EXPECT_EQ(RunOn(""), "");
}

TEST(RunBatch, LongLineIsRefusedAndTheRestStaysAligned)
{
    std::string input = "Euro\t1\nEuro\t" + std::string(kMaxLineBytes + 10, '1') + "\nEuro\t2\n";
    BatchSummary summary;
    const std::string out = RunOn(input, &summary);
    EXPECT_EQ(CountLines(out), 3u);
    EXPECT_NE(out.find("\nERROR\tLine too long (over 1048576 bytes).\n2\t"), std::string::npos);
    EXPECT_EQ(summary.firstFailures, std::vector<uint64_t>{2});
}

TEST(RunBatch, ManyFailuresAreListedShort)
{
    std::string input;
    for (int i = 0; i < 150; ++i) input += "x\n";
    BatchSummary summary;
    RunOn(input, &summary);
    const std::string text = DescribeFailures(summary);
    EXPECT_EQ(text.substr(0, 30), "150 of 150 lines failed: 1, 2,");
    EXPECT_EQ(text.substr(text.size() - 13), ", and 50 more");
}

// Many chunks of mixed lines: answers, errors, refused lines, line ends.
TEST(RunBatch, EveryThreadCountGivesTheSameOutputInInputOrder)
{
    std::string input;
    const char* kinds[] = {"DEM\t%d.5\n", "ITL\t%d\r\n", "bad %d\n", "IEP\t9.4e493%d\n", "Euro\t-%de-3\n"};
    char line[64];
    for (int i = 0; i < 60000; ++i) {
        std::snprintf(line, sizeof line, kinds[i % 5], i);
        input += line;
        if (i == 30000 || i == 30001) input += "Euro\t" + std::string(kMaxLineBytes + 5, '1') + "\n";
    }
    input += "FRF\t7";  // no newline at the end
    BatchSummary one;
    const std::string expected = RunOn(input, &one, 1);
    EXPECT_EQ(one.lines, 60003u);
    EXPECT_EQ(CountLines(expected), 60003u);
    for (const int threads : {2, 3, 8}) {
        BatchSummary summary;
        EXPECT_TRUE(RunOn(input, &summary, threads) == expected) << threads << " threads";
        EXPECT_EQ(summary.lines, one.lines) << threads << " threads";
        EXPECT_EQ(summary.failed, one.failed) << threads << " threads";
        EXPECT_EQ(summary.firstFailures, one.firstFailures) << threads << " threads";
    }
}

// Each chunk's answers are the lines' own, whichever route makes them: the
// short lines' answers outgrow a chunk's first buffer, and answers written
// in place alternate with the reference route's and ERROR lines.
TEST(RunBatch, ChunksAnswerAsEachLineAlone)
{
    const char* kinds[] = {"EUR\t%d\n", "DEM\t%de0\n", "FRF\t-%d.5\n", "x%d\n", "ITL\t%d\r\n", "GRD\t%d.25\n"};
    std::string input, expected;
    char line[64];
    for (int i = 0; i < 40000; ++i) {
        const int length = std::snprintf(line, sizeof line, kinds[std::max(0, i % 10 - 4)], i % 10);
        input.append(line, static_cast<size_t>(length));
        expected += Convert(std::string_view(line, static_cast<size_t>(length) - 1));
    }
    ASSERT_GT(expected.size(), 26 * input.size()) << "more than a first buffer's worth a chunk";
    for (const int threads : {1, 4}) EXPECT_TRUE(RunOn(input, nullptr, threads) == expected) << threads << " threads";
}

// The in-memory batch against the streaming one: a byte-order mark, every
// kind of line, refused lines, no newline at the end; buffers from the
// least allowed (answers cross it all the time) to larger than the output.
TEST(ConvertBatchBytes, AnswersAsTheStreamingBatch)
{
    std::string input = "\xEF\xBB\xBF";
    const char* kinds[] = {"DEM\t%d.5\n",    "ITL\t%d\r\n", "bad %d\n", "IEP\t9.4e493%d\n",
                           "Euro\t-%de-3\n", "BGN\t%d,5\n", "\n"};
    char line[64];
    for (int i = 0; i < 7000; ++i) {
        std::snprintf(line, sizeof line, kinds[i % 7], i);
        input += line;
        if (i == 10 || i == 3500 || i == 3501) input += "Euro\t" + std::string(kMaxLineBytes + 1, '1') + "\r\n";
        if (i == 20) input += "Euro\t" + std::string(kMaxLineBytes - 5, '1') + "\r\n";  // at the limit: answered
    }
    input += "FRF\t7";
    BatchSummary streamed;
    const std::string expected = RunOn(input, &streamed);
    for (const size_t size : {kFastLineBound, size_t{4096}, expected.size() + 1}) {
        std::vector<char> buffer(size);
        std::string made;
        std::vector<size_t> done;
        const BatchSummary summary = ConvertBatchBytes(input, '.', buffer,
                                                       [&](std::string_view answers, size_t inputDone) {
                                                           made += answers;
                                                           done.push_back(inputDone);
                                                       });
        EXPECT_TRUE(made == expected) << size << " bytes of buffer";
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()) && done.back() == input.size()) << size;
        EXPECT_EQ(summary.lines, streamed.lines);
        EXPECT_EQ(summary.failed, streamed.failed);
        EXPECT_EQ(summary.firstFailures, streamed.firstFailures);
    }
    std::vector<char> buffer(kFastLineBound);
    int calls = 0;
    ConvertBatchBytes("", '.', buffer, [&calls](std::string_view, size_t) { ++calls; });
    ConvertBatchBytes("\xEF\xBB\xBF", '.', buffer, [&calls](std::string_view, size_t) { ++calls; });
    EXPECT_EQ(calls, 0) << "no lines, no answers";
}

#if AMBIMINT_X87_FLOAT80
// Threads need not start with the caller's x87 precision (Windows starts
// them with a 53-bit significand): each worker sets its own.
TEST(RunBatch, WorkersSetTheirOwnFloatEnvironment)
{
    std::string input;
    const char* currencies[] = {"DEM", "FRF", "IEP", "NLG", "PTE", "ITL"};
    for (int i = 0; i < 3000; ++i) input += std::string(currencies[i % 6]) + "\t" + std::to_string(i) + ".37\n";
    const std::string expected = RunOn(input, nullptr, 1);
    const uint16_t doublePrecision = 0x027F;
    asm volatile("fldcw %0" : : "m"(doublePrecision));
    const std::string narrow = RunOn(input, nullptr, 1);
    const std::string threaded = RunOn(input, nullptr, 4);
    EstablishFloatEnvironment();
    ASSERT_NE(narrow, expected) << "the input must tell the two precisions apart";
    EXPECT_TRUE(threaded == expected);
}
#endif

TEST(RunBatch, OutputFailureStopsEveryThreadCount)
{
    std::string input;
    for (int i = 0; i < 200000; ++i) input += "DEM\t100\n";
    for (const int threads : {1, 4}) {
        std::FILE* in = fmemopen(input.data(), input.size(), "r");
        std::FILE* out = std::fopen("/dev/full", "w");
        const BatchSummary summary = RunBatch(in, out, '.', threads);
        std::fclose(in);
        std::fclose(out);
        EXPECT_TRUE(summary.outputFailed) << threads << " threads";
        EXPECT_EQ(summary.outputError, ENOSPC) << threads << " threads";
        EXPECT_FALSE(summary.inputFailed) << threads << " threads";
    }
}

// A line of exactly `length` bytes whose amount is 1.
std::string LineOfLength(size_t length) { return "Euro\t" + std::string(length - 6, '0') + "1"; }

TEST(RunBatch, LineLimitDoesNotCountTheDroppedCarriageReturn)
{
    const std::string one = RunOn("Euro\t1\n");
    const std::string refused = "ERROR\tLine too long (over 1048576 bytes).\n";
    const struct {
        const char* probe;
        std::string input;
        std::string answer;
    } cases[] = {
        {"at the limit, LF", LineOfLength(kMaxLineBytes) + "\nEuro\t1\n", one + one},
        {"at the limit, CRLF", LineOfLength(kMaxLineBytes) + "\r\nEuro\t1\n", one + one},
        {"at the limit, last line with CR", "Euro\t1\n" + LineOfLength(kMaxLineBytes) + "\r", one + one},
        {"one over, LF", LineOfLength(kMaxLineBytes + 1) + "\nEuro\t1\n", refused + one},
        {"one over, CRLF", LineOfLength(kMaxLineBytes + 1) + "\r\nEuro\t1\n", refused + one},
        {"two carriage returns count one", LineOfLength(kMaxLineBytes) + "\r\r\nEuro\t1\n", refused + one},
    };
    for (const auto& c : cases) EXPECT_EQ(RunOn(c.input), c.answer) << c.probe;
}

TEST(RunBatch, ByteOrderMarkIsSkippedAtTheVeryStartOnly)
{
    const std::string mark = "\xEF\xBB\xBF";
    BatchSummary summary;
    const std::string out = RunOn(mark + "Euro\t1\n" + mark + "Euro\t1\n", &summary);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), RunOn("Euro\t1\n"));
    EXPECT_EQ(summary.firstFailures, std::vector<uint64_t>{2});
    EXPECT_EQ(RunOn(mark), "");
    EXPECT_EQ(RunOn("\xEF\xBB"), "ERROR\tNo tab between the currency and the amount.\n") << "half a mark is data";
}

// Serves `text`, then fails every later read with EIO.
struct FailingSource {
    std::string text;
    bool served = false;
};

ssize_t ReadThenFail(void* cookie, char* buffer, size_t size)
{
    auto* source = static_cast<FailingSource*>(cookie);
    if (source->served) {
        errno = EIO;
        return -1;
    }
    source->served = true;
    const size_t n = std::min(size, source->text.size());
    std::memcpy(buffer, source->text.data(), n);
    return static_cast<ssize_t>(n);
}

TEST(RunBatch, ReadErrorPartWayIsReportedAndTheCutLineNotAnswered)
{
    for (const int threads : {1, 4}) {
        FailingSource source{"Euro\t1\nDEM\t100\nEuro\t12", false};
        std::FILE* in = fopencookie(&source, "r", {ReadThenFail, nullptr, nullptr, nullptr});
        ASSERT_NE(in, nullptr);
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        const BatchSummary summary = RunBatch(in, out, '.', threads);
        std::fclose(in);
        std::fclose(out);
        const std::string written(buffer, size);
        std::free(buffer);
        EXPECT_TRUE(summary.inputFailed);
        EXPECT_EQ(summary.inputError, EIO);
        EXPECT_EQ(summary.lines, 2u);
        EXPECT_EQ(written, RunOn("Euro\t1\nDEM\t100\n")) << "\"Euro\\t12\" may be the start of a larger amount";
    }
}

TEST(RunBatch, DirectoryAsInputIsAReadError)
{
    std::FILE* in = std::fopen("/", "r");
    ASSERT_NE(in, nullptr);
    std::FILE* out = std::fopen("/dev/null", "w");
    const BatchSummary summary = RunBatch(in, out, '.');
    std::fclose(in);
    std::fclose(out);
    EXPECT_TRUE(summary.inputFailed);
    EXPECT_EQ(summary.inputError, EISDIR);
    EXPECT_EQ(summary.lines, 0u);
}

}  // namespace
}  // namespace ambimint
