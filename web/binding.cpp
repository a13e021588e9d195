// The page's way into the core: plain C functions on bytes in the module's
// memory, so that the JavaScript side needs no generated glue of its own.
// Every answer is the batch tool's or the window's, from the same code.
#include <emscripten/emscripten.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "core/calculate.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/rates.h"
#include "ledger/rate_names.h"

namespace {

using namespace ambimint;

std::string answer;  // the last calculate's, valid until the next call

// The output is held in the module's memory and handed over once, as one
// array made at its final size: a piece at a time, the page paid for a
// copy of every piece and then another to join them, the two taking as
// long as a third of the conversion. Past kHeldBytes the pieces go over as
// they are made, so that a large output need not fit in the module's memory.
EM_JS(void, DeliverOutput, (const char* const* pieces, const size_t* lengths, size_t count, double total), {
    const output = new Uint8Array(total);
    for (let i = 0, at = 0; i < count; ++i) {
        const piece = HEAPU32[(pieces >> 2) + i], length = HEAPU32[(lengths >> 2) + i];
        output.set(HEAPU8.subarray(piece, piece + length), at);
        at += length;
    }
    Module["onBatchOutput"](output);
});

constexpr size_t kHeldBytes = size_t{512} << 20;
constexpr size_t kBlockBytes = size_t{8} << 20;

class HeldOutput {
public:
    HeldOutput() = default;
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;
    ~HeldOutput() { Release(); }

    // False when the module's memory is full.
    bool Write(const char* bytes, size_t length)
    {
        while (length > 0) {
            if (blocks_.empty() || lengths_.back() == kBlockBytes) {
                if (total_ >= kHeldBytes) Flush();
                char* block = static_cast<char*>(std::malloc(kBlockBytes));
                if (block == nullptr) return false;
                blocks_.push_back(block);
                lengths_.push_back(0);
            }
            const size_t n = std::min(length, kBlockBytes - lengths_.back());
            std::memcpy(blocks_.back() + lengths_.back(), bytes, n);
            lengths_.back() += n;
            total_ += n;
            bytes += n;
            length -= n;
        }
        return true;
    }

    void Flush()
    {
        if (total_ > 0) DeliverOutput(blocks_.data(), lengths_.data(), blocks_.size(), static_cast<double>(total_));
        Release();
    }

private:
    void Release()
    {
        for (char* block : blocks_) std::free(block);
        blocks_.clear();
        lengths_.clear();
        total_ = 0;
    }

    std::vector<char*> blocks_;
    std::vector<size_t> lengths_;
    size_t total_ = 0;
};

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
    HeldOutput held;
    cookie_io_functions_t toPage{};
    toPage.write = [](void* cookie, const char* bytes, size_t length) -> ssize_t {
        if (!static_cast<HeldOutput*>(cookie)->Write(bytes, length)) {
            errno = ENOMEM;
            return -1;
        }
        return static_cast<ssize_t>(length);
    };
    std::FILE* out = fopencookie(&held, "w", toPage);
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    const BatchSummary summary = RunBatch(in, out, decimalSymbol, 1);
    std::fclose(in);
    std::fclose(out);
    if (summary.outputFailed || summary.inputFailed) return false;
    held.Flush();
    return true;
}

} // extern "C"
