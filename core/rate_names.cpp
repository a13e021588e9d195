/*
 * Answers repeated lookups from a 256-slot table and falls back to FindRate on a miss; Find writes
 * the slots without a lock.
 */
#include "rate_names.h"

#include "core/rates.h"

namespace ambimint {

std::optional<int> RateNames::Find(std::string_view name)
{
    // Longer names would not fit the 64-bit key, and length 0 marks an empty slot.
    if (name.empty() || name.size() > 8) return FindRate(name);
    uint64_t bytes = 0;
    for (size_t i = 0; i < name.size(); ++i)
        bytes |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    // Two places to look in, so that a few names rarely push each other out.
    const size_t first = static_cast<size_t>(((bytes + name.size()) * 0x9E3779B97F4A7C15ULL) >> 56);
    // The top 8 hash bits give 0..255; slot 255 wraps to 0.
    const size_t second = (first + 1) % slots_.size();
    for (const size_t at : {first, second}) {
        const Slot& slot = slots_[at];
        if (slot.length == name.size() && slot.bytes == bytes)
            return slot.currency >= 0 ? std::optional<int>(slot.currency) : std::nullopt;
    }
    const std::optional<int> found = FindRate(name);
    // The second slot is used only when it alone is empty; with both taken, the first is
    // overwritten.
    Slot& slot = slots_[first].length == 0 || slots_[second].length != 0 ? slots_[first] : slots_[second];
    slot = {bytes, name.size(), found ? *found : -1};
    return found;
}

}  // namespace ambimint
