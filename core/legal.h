// Conversions as the euro regulations define them, in exact decimal
// arithmetic: no binary floating point decides any digit. The rate is one
// euro in the national currency, used as it stands; national -> euro is the
// amount / rate, euro -> national the amount * rate; national -> another
// national goes through the euro amount, which --triangulate rounds first.
//
// The texts keep the window's layouts, applied to the exact result: the
// value text rounded half away from zero to 15 significant digits, the
// rounded text to the currency's decimals with every digit of the result
// (the general text from 10^18 on). A result of 10^4932 or more in
// magnitude is the overflow error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "calculate.h"

namespace ambimint {

struct LegalOptions {
    // 0: national -> national through the exact euro amount; N >= 3: through
    // the euro amount rounded half away from zero to N decimals.
    int triangulate = 0;
    // Rounded texts away from zero whenever anything is left beyond the
    // decimals (2000 BGN -> 1022.59 EUR, not 1022.58); value texts unchanged.
    bool roundUp = false;
};

inline constexpr int kMinTriangulation = 3;
inline constexpr int kMaxTriangulation = 1000;

// One converter per thread; it keeps the last amount and reuses its storage.
class LegalConverter {
public:
    LegalConverter(char decimalSymbol, LegalOptions options);
    ~LegalConverter();
    LegalConverter(const LegalConverter&) = delete;
    LegalConverter& operator=(const LegalConverter&) = delete;

    // Takes the amount in `source` (0..21, see rates.h). False for a text
    // the window refuses; the amount is then the exact decimal the text spells
    // ("0.1" is one tenth, "1e-4999" is 10^-4999). Only a text within a few
    // tens of digits of the Float80 limit, which is what the window's rule
    // refuses by, is decided by the window's own reading.
    bool SetAmount(std::string_view text, int source);

    // The texts of one target (0..21). False on overflow, texts untouched.
    //   "100" DEM -> FRF: "335.385488513828", "335.39"
    //   the same with triangulate 3 (through 51.129 EUR): "335.38425453", "335.38"
    //   "2000" BGN -> Euro with roundUp: "1022.58376239244", "1022.59"
    bool Convert(int target, std::string& value, std::string& rounded);

    // The window's twenty-four texts (rows 0..11, LUF computed, not copied),
    // stopping at the first overflow as CalculateLabels does.
    void Labels(LabelTexts& out);
    // The same twenty-four texts appended to `out`, tab-separated; false on
    // an overflow, with `out` untouched.
    bool AppendLabels(std::string& out);

    // Which route answered the last Convert: for tests and the fuzz target.
    bool LastWasFast() const { return lastFast_; }
    // Forces the bignum route: the reference the fast one is checked against.
    void SetFastRouteEnabled(bool enabled) { fastEnabled_ = enabled; }

    struct Amount;

private:
    char decimalSymbol_;
    LegalOptions options_;
    int source_ = 0;
    bool fastEnabled_ = true;
    bool lastFast_ = false;
    std::unique_ptr<Amount> amount_;
};

}  // namespace ambimint
