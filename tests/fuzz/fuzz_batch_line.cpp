// One batch-tool input line of any bytes: exactly one answer line, either
// an ERROR line or 24 tab-separated texts.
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
    }
    return 0;
}
