// The page's way into the core: plain C functions on bytes in the module's
// memory, so that the JavaScript side needs no generated glue of its own.
// Every answer is the batch tool's or the window's, from the same code.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "core/calculate.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/rates.h"
#include "ledger/rate_names.h"

namespace {

using namespace ambimint;

std::string answer;  // the last calculate's, valid until the next call

struct Started {
    Started() { EstablishFloatEnvironment(); }
} started;

} // namespace

extern "C" {

// "ok\tT1\t...\tT24", "overflow\tT1...\tTn" (the texts written before the
// failing product), "invalid", or "unknown" for a currency the batch tool
// would not know either. Texts never hold a tab.
EMSCRIPTEN_KEEPALIVE const char* ambimint_calculate(const char* amount, size_t amountLength, const char* currency,
                                                    size_t currencyLength, char decimalSymbol)
{
    RateNames names;
    const std::optional<int> source = names.Find(std::string_view(currency, currencyLength));
    if (!source) return "unknown";
    const std::optional<Float80> value = TryParseAmount(std::string_view(amount, amountLength), decimalSymbol);
    if (!value) return "invalid";
    static LabelTexts texts;
    CalculateLabelsFrom(*value, *source, decimalSymbol, texts);
    answer = texts.overflow ? "overflow" : "ok";
    for (int i = 0; i < texts.written; ++i) {
        answer += '\t';
        answer += texts.texts[static_cast<size_t>(i)];
    }
    return answer.c_str();
}

// What `ambimint-convert --decimal-symbol S --batch --threads 1` writes for
// these input bytes, in a buffer the caller frees with ambimint_release;
// its length goes to *outputLength. Null when memory ran out.
EMSCRIPTEN_KEEPALIVE char* ambimint_convert_batch(const char* input, size_t inputLength, char decimalSymbol,
                                                  size_t* outputLength)
{
    *outputLength = 0;
    char* output = nullptr;
    std::FILE* out = open_memstream(&output, outputLength);
    if (out == nullptr) return nullptr;
    // fmemopen refuses a zero size; no input is no lines.
    if (inputLength > 0) {
        std::FILE* in = fmemopen(const_cast<char*>(input), inputLength, "r");
        if (in == nullptr) {
            std::fclose(out);
            std::free(output);
            return nullptr;
        }
        const BatchSummary summary = RunBatch(in, out, decimalSymbol, 1);
        std::fclose(in);
        if (summary.outputFailed) {
            std::fclose(out);
            std::free(output);
            *outputLength = 0;
            return nullptr;
        }
    }
    std::fclose(out);
    return output;
}

EMSCRIPTEN_KEEPALIVE void ambimint_release(char* buffer) { std::free(buffer); }

} // extern "C"
