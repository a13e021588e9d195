#include "settingtext.h"

#include <string>

namespace ambimint {
namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<int32_t> SettingTextToInteger(std::string_view text)
{
    std::string prefixed;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // push_back, not = "$": GCC 12 with the sanitizers misreads the
        // assignment as an overlapping copy (-Wrestrict).
        prefixed.push_back('$');
        prefixed += text.substr(2);
        text = prefixed;
    }
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && text[pos] == '$') {
        ++pos;
        const size_t digits = text.size() - pos;
        if (digits == 0 || digits > 8) return std::nullopt;
        uint32_t pattern = 0;
        for (; pos < text.size(); ++pos) {
            const int h = HexValue(text[pos]);
            if (h < 0) return std::nullopt;
            pattern = pattern << 4 | static_cast<uint32_t>(h);
        }
        return static_cast<int32_t>(pattern);
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace ambimint
