#include "core/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
// The user's regional setting, changed as the Region settings page does and
// put back afterwards.
TEST(ReadLocaleSymbols, FollowsTheRegionalSetting)
{
    wchar_t saved[16] = {};
    ASSERT_NE(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, saved, 16), 0);
    const struct {
        const wchar_t* setting;
        char symbol;
    } cases[] = {{L",", ','},
                 {L".", '.'},
                 {L"\u00B7", '\xB7'},  // one byte of the code page
                 {L"\u066B", '.'},     // none of the code page: not "?"
                 {L"::", '.'}};
    ASSERT_EQ(GetACP(), 1252u) << "the test program's code page is the system's";
    for (const auto& c : cases) {
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, c.setting));
        SetDecimalSymbol('?');
        ReadLocaleSymbols();
        EXPECT_EQ(DecimalSymbol(), c.symbol) << static_cast<int>(c.setting[0]);
    }
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
    SetDecimalSymbol('.');
}
#else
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

// A real comma locale, compiled into a private folder so that no system
// locale needs installing.
TEST(ReadLocaleSymbols, CommaLocale)
{
    char folder[] = "/tmp/ambimint-locale-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef or the de_DE source is missing";
    setenv("LOCPATH", folder, 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ReadLocaleSymbols();
    EXPECT_EQ(DecimalSymbol(), ',');
    unsetenv("LC_ALL");
    setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    setenv("LANG", "C", 1);
    ReadLocaleSymbols();
    EXPECT_EQ(DecimalSymbol(), ',') << "LC_NUMERIC over LANG";
    unsetenv("LC_NUMERIC");
    unsetenv("LOCPATH");
    SetDecimalSymbol('.');
    std::system((std::string("rm -rf ") + folder).c_str());
}
#endif

TEST(ReportText, FullStopRule)
{
    EXPECT_EQ(ReportText("Floating point overflow"), "Floating point overflow.");
    EXPECT_EQ(ReportText("Failed to create key Ambimint v1.0"), "Failed to create key Ambimint v1.0.");
    EXPECT_EQ(ReportText("Invalid data type for 'Language'"), "Invalid data type for 'Language'");
    EXPECT_EQ(ReportText("Done."), "Done.");
    EXPECT_EQ(ReportText(""), "");
}

}  // namespace
}  // namespace ambimint
