#include "core/calculate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/currency.h"
#include "core/parse.h"

namespace ambimint {
namespace {

std::vector<std::string> Texts(const char* amount, int source, char symbol = '.')
{
    LabelTexts out;
    CalculateLabels(ParseAmount(amount, symbol), source, symbol, out);
    return {out.texts.begin(), out.texts.begin() + out.written};
}

TEST(CalculateLabels, OneEuro)
{
    const std::vector<std::string> expected = {"1",       "1.00", "13.7603",  "13.76", "40.3399", "40",
                                               "1.95583", "1.96", "166.386",  "166",   "5.94573", "5.95",
                                               "6.55957", "6.56", "0.787564", "0.79",  "1936.27", "1936",
                                               "40.3399", "40",   "2.20371",  "2.20",  "200.482", "200"};
    EXPECT_EQ(Texts("1", Euro), expected);
    EXPECT_EQ(Texts("166.386", ESP), expected) << "ESP's own factor brings 166.386 back to 1";
}

TEST(CalculateLabels, HundredMarks)
{
    const std::vector<std::string> expected = {"51.1291881196218",
                                               "51.13",
                                               "703.552967282433",
                                               "703.55",
                                               "2062.54633582673",
                                               "2063",
                                               "100",
                                               "100.00",
                                               "8507.1810944714",
                                               "8507",
                                               "304.000347678479",
                                               "304.00",
                                               "335.385488513828",
                                               "335.39",
                                               "40.2675079122419",
                                               "40.27",
                                               "98999.9130803802",
                                               "99000",
                                               "2062.54633582673",
                                               "2063",
                                               "112.673903151092",
                                               "112.67",
                                               "10250.481892598",
                                               "10250"};
    EXPECT_EQ(Texts("100", DEM), expected);
}

TEST(CalculateLabels, Rows)
{
    const auto lufFrancs = Texts("1000", LUF);
    EXPECT_EQ(lufFrancs, Texts("1000", BEF)) << "LUF converts with BEF's constants";
    EXPECT_EQ(lufFrancs[0], "24.7893524773239");
    EXPECT_EQ(lufFrancs[2 * BEF], "1000");
    EXPECT_EQ(lufFrancs[2 * LUF + 1], "1000");

    const auto francs = Texts("-5", FRF);
    EXPECT_EQ(francs[0], "-0.762245086187052");
    EXPECT_EQ(francs[1], "-0.76");
    EXPECT_EQ(francs[2 * FRF], "-5");
    EXPECT_EQ(francs[2 * FRF + 1], "-5.00");
    EXPECT_EQ(francs[2 * ITL], "-1475.9122930314");
    EXPECT_EQ(francs[2 * ITL + 1], "-1476");

    EXPECT_EQ(Texts("1.005", Euro)[1], "1.01");
    EXPECT_EQ(Texts("1,5", DEM, ',')[0], "0,766937821794328");
}

TEST(CalculateLabels, ZeroFromEverySource)
{
    for (int source = Euro; source <= PTE; ++source) {
        const auto texts = Texts("-0", source);
        ASSERT_EQ(texts.size(), 24u);
        for (int row = 0; row < kCurrencyCount; ++row) {
            EXPECT_EQ(texts[2 * row], "0");
            const bool twoDecimals = Currencies()[row].roundedDecimals == 2;
            EXPECT_EQ(texts[2 * row + 1], twoDecimals ? "0.00" : "0") << LabelName(2 * row + 1);
        }
    }
}

TEST(CalculateLabels, IndexOutsideListIsEuro)
{
    EXPECT_EQ(Texts("100", -1), Texts("100", Euro));
    EXPECT_EQ(Texts("100", 12), Texts("100", Euro));
}

TEST(CalculateLabels, OverflowStopsAtTheFailingProduct)
{
    const struct {
        const char* probe;
        const char* amount;
        int source;
        int written;
    } cases[] = {
        {"ATS product", "1e4931", Euro, 2},           {"BEF product", "5e4930", Euro, 4},
        {"ESP product", "1e4930", Euro, 8},           {"ITL product", "1e4929", Euro, 16},
        {"conversion into euro", "9.4e4931", IEP, 0},
    };
    for (const auto& c : cases) {
        LabelTexts out;
        CalculateLabels(ParseAmount(c.amount, '.'), c.source, '.', out);
        EXPECT_TRUE(out.overflow) << c.probe;
        EXPECT_EQ(out.written, c.written) << c.probe;
    }
    LabelTexts out;
    CalculateLabels(ParseAmount("1e4931", '.'), Euro, '.', out);
    EXPECT_EQ(out.texts[0], "1E4931");
    EXPECT_EQ(out.texts[1], "1E4931");
}

TEST(Currencies, InverseFactorsAreReciprocalsOfTheRateConstants)
{
    for (int i = ATS; i <= PTE; ++i) {
        const Currency& c = Currencies()[i];
        EXPECT_TRUE(SameBits(c.inverseFactor, 1.0L / c.rate)) << c.code;
    }
    EXPECT_TRUE(SameBits(Currencies()[DEM].rate, 1.95583L));
}

TEST(FindCurrency, Names)
{
    EXPECT_EQ(FindCurrency("Euro"), Euro);
    EXPECT_EQ(FindCurrency("eur"), Euro);
    EXPECT_EQ(FindCurrency("pte"), PTE);
    EXPECT_EQ(FindCurrency("LUF"), LUF);
    EXPECT_FALSE(FindCurrency("XYZ"));
    EXPECT_FALSE(FindCurrency("DEM "));
}

}  // namespace
}  // namespace ambimint
