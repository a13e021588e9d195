// Any input through the in-memory batch (a buffer of the least size, so
// that answers cross it often) and through the streaming one on one
// thread: the same bytes and the same summary.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "batch/batch.h"

namespace {

// Runs the one-thread streaming batch over memory streams and returns the bytes written; the
// counts come back through summary.
std::string Streamed(std::string_view input, char symbol, ambimint::BatchSummary& summary)
{
    // POSIX lets fmemopen refuse a size of zero, so empty input reads from /dev/null, which ends
    // at once.
    std::FILE* in = input.empty() ? std::fopen("/dev/null", "r")
                                  : fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    FUZZ_CHECK(in != nullptr && out != nullptr, "the streams open");
    summary = ambimint::RunBatch(in, out, symbol, 1);
    std::fclose(in);
    std::fclose(out);
    // open_memstream sets bytes and size only on a flush or close, so this copy has to follow
    // fclose(out); the buffer is then the caller's to free.
    std::string result(bytes, size);
    std::free(bytes);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const char symbol : {'.', ','}) {
        ambimint::BatchSummary streamed;
        const std::string expected = Streamed(input, symbol, streamed);
        std::vector<char> buffer(ambimint::kFastLineBound);
        std::string made;
        // Input offset reported by the latest callback. It must rise strictly: after a call with
        // 5, another 5 stops the run, as does an offset past the input's end.
        size_t done = 0;
        const ambimint::BatchSummary summary = ambimint::ConvertBatchBytes(
            input, symbol, buffer, [&](std::string_view answers, size_t inputDone) {
                FUZZ_CHECK(!answers.empty() && answers.back() == '\n', "whole answers");
                FUZZ_CHECK(inputDone > done && inputDone <= input.size(), "the input answered grows");
                done = inputDone;
                made += answers;
            });
        FUZZ_CHECK(made == expected, "the same bytes as the streaming batch");
        // With nothing expected, made is empty too, so the callback never ran and done is still 0
        // whatever the input's size.
        FUZZ_CHECK(expected.empty() || done == input.size(), "the last answers end the input");
        FUZZ_CHECK(summary.lines == streamed.lines && summary.failed == streamed.failed &&
                       summary.firstFailures == streamed.firstFailures,
                   "the same summary");
    }
    return 0;
}
