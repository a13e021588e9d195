// The stored-setting text rule on any text: what it accepts reads back the
// same from the text the program itself would write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "settings/settingtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = ambimint::SettingTextToInteger(text);
    if (!value) return 0;
    FUZZ_CHECK(text.find('\0') == std::string_view::npos || text.find('\0') >= text.find_first_not_of(' '),
               "an accepted text has no NUL before its digits");
    const std::string written = std::to_string(*value);
    FUZZ_CHECK(ambimint::SettingTextToInteger(written) == value, "a written value reads back");
    FUZZ_CHECK(ambimint::SettingTextToInteger("   " + written) == value, "leading spaces are skipped");
    FUZZ_CHECK(!ambimint::SettingTextToInteger(written + " "), "nothing may follow the digits");
    return 0;
}
