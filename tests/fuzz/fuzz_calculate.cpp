// Any byte string as a typed amount, with either decimal symbol and any
// source: a text that is an amount gives 24 number texts or the overflow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/calculate.h"
#include "core/currency.h"
#include "core/format.h"
#include "core/parse.h"

using namespace ambimint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const char symbol = (data[0] & 1) ? ',' : '.';
    const int source = (data[0] >> 1) % 13;  // 12: outside the list, taken as euro
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto amount = TryParseAmount(text, symbol);
    if (!amount) return 0;
    FUZZ_CHECK(!IsOverflow(*amount), "a parsed amount is finite");

    LabelTexts out;
    CalculateLabels(*amount, source, symbol, out);
    FUZZ_CHECK(out.overflow || out.written == kLabelCount, "24 texts unless overflow");
    FUZZ_CHECK(out.written % 2 == 0, "rows are written whole");
    for (int i = 0; i < out.written; ++i) {
        const std::string& t = out.texts[static_cast<size_t>(i)];
        FUZZ_CHECK(fuzz::IsNumberText(t, symbol), "number characters only");
        if (i % 2 == 1 && t.find('E') == std::string::npos) {
            const int asked = Currencies()[static_cast<size_t>(i / 2)].roundedDecimals;
            FUZZ_CHECK(fuzz::DecimalsOf(t, symbol) == asked, "rounded text has its decimals");
        }
        if (i % 2 == 0) {
            // The general text read back gives the same 15 digits again.
            const auto again = TryParseAmount(t, symbol);
            FUZZ_CHECK(again.has_value(), "a general text is an amount");
            // 15 digits of a value near 2^-16382 can read back just below it, as 0.
            if (!HasZeroExponent(*again))
                FUZZ_CHECK(FormatGeneral(*again, symbol) == t, "general text survives a re-read");
        }
    }
    FUZZ_CHECK(out.written < 2 * LUF + 2 ||
                   (out.texts[2 * LUF] == out.texts[2 * BEF] && out.texts[2 * LUF + 1] == out.texts[2 * BEF + 1]),
               "LUF repeats BEF");
    return 0;
}
