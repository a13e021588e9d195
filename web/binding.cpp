// The page's way into the core: plain C functions on bytes in the module's
// memory, so that the JavaScript side needs no generated glue of its own.
// Every answer is the batch tool's or the window's, from the same code.
#include <emscripten/emscripten.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The output is held in the module's memory and handed over once, as one
// array made at its final size: a piece at a time, the page paid for a
// copy of every piece and then another to join them, the two taking as
// long as a third of the conversion. Past kHeldBlocks blocks, or where the
// memory is full, the pieces go over as they are made: a large output need
// not fit in the module's memory.
EM_JS(void, DeliverOutput, (const char* const* pieces, const size_t* lengths, size_t count, double total), {
    const output = new Uint8Array(total);
    for (let i = 0, at = 0; i < count; ++i) {
        const piece = HEAPU32[(pieces >> 2) + i], length = HEAPU32[(lengths >> 2) + i];
        output.set(HEAPU8.subarray(piece, piece + length), at);
        at += length;
    }
    Module["onBatchOutput"](output);
});

constexpr size_t kBlockBytes = size_t{8} << 20;
constexpr size_t kHeldBlocks = 64;  // 512 MiB

class HeldOutput {
public:
    HeldOutput() = default;
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;
    ~HeldOutput() { Release(); }

    void Write(const char* bytes, size_t length)
    {
        while (length > 0) {
            if (count_ == 0 || lengths_[count_ - 1] == kBlockBytes) {
                if (count_ == kHeldBlocks) Flush();
                char* block = static_cast<char*>(std::malloc(kBlockBytes));
                if (block == nullptr) {
                    // A large input leaves no room: what is held goes over,
                    // and these bytes after it as they are.
                    Flush();
                    DeliverOutput(&bytes, &length, 1, static_cast<double>(length));
                    return;
                }
                blocks_[count_] = block;
                lengths_[count_++] = 0;
            }
            size_t& used = lengths_[count_ - 1];
            const size_t n = std::min(length, kBlockBytes - used);
            std::memcpy(blocks_[count_ - 1] + used, bytes, n);
            used += n;
            total_ += n;
            bytes += n;
            length -= n;
        }
    }

    void Flush()
    {
        if (total_ > 0) DeliverOutput(blocks_.data(), lengths_.data(), count_, static_cast<double>(total_));
        Release();
    }

private:
    void Release()
    {
        for (size_t i = 0; i < count_; ++i) std::free(blocks_[i]);
        count_ = 0;
        total_ = 0;
    }

    std::array<char*, kHeldBlocks> blocks_{};
    std::array<size_t, kHeldBlocks> lengths_{};
    size_t count_ = 0;
    size_t total_ = 0;
};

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
// these input bytes, handed to the page's Module.onBatchOutput: once, or
// for a large output a piece at a time (see HeldOutput). False when the
// input could not be read.
EMSCRIPTEN_KEEPALIVE bool ambimint_convert_batch(const char* input, size_t inputLength, char decimalSymbol)
{
    // fmemopen refuses a zero size; no input is no lines.
    if (inputLength == 0) return true;
    std::FILE* in = fmemopen(const_cast<char*>(input), inputLength, "r");
    if (in == nullptr) return false;
    HeldOutput held;
    cookie_io_functions_t toPage{};
    toPage.write = [](void* cookie, const char* bytes, size_t length) -> ssize_t {
        static_cast<HeldOutput*>(cookie)->Write(bytes, length);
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

}  // extern "C"
