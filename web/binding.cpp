// The page's way into the core: plain C functions on bytes in the module's
// memory, so that the JavaScript side needs no generated glue of its own.
// Every answer is the batch tool's or the window's, from the same code.
#include <emscripten/emscripten.h>
#include <sys/types.h>

#include <cstdio>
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

// A copy of the bytes goes to the page at once; the buffer is reused.
EM_JS(void, DeliverOutput, (const char* bytes, size_t length), {
    Module["onBatchOutput"](HEAPU8.slice(bytes, bytes + length));
});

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
// these input bytes, handed to the page's Module.onBatchOutput piece by
// piece as it is made, so that the output never has to fit in the module's
// memory. False when the input could not be read.
EMSCRIPTEN_KEEPALIVE bool ambimint_convert_batch(const char* input, size_t inputLength, char decimalSymbol)
{
    // fmemopen refuses a zero size; no input is no lines.
    if (inputLength == 0) return true;
    std::FILE* in = fmemopen(const_cast<char*>(input), inputLength, "r");
    if (in == nullptr) return false;
    cookie_io_functions_t toPage{};
    toPage.write = [](void*, const char* bytes, size_t length) -> ssize_t {
        DeliverOutput(bytes, length);
        return static_cast<ssize_t>(length);
    };
    std::FILE* out = fopencookie(nullptr, "w", toPage);
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    const BatchSummary summary = RunBatch(in, out, decimalSymbol, 1);
    std::fclose(in);
    std::fclose(out);
    return !summary.outputFailed && !summary.inputFailed;
}

} // extern "C"
