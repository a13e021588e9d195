#include "ledger/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace ambimint {
namespace {

struct ReadRecord {
    std::vector<std::string> fields;
    std::string ending;
    uint64_t line;
    bool blank;
    bool unclosedQuote;
};

struct ReadResult {
    std::vector<ReadRecord> records;
    std::string raw;  // every record's bytes and line ending, in order
};

ReadResult ReadAll(const std::string& input, char delimiter = ',', size_t chunk = 1 << 20)
{
    std::FILE* in = input.empty() ? std::fopen("/dev/null", "r")
                                  : fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    CsvReader reader(in, delimiter, chunk);
    reader.KeepAll();
    ReadResult result;
    StringSink sink;
    CsvRecord record;
    while (reader.Next(record, &sink)) {
        ReadRecord r{{}, std::string(record.ending), record.line, record.blank, record.unclosedQuote};
        for (int i = 0; i < record.fieldCount; ++i) r.fields.push_back(record.kept[static_cast<size_t>(i)].text);
        result.records.push_back(r);
        sink.text += record.ending;
    }
    std::fclose(in);
    result.raw = sink.text;
    return result;
}

using Fields = std::vector<std::string>;

TEST(CsvReader, RecordsFieldsAndEndings)
{
    const struct {
        const char* probe;
        std::string input;
        std::vector<Fields> fields;
        std::vector<std::string> endings;
    } cases[] = {
        {"plain LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {"\n", "\n"}},
        {"CRLF kept", "a,b\r\nc\r\n", {{"a", "b"}, {"c"}}, {"\r\n", "\r\n"}},
        {"lone CR", "a\rb", {{"a"}, {"b"}}, {"\r", ""}},
        {"no final line break", "a,b\nc", {{"a", "b"}, {"c"}}, {"\n", ""}},
        {"empty fields", ",,\n", {{"", "", ""}}, {"\n"}},
        {"quoted delimiter and doubled quotes", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}, {"\n"}},
        {"line breaks inside quotes", "\"x\r\ny\",z\n", {{"x\r\ny", "z"}}, {"\n"}},
        {"quoted empty field", "\"\",a\n", {{"", "a"}}, {"\n"}},
        {"quote inside an unquoted field is text", "ab\"c,d\n", {{"ab\"c", "d"}}, {"\n"}},
        {"text after a closing quote is kept", "\"ab\"c,d\n", {{"abc", "d"}}, {"\n"}},
        {"blank line between records", "a\n\nb\n", {{"a"}, {""}, {"b"}}, {"\n", "\n", "\n"}},
        // clang-format off
        {"byte-order mark is no part of the first field", "\xEF\xBB\xBF" "a,b\n", {{"a", "b"}}, {"\n"}},
        {"a byte-order mark cut short is text", "\xEF\xBB" "a,b\n", {{"\xEF\xBB" "a", "b"}}, {"\n"}},
        {"byte-order mark only at the start", "a\n\xEF\xBB\xBF" "b\n", {{"a"}, {"\xEF\xBB\xBF" "b"}}, {"\n", "\n"}},
        // clang-format on
        {"empty input", "", {}, {}},
    };
    // Also read a byte or two at a time: every byte on the edge of a read.
    for (const size_t chunk : {size_t{1} << 20, size_t{1}, size_t{2}}) {
        for (const auto& c : cases) {
            const ReadResult result = ReadAll(c.input, ',', chunk);
            EXPECT_EQ(result.raw, c.input) << c.probe << ", chunk " << chunk;
            ASSERT_EQ(result.records.size(), c.fields.size()) << c.probe << ", chunk " << chunk;
            for (size_t i = 0; i < c.fields.size(); ++i) {
                EXPECT_EQ(result.records[i].fields, c.fields[i]) << c.probe << " record " << i << ", chunk " << chunk;
                EXPECT_EQ(result.records[i].ending, c.endings[i]) << c.probe << " record " << i << ", chunk " << chunk;
            }
        }
    }
}

TEST(CsvReader, LineNumbersBlankAndUnclosed)
{
    const ReadResult result = ReadAll("h\n\"a\nb\nc\",1\n\nd\n\"open\nend");
    ASSERT_EQ(result.records.size(), 5u);
    EXPECT_EQ(result.records[1].line, 2u);  // spans lines 2-4
    EXPECT_EQ(result.records[2].line, 5u);
    EXPECT_TRUE(result.records[2].blank);
    EXPECT_FALSE(result.records[1].blank);
    EXPECT_EQ(result.records[3].line, 6u);
    EXPECT_EQ(result.records[4].line, 7u);
    EXPECT_TRUE(result.records[4].unclosedQuote);
    EXPECT_EQ(result.records[4].fields, Fields{"open\nend"});
    EXPECT_FALSE(ReadAll("\"\"\n").records[0].blank) << "a quoted empty field is not a blank line";
}

TEST(CsvReader, OtherDelimiters)
{
    EXPECT_EQ(ReadAll("a;\"b;c\",d\n", ';').records[0].fields, (Fields{"a", "b;c,d"}));
    EXPECT_EQ(ReadAll("a\t1,5\n", '\t').records[0].fields, (Fields{"a", "1,5"}));
}

// The same at the edge of the 1 MiB reads the tool makes.
TEST(CsvReader, ChunkBoundaries)
{
    const std::string tails[] = {"\"a\"\"b\",c\r\nd\n", "x\r\ny\n", "x\r", "\"q\r\nr\",s\n", "a,b,c\n"};
    for (const std::string& tail : tails) {
        for (size_t shift = 0; shift < tail.size() + 2; ++shift) {
            const std::string lead((1 << 20) - 1 - shift, 'z');
            const std::string input = lead + "\n" + tail;
            const ReadResult whole = ReadAll(tail);
            const ReadResult chunked = ReadAll(input);
            EXPECT_EQ(chunked.raw, input) << tail << " shift " << shift;
            ASSERT_EQ(chunked.records.size(), whole.records.size() + 1) << tail << " shift " << shift;
            for (size_t i = 0; i < whole.records.size(); ++i) {
                EXPECT_EQ(chunked.records[i + 1].fields, whole.records[i].fields) << tail << " shift " << shift;
                EXPECT_EQ(chunked.records[i + 1].ending, whole.records[i].ending) << tail << " shift " << shift;
            }
        }
    }
}

TEST(CsvReader, FieldOverTheLimitIsFlaggedAndPassesThrough)
{
    const std::string big(kMaxFieldBytes + 1, '7');
    const std::string input = "1,\"" + big + "\",3\nnext,2\n";
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    CsvReader reader(in, ',');
    reader.KeepColumns({1, 0});
    StringSink sink;
    CsvRecord record;
    ASSERT_TRUE(reader.Next(record, &sink));
    EXPECT_TRUE(record.kept[0].tooLong);
    EXPECT_TRUE(record.kept[0].text.empty());
    EXPECT_EQ(record.kept[1].text, "1");
    EXPECT_EQ(record.fieldCount, 3);
    sink.text += record.ending;
    ASSERT_TRUE(reader.Next(record, &sink));
    EXPECT_EQ(record.kept[0].text, "2");
    EXPECT_FALSE(record.kept[0].tooLong);
    sink.text += record.ending;
    EXPECT_FALSE(reader.Next(record, &sink));
    EXPECT_EQ(sink.text, input);
    std::fclose(in);
}

TEST(CsvOutput, FieldsQuotedWhereNeeded)
{
    const struct {
        std::string text;
        char delimiter;
        std::string written;
    } cases[] = {
        {"40", ';', ";40"},
        {"", ',', ","},
        {"1,5", ',', ",\"1,5\""},
        {"1,5", ';', ";1,5"},
        {"say \"x\"", ';', ";\"say \"\"x\"\"\""},
        {"a\nb", ',', ",\"a\nb\""},
        {"a\rb", ',', ",\"a\rb\""},
        {"a\tb", '\t', "\t\"a\tb\""},
    };
    for (const auto& c : cases) {
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* file = open_memstream(&buffer, &size);
        CsvOutput output(file);
        output.AppendField(c.text, c.delimiter);
        EXPECT_TRUE(output.Flush());
        std::fclose(file);
        EXPECT_EQ(std::string(buffer, size), c.written) << c.text;
        std::free(buffer);
    }
}

// Texts of every length up to 40, copied whole where they say they may be
// read past their end, across many fills of the output buffer: each comes
// out as it is and nothing read past a text is written.
TEST(CsvOutput, PlainFieldsOfAnyLengthAcrossBuffers)
{
    char padded[40 + kPaddedRoom];  // the text, then bytes that may be read, never written
    std::fill(std::begin(padded), std::end(padded), 'x');
    std::string expected;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    CsvOutput output(file);
    for (int round = 0; round < 400; ++round) {
        for (size_t length = 0; length <= 40; ++length) {
            const std::string text = std::to_string(round * 41 + static_cast<int>(length)) + std::string(length, '7');
            std::copy(text.begin(), text.end(), padded);
            const PaddedText fields[] = {{padded, text.size()}, text, {}};
            output.AppendPlainFields(fields, ';');
            output.Raw("\n");
            expected += ";" + text + ";" + text + ";\n";
        }
    }
    EXPECT_TRUE(output.Flush());
    std::fclose(file);
    EXPECT_GT(expected.size(), size_t{3} << 16);
    EXPECT_EQ(std::string(buffer, size), expected);
    std::free(buffer);
}

}  // namespace
}  // namespace ambimint
