// The page's way into the core: plain C functions on bytes in the module's
// memory, so that the JavaScript side needs no generated glue of its own.
// Every answer is the batch tool's or the window's, from the same code.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "core/calculate.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/rate_names.h"
#include "core/rates.h"

namespace {

using namespace ambimint;

std::string answer;  // the last calculate's, valid until the next call

// The answers are made in a small buffer that stays in the processor's
// cache and go from there straight into the page's one array, which the
// page sizes from the first of them and grows only if that falls short:
// the output is written once to memory, not held in the module first.
EM_JS(void, TakeOutput, (const char* answers, size_t length, double estimate),
      { Module["onBatchOutput"](HEAPU8.subarray(answers, answers + length), estimate); });

constexpr size_t kAnswerBytes = size_t{256} << 10;
char answerBuffer[kAnswerBytes];

struct Started {
    Started() { EstablishFloatEnvironment(); }
} started;

}  // namespace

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
// these input bytes, handed to the page's Module.onBatchOutput a buffer at
// a time, with an estimate of the whole output's size.
EMSCRIPTEN_KEEPALIVE void ambimint_convert_batch(const char* input, size_t inputLength, char decimalSymbol)
{
    size_t written = 0;
    ConvertBatchBytes(std::string_view(input, inputLength), decimalSymbol, answerBuffer,
                      [&written, inputLength](std::string_view answers, size_t inputDone) {
                          written += answers.size();
                          // The rest as the lines so far, and a quarter more: room
                          // the page never writes costs it no memory.
                          const double estimate = static_cast<double>(written) +
                                                  static_cast<double>(written) / static_cast<double>(inputDone) *
                                                      static_cast<double>(inputLength - inputDone) * 1.25;
                          TakeOutput(answers.data(), answers.size(), estimate);
                      });
}

}  // extern "C"
