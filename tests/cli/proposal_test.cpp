#include "ledger/proposal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ambimint {
namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream file(std::string(AMBIMINT_TEST_DATA) + "/csv/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The fixtures' own options, as the tool's tests give them.
struct Case {
    const char* name;
    Encoding encoding;
    const char* delimiter;
    int headerLine;
    char decimalSymbol;
    std::optional<std::string> thousands;
    int amount;
    std::optional<int> currency;
};

TEST(ProposeLedger, FindsTheFixturesOptions)
{
    const Case cases[] = {
        {"german.csv", Encoding::Utf8, ";", 1, ',', ".", 3, std::nullopt},
        {"quoted.csv", Encoding::Utf8, ",", 1, '.', std::nullopt, 1, 2},
        {"mixed.csv", Encoding::Utf8, ",", 1, '.', std::nullopt, 1, 2},
        {"french.csv", Encoding::Utf8, ";", 1, ',', "\u202F", 2, 3},
        {"french-nbsp.csv", Encoding::Utf8, ";", 1, ',', "\u00A0", 1, std::nullopt},
        {"windows-1252.csv", Encoding::Windows1252, ";", 1, ',', ".", 2, 3},
        {"bank.csv", Encoding::Utf8, ";", 5, ',', ".", 3, std::nullopt},
        {"ragged.csv", Encoding::Utf8, ",", 1, '.', std::nullopt, 1, 2},
        {"displayed.csv", Encoding::Utf8, ";", 1, ',', ".", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Fixture(c.name);
        EXPECT_EQ(ProposeEncoding(bytes), c.encoding);
        // The window-1252 bytes as the page hands them: decoded.
        std::string text = bytes;
        if (c.encoding == Encoding::Windows1252) {
            text.clear();
            for (const unsigned char b : bytes) {
                if (b < 0x80) text += static_cast<char>(b);
                else if (b >= 0xA0) text += {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
                else text += "\u2022";  // none of the fixture's amounts or names hold one
            }
        }
        const LedgerProposal proposal = ProposeLedger(text);
        EXPECT_EQ(proposal.delimiter, c.delimiter);
        EXPECT_EQ(proposal.headerLine, c.headerLine);
        EXPECT_TRUE(proposal.header);
        EXPECT_EQ(proposal.decimalSymbol, c.decimalSymbol);
        EXPECT_EQ(proposal.thousandsSeparator, c.thousands);
        EXPECT_EQ(proposal.amountColumn, c.amount);
        EXPECT_EQ(proposal.currencyColumn, c.currency);
        ASSERT_FALSE(proposal.records.empty());
    }
}

TEST(ProposeLedger, SamplesCutShortAndTheTable)
{
    EXPECT_EQ(ProposeEncoding("\xFF\xFE" "a\0"), Encoding::Utf16);
    EXPECT_EQ(ProposeEncoding("Betrag;W\xC3"), Encoding::Utf8);  // cut inside "ä"
    EXPECT_EQ(ProposeEncoding("Betrag;W\xE4hrung"), Encoding::Windows1252);

    std::string text = "n;a\n";
    for (int i = 0; i < 30; ++i) text += std::to_string(i) + ";\"1.000,5" + std::to_string(i) + "\"\n";
    text += "30;1.0";  // the sample's cut line
    const LedgerProposal proposal = ProposeLedger(text);
    ASSERT_EQ(proposal.records.size(), kProposalRecords + 1);
    EXPECT_EQ(proposal.records[0], (std::vector<std::string>{"n", "a"}));
    EXPECT_EQ(proposal.records[1], (std::vector<std::string>{"0", "1.000,50"}));
    EXPECT_EQ(proposal.decimalSymbol, ',');
    EXPECT_EQ(proposal.thousandsSeparator, ".");
    EXPECT_EQ(proposal.amountColumn, 1);

    const LedgerProposal bare = ProposeLedger("12.50,DEM\n3.20,FRF\n");
    EXPECT_FALSE(bare.header);
    EXPECT_EQ(bare.amountColumn, 0);
    EXPECT_EQ(bare.currencyColumn, 1);
}

} // namespace
} // namespace ambimint
