// FindRate's answers remembered by the name's bytes, for names of up to 8
// bytes: a ledger names few currencies, and FindRate compares every entry.
//   Find("DEM") -> DEM, looked up the first time, remembered after
//   Find("xyz") -> nullopt, remembered too   Find("") -> FindRate("")
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ambimint {

class RateNames {
public:
    std::optional<int> Find(std::string_view name);

private:
    struct Slot {
        uint64_t bytes = 0;
        size_t length = 0;  // 0: empty slot
        int currency = -1;  // -1: not a currency
    };
    std::array<Slot, 256> slots_{};
};

}  // namespace ambimint
