#include "cli/batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

std::string RunOn(const std::string& input, BatchSummary* summaryOut = nullptr)
{
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    if (input.empty()) in = std::fopen("/dev/null", "r");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    const BatchSummary summary = RunBatch(in, out, '.');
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

} // namespace
} // namespace ambimint
