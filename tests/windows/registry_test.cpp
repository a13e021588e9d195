// The settings store on the real registry (under wine: a private prefix).
// Each test works under a key of its own, so the program's own section is
// never touched.
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace ambimint {
namespace {

const QString kSection = QString::fromLatin1(kSettingsSection);
constexpr const char* kRoot = "Software\\Ambimint tests";
constexpr const char* kSectionPath = "Software\\Ambimint tests\\Ambimint v1.0";

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kRoot);
        store_ = OpenSettings(QString::fromLatin1(kRoot));
    }
    void TearDown() override
    {
        CloseSettings(store_);
        RegDeleteTreeA(HKEY_CURRENT_USER, kRoot);
    }

    static void Put(const char* name, DWORD type, const std::string& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, kSectionPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The stored type and bytes of a value; type 0 when it is missing.
    static std::pair<DWORD, std::string> Get(const char* name)
    {
        DWORD type = 0, size = 0;
        if (RegGetValueA(HKEY_CURRENT_USER, kSectionPath, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return {0, {}};
        std::string data(size, '\0');
        RegGetValueA(HKEY_CURRENT_USER, kSectionPath, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size);
        data.resize(size);
        return {type, data};
    }
    static bool SectionExists()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSectionPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    int32_t Language(int32_t fallback = 0) const
    {
        return store_->ReadIntegerSetting(kSection, QStringLiteral("Language"), fallback);
    }
    std::string ReadError() const
    {
        try {
            Language();
        } catch (const ERegistryException& error) {
            return error.what();
        }
        return "no error";
    }

    std::unique_ptr<SettingsStore> store_;
};

TEST_F(RegistryStore, NothingStoredReadsTheDefaultsAndCreatesNothing)
{
    EXPECT_EQ(Language(), 0);
    EXPECT_EQ(Language(7), 7);
    EXPECT_FALSE(store_->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), false));
    EXPECT_TRUE(store_->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), true));
    EXPECT_FALSE(SectionExists());
}

TEST_F(RegistryStore, StoredTextsReadAsIntegers)
{
    struct Row {
        const char* probe;
        DWORD type;
        std::string data;
        int32_t expected;
    };
    using namespace std::string_literals;
    const std::vector<Row> rows = {
        {"decimal", REG_SZ, "2\0"s, 2},
        {"0x prefix", REG_SZ, "0x3\0"s, 3},
        {"0X and a leading zero", REG_SZ, "0X02\0"s, 2},
        {"leading space", REG_SZ, " 1\0"s, 1},
        {"trailing space", REG_SZ, "1 \0"s, 5},
        {"no data at all", REG_SZ, ""s, 5},
        {"only a terminator", REG_SZ, "\0"s, 5},
        {"expand string taken literally", REG_EXPAND_SZ, "3\0"s, 3},
        {"an environment reference is no number", REG_EXPAND_SZ, "%NUMBER%\0"s, 5},
        {"no terminator", REG_SZ, "2"s, 2},
        {"text after the first zero byte", REG_SZ,
         "2\0"
         "9"s,
         2},
        {"32-bit pattern", REG_SZ, "$FFFFFFFF\0"s, -1},
        {"beyond 32 bits", REG_SZ, "2147483648\0"s, 5},
        {"empty binary data", REG_BINARY, ""s, 5},
    };
    for (const Row& row : rows) {
        Put("Language", row.type, row.data);
        EXPECT_EQ(Language(5), row.expected) << row.probe;
    }
}

TEST_F(RegistryStore, CopyRoundedIsTrueForAnyIntegerButZero)
{
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, bool>> rows = {{"5\0"s, true}, {"-1\0"s, true},   {"0\0"s, false},
                                                            {"\0"s, false}, {"yes\0"s, false}, {"true\0"s, false}};
    for (const auto& [text, expected] : rows) {
        Put("Copy rounded", REG_SZ, text);
        EXPECT_EQ(store_->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), false), expected) << text;
    }
}

TEST_F(RegistryStore, ANonStringValueFailsAndAWriteRepairsIt)
{
    Put("Language", REG_DWORD, std::string("\x02\0\0\0", 4));
    EXPECT_EQ(ReadError(), "Invalid data type for 'Language'");
    store_->WriteIntegerSetting(kSection, QStringLiteral("Language"), 2);
    EXPECT_EQ(Get("Language"), std::make_pair(DWORD{REG_SZ}, std::string("2\0", 2)));
    EXPECT_EQ(Language(), 2);
}

TEST_F(RegistryStore, WritesAreStringsWithOneTerminatingZero)
{
    store_->WriteIntegerSetting(kSection, QStringLiteral("Language"), 0);
    EXPECT_EQ(Get("Language"), std::make_pair(DWORD{REG_SZ}, std::string("0\0", 2)));
    store_->WriteIntegerSetting(kSection, QStringLiteral("Language"), -2147483647 - 1);
    EXPECT_EQ(Get("Language"), std::make_pair(DWORD{REG_SZ}, std::string("-2147483648\0", 12)));
    EXPECT_EQ(Language(), -2147483647 - 1);
    store_->WriteBoolSetting(kSection, QStringLiteral("Copy rounded"), true);
    EXPECT_EQ(Get("Copy rounded"), std::make_pair(DWORD{REG_SZ}, std::string("1\0", 2)));
    store_->WriteBoolSetting(kSection, QStringLiteral("Copy rounded"), false);
    EXPECT_EQ(Get("Copy rounded"), std::make_pair(DWORD{REG_SZ}, std::string("0\0", 2)));
}

TEST_F(RegistryStore, NothingIsCachedBetweenStores)
{
    const auto other = OpenSettings(QString::fromLatin1(kRoot));
    other->WriteIntegerSetting(kSection, QStringLiteral("Language"), 3);
    EXPECT_EQ(Language(), 3);
    Put("Language", REG_SZ, std::string("1\0", 2));
    EXPECT_EQ(other->ReadIntegerSetting(kSection, QStringLiteral("Language"), 0), 1);
}

TEST_F(RegistryStore, FailedWritesNameWhatFailed)
{
    // The registry refuses key names over 255 characters and value names
    // over 16383.
    const QString longSection(300, QLatin1Char('k'));
    try {
        store_->WriteIntegerSetting(longSection, QStringLiteral("Language"), 1);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& error) {
        EXPECT_EQ(error.what(), "Failed to create key " + longSection.toStdString());
    }
    const QString longName(20000, QLatin1Char('v'));
    try {
        store_->WriteIntegerSetting(kSection, longName, 1);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& error) {
        EXPECT_EQ(error.what(), "Failed to set data for '" + longName.toStdString() + "'");
    }
}

}  // namespace
}  // namespace ambimint
