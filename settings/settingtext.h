// The text-to-integer rule of the stored settings, without Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ambimint {

// Leading spaces; then "$" and 1..8 hex digits (a 32-bit pattern) or an
// optional sign and decimal digits within the 32-bit range; nothing after.
// A "0x"/"0X" prefix of a text longer than two characters reads as "$".
//   "2", "+2", "$2", "0x2", "0X02", "  2" -> 2     "$FFFFFFFF" -> -1
//   "2 ", "2.0", "two", "", "0x", "-$1", "2147483648" -> nullopt
std::optional<int32_t> SettingTextToInteger(std::string_view text);

}  // namespace ambimint
