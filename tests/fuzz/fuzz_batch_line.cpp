// One batch-tool input line of any bytes: exactly one answer line, either
// an ERROR line or 24 tab-separated texts; the answer the chunks write in
// place, where given, byte for byte the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "batch/batch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (line.find('\n') != std::string_view::npos) return 0;  // the reader splits there
    static ambimint::BatchConverter dot('.'), comma(',');
    for (ambimint::BatchConverter* converter : {&dot, &comma}) {
        std::string out;
        const bool ok = converter->ConvertLine(line, out);
        FUZZ_CHECK(!out.empty() && out.back() == '\n', "the answer ends its line");
        FUZZ_CHECK(std::count(out.begin(), out.end(), '\n') == 1, "one answer line");
        if (ok)
            FUZZ_CHECK(std::count(out.begin(), out.end(), '\t') == 23, "24 fields");
        else
            FUZZ_CHECK(out.rfind("ERROR\t", 0) == 0, "an ERROR line");
        // The chunks' in-place answer, where it is given, is the same line.
        char inPlace[ambimint::kFastLineBound];
        const size_t length = converter->ConvertLineInPlace(line, inPlace);
        if (length > 0) FUZZ_CHECK(ok && std::string_view(inPlace, length) == out, "the in-place answer is the line's");
    }
    return 0;
}
