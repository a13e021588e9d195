#include "core/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/errors.h"

namespace ambimint {
namespace {

TEST(DecimalSymbolFromLocaleText, OneCharacterRule)
{
    EXPECT_EQ(DecimalSymbolFromLocaleText(","), ',');
    EXPECT_EQ(DecimalSymbolFromLocaleText("."), '.');
    EXPECT_EQ(DecimalSymbolFromLocaleText(""), '.');
    EXPECT_EQ(DecimalSymbolFromLocaleText("\xD9\xAB"), '.') << "a two-byte symbol";
    EXPECT_EQ(DecimalSymbolFromLocaleText(nullptr), '.');
}

TEST(ReadLocaleSymbols, FollowsTheEnvironment)
{
    setenv("LC_ALL", "C", 1);
    SetDecimalSymbol(',');
    ReadLocaleSymbols();
    EXPECT_EQ(DecimalSymbol(), '.');
    setenv("LC_ALL", "no_SUCH.locale", 1);
    SetDecimalSymbol(',');
    ReadLocaleSymbols();
    EXPECT_EQ(DecimalSymbol(), '.') << "a locale that is not installed gives the default";
    unsetenv("LC_ALL");
}

TEST(ReportText, FullStopRule)
{
    EXPECT_EQ(ReportText("Floating point overflow"), "Floating point overflow.");
    EXPECT_EQ(ReportText("Failed to create key Ambimint v1.0"), "Failed to create key Ambimint v1.0.");
    EXPECT_EQ(ReportText("Invalid data type for 'Language'"), "Invalid data type for 'Language'");
    EXPECT_EQ(ReportText("Done."), "Done.");
    EXPECT_EQ(ReportText(""), "");
}

} // namespace
} // namespace ambimint
