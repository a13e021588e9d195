// The fast route's two digit routes, byte for byte: the AVX2 one (two rows
// a step) against the portable one, on whole label lines. The amount comes
// from raw bits (folded into the route's domain and around its edges) or
// from a text, with every source and both decimal symbols; and the digit
// step alone on the input's bytes as values. On a processor
// without AVX2 there is nothing to compare.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "check.h"
#include "core/currency.h"
#include "core/fastroute.h"
#include "core/float80.h"
#include "core/parse.h"

using namespace ambimint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !FastAvx2Available()) return 0;
    const char symbol = (data[0] & 1) ? ',' : '.';
    const int source = (data[0] >> 1) % kCurrencyCount;
    std::optional<Float80> amount;
    if ((data[0] & 0x80) == 0 && size >= 11) {
        uint64_t significand;
        uint16_t word;
        std::memcpy(&significand, data + 1, 8);
        std::memcpy(&word, data + 9, 2);
        // Bit 14 of the word keeps the raw exponent; otherwise it is folded
        // into 2^-80 .. 2^80.
        if ((word & 0x4000) == 0) {
            word = static_cast<uint16_t>((word & Float80Bits::kSignBit) |
                                         (Float80Bits::kExponentBias - 80 + (word & 0x3FFF) % 161));
            significand |= 1ULL << 63;
        }
        amount = MakeFloat80({word, significand});
    } else {
        amount = TryParseAmount(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), symbol);
    }
    // The digit step alone, on raw values from 1 to 10^15 - 1, any number
    // of rows.
    std::vector<uint64_t> q;
    for (size_t at = 1; at + 8 <= size && q.size() < 16; at += 8) {
        uint64_t value;
        std::memcpy(&value, data + at, 8);
        q.push_back(value % 999999999999999ULL + 1);
    }
    std::vector<char> portableDigits(15 * q.size()), avx2Digits(15 * q.size());
    std::vector<int> portableCounts(q.size()), avx2Counts(q.size());
    FastFifteenDigitsOfRows(q, portableDigits.data(), portableCounts.data(), FastVectorRoute::Portable);
    FastFifteenDigitsOfRows(q, avx2Digits.data(), avx2Counts.data(), FastVectorRoute::Avx2);
    FUZZ_CHECK(portableDigits == avx2Digits && portableCounts == avx2Counts, "both digit steps write the same digits");
    if (!amount) return 0;
    char portable[kFastLineBound], avx2[kFastLineBound];
    const size_t a = FastLabelLine(*amount, source, symbol, portable, FastVectorRoute::Portable);
    const size_t b = FastLabelLine(*amount, source, symbol, avx2, FastVectorRoute::Avx2);
    FUZZ_CHECK(a == b, "both digit routes answer, or neither");
    FUZZ_CHECK(std::string_view(portable, a) == std::string_view(avx2, b), "both digit routes write the same line");
    return 0;
}
