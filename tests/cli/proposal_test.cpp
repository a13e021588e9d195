#include "ledger/proposal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/currency.h"

namespace ambimint {
namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream file(std::string(AMBIMINT_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The options a person who knows each ledger would choose.
struct Case {
    const char* name;
    Encoding encoding;
    const char* delimiter;
    int headerLine;
    char decimalSymbol;
    std::optional<std::string> thousands;
    int amount;
    std::optional<int> currency;
    bool loose = false;
    std::vector<int> symbolCurrencies = {};
};

TEST(ProposeLedger, FindsTheFixturesOptions)
{
    const Case cases[] = {
        {"csv/german.csv", Encoding::Utf8, ";", 1, ',', ".", 3, std::nullopt},
        {"csv/quoted.csv", Encoding::Utf8, ",", 1, '.', std::nullopt, 1, 2},
        {"csv/mixed.csv", Encoding::Utf8, ",", 1, '.', std::nullopt, 1, 2},
        {"csv/french.csv", Encoding::Utf8, ";", 1, ',', "\u202F", 2, 3},
        {"csv/french-nbsp.csv", Encoding::Utf8, ";", 1, ',', "\u00A0", 1, std::nullopt},
        {"csv/windows-1252.csv", Encoding::Windows1252, ";", 1, ',', ".", 2, 3},
        {"csv/utf16.csv", Encoding::Utf16, ",", 1, '.', std::nullopt, 1, 2},
        {"csv/bank.csv", Encoding::Utf8, ";", 5, ',', ".", 3, std::nullopt},
        {"csv/ragged.csv", Encoding::Utf8, ",", 1, '.', std::nullopt, 1, 2},
        {"csv/displayed.csv", Encoding::Utf8, ";", 1, ',', ".", 1, 2, true},
        // Account lines padded to the table's width, and an empty one.
        {"proposal/padded-preamble.csv", Encoding::Utf8, ";", 5, ',', ".", 3, std::nullopt},
        // "1,234.56" quoted in a comma ledger: the delimiter groups.
        {"proposal/quoted-grouping.csv", Encoding::Utf8, ",", 1, '.', ",", 2, 3},
        // Symbols, parentheses and a trailing minus; the symbols name DEM.
        {"proposal/displayed-marks.csv", Encoding::Utf8, ";", 1, ',', ".", 2, std::nullopt, true, {DEM}},
        // Only repeated points, and one "1.500": lire in thousands.
        {"proposal/lire-grouped.tsv", Encoding::Utf8, "\t", 1, ',', ".", 2, 3},
        // "1.500" beside "12,50": grouped thousands, not a decimal point.
        {"proposal/single-groups.csv", Encoding::Utf8, ";", 1, ',', ".", 1, std::nullopt},
        {"proposal/pipes.txt", Encoding::Utf8, "|", 1, ',', ".", 2, 3},
        // Excel's "sep=;" line before the header, CRLF lines.
        {"proposal/excel-sep.csv", Encoding::Utf8, ";", 2, ',', ".", 1, 2},
        // Whole numbers in a ';' ledger: the comma of its countries.
        {"proposal/semicolon-whole.csv", Encoding::Utf8, ";", 1, ',', std::nullopt, 2, std::nullopt},
        // 0xA4 and nothing in 0x80..0x9F: the euro sign of ISO-8859-15.
        {"proposal/latin9-euro.csv", Encoding::Latin9, ";", 1, ',', " ", 2, std::nullopt, true, {Euro}},
        // Bytes windows-1252 leaves undefined: the encoding that has them.
        {"proposal/undefined-in-1252.csv", Encoding::Latin1, ",", 1, ',', std::nullopt, 1, 2},
        {"proposal/utf16le-unmarked.csv", Encoding::Utf16LE, ",", 1, '.', std::nullopt, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Fixture(c.name);
        EncodingJudge judge;
        judge.Feed(bytes);
        EXPECT_EQ(judge.Result(), c.encoding);
        EXPECT_EQ(ProposeEncoding(bytes), c.encoding);
        const LedgerProposal proposal = ProposeLedger(SampleText(bytes, c.encoding));
        EXPECT_EQ(proposal.delimiter, c.delimiter);
        EXPECT_EQ(proposal.headerLine, c.headerLine);
        EXPECT_TRUE(proposal.header);
        EXPECT_EQ(proposal.decimalSymbol, c.decimalSymbol);
        EXPECT_EQ(proposal.thousandsSeparator, c.thousands);
        EXPECT_EQ(proposal.amountColumn, c.amount);
        EXPECT_EQ(proposal.currencyColumn, c.currency);
        EXPECT_EQ(proposal.looseAmounts, c.loose);
        EXPECT_EQ(proposal.symbolCurrencies, c.symbolCurrencies);
        ASSERT_FALSE(proposal.records.empty());
        ASSERT_EQ(proposal.recordLines.size(), proposal.records.size());
        EXPECT_EQ(proposal.recordLines[0], static_cast<uint64_t>(c.headerLine));
    }
}

TEST(ProposeLedger, SamplesCutShortAndTheTable)
{
    EXPECT_EQ(ProposeEncoding("\xFF\xFE"
                              "a\0"),
              Encoding::Utf16);
    EXPECT_EQ(ProposeEncoding("Betrag;W\xC3"), Encoding::Utf8);  // cut inside "ä"
    EXPECT_EQ(ProposeEncoding("Betrag;W\xE4hrung"), Encoding::Windows1252);
    // C0 and C1 would only start overlong forms: no UTF-8.
    for (const char* overlong : {"Betrag;W\xC1\xA4hrung", "Betrag;W\xC0\xAFhrung", "Betrag;W\xC1\x81"})
        EXPECT_NE(ProposeEncoding(overlong), Encoding::Utf8) << overlong;

    std::string text = "n;a\n";
    for (int i = 0; i < 30; ++i) text += std::to_string(i) + ";\"1.000,5" + std::to_string(i) + "\"\n";
    text += "30;1.0";  // the sample's cut line
    const LedgerProposal proposal = ProposeLedger(text);
    ASSERT_EQ(proposal.records.size(), kProposalRecords + 1);
    EXPECT_EQ(proposal.records[0], (std::vector<std::string>{"n", "a"}));
    EXPECT_EQ(proposal.records[1], (std::vector<std::string>{"0", "1.000,50"}));
    EXPECT_EQ(proposal.recordLines.back(), kProposalRecords + 1);
    EXPECT_EQ(proposal.decimalSymbol, ',');
    EXPECT_EQ(proposal.thousandsSeparator, ".");
    EXPECT_EQ(proposal.amountColumn, 1);

    // A two-digit year makes a date too, not an amount (which would win
    // here as the later column).
    const LedgerProposal dated = ProposeLedger("a;d\n12,50;01.02.01\n7,00;15.03.01\n");
    EXPECT_EQ(dated.amountColumn, 0);
    EXPECT_EQ(dated.decimalSymbol, ',');

    const LedgerProposal bare = ProposeLedger("12.50,DEM\n3.20,FRF\n");
    EXPECT_FALSE(bare.header);
    EXPECT_EQ(bare.amountColumn, 0);
    EXPECT_EQ(bare.currencyColumn, 1);
}

// A header line or delimiter the user gave is the one used: the header is
// the record on that line, whatever the lines before hold.
TEST(ProposeLedger, KeepsWhatTheUserGave)
{
    const std::string bank = Fixture("csv/bank.csv");
    const std::string quoted = "a;b\n\"x\ny\";1\nName;Betrag\n1;2,50\n";  // a record of two lines first
    struct Given {
        const std::string* text;
        const char* delimiter;
        int headerLine;
        const char* firstField;  // of the header
        uint64_t firstLine;
    } cases[] = {
        {&bank, "", 5, "Buchungstag", 5}, {&bank, "", 2, "Zeitraum", 2}, {&bank, "", 1, "Kontonummer", 1},
        {&bank, ";", 4, "", 4},                                        // the blank line: no header there
        {&quoted, "", 4, "Name", 4},      {&quoted, "", 3, "y\"", 3},  // lines are passed as the conversion passes them, quotes or not
    };
    for (const Given& g : cases) {
        SCOPED_TRACE(std::to_string(g.headerLine) + " " + g.firstField);
        const LedgerProposal proposal = ProposeLedger(*g.text, g.delimiter, g.headerLine);
        EXPECT_EQ(proposal.headerLine, g.headerLine);
        ASSERT_FALSE(proposal.records.empty());
        EXPECT_EQ(proposal.recordLines[0], g.firstLine);
        EXPECT_EQ(proposal.records[0].empty() ? std::string() : proposal.records[0][0], g.firstField);
    }
    EXPECT_EQ(ProposeLedger(bank, ",").delimiter, ",");
    EXPECT_TRUE(ProposeLedger(bank, {}, 99).records.empty());
}

// Every byte is judged: a file that stops being UTF-8 after the first
// 64 KiB is proposed in a single-byte encoding, in pieces of any size.
TEST(EncodingJudge, JudgesTheWholeFile)
{
    std::string ascii;
    while (ascii.size() < kProposalSampleBytes + 1000) ascii += "02.01.2001;Miete;-1250,00\n";
    const uint64_t asciiLines = ascii.size() / 26;
    struct Bytes {
        std::string bytes;
        Encoding sample, whole;
        std::optional<uint64_t> invalidLine;  // of the whole file
    } cases[] = {
        {ascii + "Br\xF6tchen;3,20\n", Encoding::Utf8, Encoding::Windows1252, asciiLines + 1},
        {ascii + "Br\xC3\xB6tchen \xE2\x82\xAC 3,20\n", Encoding::Utf8, Encoding::Utf8, std::nullopt},
        {"a\r\nb\rc\nBetrag;W\xC3", Encoding::Utf8, Encoding::Windows1252, 4},  // cut by the file's end
        {"\xC0\xAF", Encoding::Windows1252, Encoding::Windows1252, 1},          // overlong
        {"\xED\xA0\x80", Encoding::Windows1252, Encoding::Windows1252, 1},      // a surrogate
        {"\xF4\xA0\xA0\xA0", Encoding::Windows1252, Encoding::Windows1252, 1},  // past U+10FFFF
        {"\xF0\x9F\x92\xB6", Encoding::Utf8, Encoding::Utf8, std::nullopt},
        // UTF-8's "ä" (0xC3 0xA4) and "Ý" (0xC3 0x9D) are no single bytes.
        {"W\xC3\xA4hrung \xC3\x9D;Br\xF6tchen\n", Encoding::Windows1252, Encoding::Windows1252, 1},
        {"\xC3\xA4\n\xE2\x82\xAC\n\xE2;\xA4", Encoding::Latin9, Encoding::Latin9, 3},  // a sequence cut, then "€"
        {"1;\x80 5\n", Encoding::Windows1252, Encoding::Windows1252, 1},
        // DOS's ä and ü, the second undefined in windows-1252.
        {"Text;W\x84hrung\nB\x81ro;DEM\n", Encoding::Cp850, Encoding::Cp850, 1},
        {"1;5 \xA4\n", Encoding::Latin9, Encoding::Latin9, 1},
        {"1;5 \xA4\n2;\x84quoted\x93\n", Encoding::Windows1252, Encoding::Windows1252, 1},
        {std::string("\xFE\xFF\0a", 4), Encoding::Utf16, Encoding::Utf16, 1},  // not UTF-8 from its mark
        {std::string("\0a\0,\0b\0\n", 8), Encoding::Utf16BE, Encoding::Utf16BE, std::nullopt},
        {"", Encoding::Utf8, Encoding::Utf8, std::nullopt},
    };
    for (const Bytes& c : cases) {
        SCOPED_TRACE(c.bytes.size() < 40 ? c.bytes : c.bytes.substr(c.bytes.size() - 20));
        EXPECT_EQ(ProposeEncoding(std::string_view(c.bytes).substr(0, kProposalSampleBytes)), c.sample);
        for (const size_t piece : {size_t{1}, size_t{3}, size_t{1} << 16}) {
            EncodingJudge judge;
            for (size_t at = 0; at < c.bytes.size(); at += piece)
                judge.Feed(std::string_view(c.bytes).substr(at, piece));
            EXPECT_EQ(judge.Result(), c.whole) << piece;
            const std::optional<EncodingJudge::Position> invalid = judge.firstInvalid();
            EXPECT_EQ(invalid ? std::optional<uint64_t>(invalid->line) : std::nullopt, c.invalidLine) << piece;
        }
    }
}

TEST(SampleText, DecodesEachEncodingsStart)
{
    const struct {
        std::string bytes;
        Encoding encoding;
        const char* text;
    } cases[] = {
        {"W\xE4hrung \x80\x81", Encoding::Windows1252, "Währung €\uFFFD"},
        {"\xA4\xBD", Encoding::Latin9, "€œ"},
        {"\xA4\x81", Encoding::Latin1, "¤\u0081"},
        {"a\xC3\xA4\xFF"
         "b\xE2\x82",
         Encoding::Utf8, "aä\uFFFDb"},  // a cut character left out
        {"a\xC0\xAF"
         "b\xC1\x81",
         Encoding::Utf8, "a\uFFFD\uFFFDb\uFFFD\uFFFD"},      // overlong forms
        {"\xEF\xBB\xBFx", Encoding::Utf8, "\xEF\xBB\xBFx"},  // ProposeLedger drops the mark
        {std::string("\xFF\xFE"
                     "a\0\x3D\xD8\xB6\xDC"
                     "b",
                     9),
         Encoding::Utf16, "a\U0001F4B6"},
        {std::string("\xFE\xFF\0a\xDC\x00\0b", 8), Encoding::Utf16, "a\uFFFDb"},  // a lone low surrogate
        {std::string("a\0\x3D\xD8", 4), Encoding::Utf16LE, "a"},                  // cut in a pair
        {std::string("\0a\0b", 4), Encoding::Utf16BE, "ab"},
        {std::string("\xD8\x3D\0a", 4), Encoding::Utf16BE, "\uFFFDa"},  // a high one alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SampleText(c.bytes, c.encoding), c.text);
    }
}

}  // namespace
}  // namespace ambimint
