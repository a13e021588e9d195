// The batch fast route against the reference route, byte for byte: on
// amounts built from raw bits (most of them folded into the fast route's
// domain and around its edges) and on amount texts, with every source and
// both decimal symbols. A declined line is the reference route's answer.
// The same for a CSV record's conversion, from any of the 22 currencies
// into all 22.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "batch/batch.h"
#include "ledger/record_conversion.h"
#include "core/rates.h"
#include "core/calculate.h"
#include "core/currency.h"
#include "core/fastroute.h"
#include "core/parse.h"

using namespace ambimint;

namespace {

std::string ReferenceLine(Float80 amount, int source, char symbol, LabelTexts& labels)
{
    CalculateLabels(amount, source, symbol, labels);
    if (labels.overflow) return {};
    std::string line;
    for (int i = 0; i < kLabelCount; ++i) {
        line += labels.texts[static_cast<size_t>(i)];
        line += i + 1 < kLabelCount ? '\t' : '\n';
    }
    return line;
}

void CompareOnAmount(Float80 amount, int source, char symbol)
{
    LabelTexts labels;
    const std::string reference = ReferenceLine(amount, source, symbol, labels);
    char line[kFastLineBound];
    const size_t length = FastLabelLine(amount, source, symbol, line);
    if (length > 0) {
        FUZZ_CHECK(!reference.empty(), "the fast route never answers an overflow");
        FUZZ_CHECK(std::string_view(line, length) == reference, "fast line equals the reference line");
    }
    if (reference.empty()) return;
    for (int target = 0; target < kCurrencyCount; ++target) {
        FastTexts texts;
        if (!FastConvertRow(amount, source, target, symbol, texts)) continue;
        FUZZ_CHECK(std::string_view(texts.value, texts.valueLength) == labels.texts[static_cast<size_t>(2 * target)],
                   "fast value text equals the reference");
        FUZZ_CHECK(std::string_view(texts.rounded, texts.roundedLength) ==
                       labels.texts[static_cast<size_t>(2 * target + 1)],
                   "fast rounded text equals the reference");
    }
}

// Every target, then LUF's twin and two repeats: rows made once and copied.
const std::vector<int> kAllTargets = [] {
    std::vector<int> targets;
    for (int target = 0; target < kRateCount; ++target) targets.push_back(target);
    targets.insert(targets.end(), {BEF, GRD, Euro});
    return targets;
}();

void CompareConversions(std::string_view text, int source, char symbol)
{
    // Kept from input to input, as a ledger keeps them from record to record.
    static FastConversion fast;
    static ReferenceConversion reference;
    static std::vector<TargetTexts> a(kAllTargets.size()), b(kAllTargets.size());
    std::string errorA, errorB;
    const bool okA = fast.Convert(text, source, kAllTargets, symbol, a, errorA);
    const bool okB = reference.Convert(text, source, kAllTargets, symbol, b, errorB);
    FUZZ_CHECK(okA == okB, "record: both routes convert, or neither");
    if (!okA) {
        FUZZ_CHECK(errorA == errorB, "record: the same error");
        return;
    }
    for (size_t i = 0; i < kAllTargets.size(); ++i)
        FUZZ_CHECK(a[i].value == b[i].value && a[i].rounded == b[i].rounded,
                   "record: fast texts equal the reference texts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const char symbol = (data[0] & 1) ? ',' : '.';
    const int source = (data[0] >> 1) % 13;  // 12: outside the list, taken as euro
    const int mode = data[0] >> 7;
    if (mode == 0 && size >= 11) {
        uint64_t significand;
        uint16_t word;
        std::memcpy(&significand, data + 1, 8);
        std::memcpy(&word, data + 9, 2);
        // Bit 14 of the word keeps the raw exponent (zero, subnormal, huge,
        // NaN); otherwise it is folded into 2^-80 .. 2^80.
        if ((word & 0x4000) == 0) {
            word = static_cast<uint16_t>((word & 0x8000) | (16383 - 80 + (word & 0x3FFF) % 161));
            significand |= 1ULL << 63;
        }
        Float80 amount = 0;
        std::memcpy(reinterpret_cast<unsigned char*>(&amount), &significand, 8);
        std::memcpy(reinterpret_cast<unsigned char*>(&amount) + 8, &word, 2);
        CompareOnAmount(amount, source, symbol);
        // The amount as a text (21 digits give its bits back), from any of the 22.
        char text[64];
        const int length = std::snprintf(text, sizeof text, "%.21Lg", amount);
        if (char* point = std::strchr(text, '.')) *point = symbol;
        CompareConversions(std::string_view(text, static_cast<size_t>(length)), (data[0] >> 1) % kRateCount, symbol);
        return 0;
    }
    // An amount text: the batch converter's two routes on the whole line.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.find('\n') != std::string_view::npos) return 0;
    static BatchConverter fast('.'), fastComma(','), reference('.', std::nullopt, BatchConverter::Route::Reference),
        referenceComma(',', std::nullopt, BatchConverter::Route::Reference);
    // The line names any of the 22 currencies, the later ten included.
    const int named = (data[0] >> 1) % (kRateCount + 1);
    const std::string line = std::string(named < kRateCount ? Rates()[static_cast<size_t>(named)].code
                                                            : std::string_view("EUR")) +
                             '\t' + std::string(text);
    CompareConversions(text, named < kRateCount ? named : Euro, symbol);
    Float80 quick;
    if (FastParseAmount(text, symbol, quick)) {
        const std::optional<Float80> reference = TryParseAmount(text, symbol);
        FUZZ_CHECK(reference.has_value() && SameBits(quick, *reference), "fast reading equals the reference reading");
    }
    std::string a, b;
    const bool okA = (symbol == '.' ? fast : fastComma).ConvertLine(line, a);
    const bool okB = (symbol == '.' ? reference : referenceComma).ConvertLine(line, b);
    FUZZ_CHECK(okA == okB && a == b, "batch line: fast route equals the reference route");
    // The whole input as a line: any name, through converters that remember
    // their lookups, against a fresh one.
    std::string c, d;
    (symbol == '.' ? fast : fastComma).ConvertLine(text, c);
    (symbol == '.' ? reference : referenceComma).ConvertLine(text, d);
    FUZZ_CHECK(c == d, "any line: fast route equals the reference route");
    const size_t tab = text.find('\t');
    const bool unknown = c.rfind("ERROR\tUnknown currency", 0) == 0;
    FUZZ_CHECK(unknown == (tab != std::string_view::npos && !FindRate(text.substr(0, tab))),
               "a remembered lookup answers as a fresh one");
    return 0;
}
