// A text as a JSON (and JavaScript) string literal; the text is UTF-8
// already, so only quotes, backslashes and control characters are escaped.
#pragma once

#include <string>
#include <string_view>

namespace ambimint {

inline std::string JsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + '"';
}

}  // namespace ambimint
