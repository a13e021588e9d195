#include "digits.h"

#include <cstring>
#include <utility>

#include "decimal_tables.h"
#include "powers.h"

namespace ambimint {
namespace {

// Scales to an integer y; one that rounded up to 10^18 is divided by ten
// again, rounded, and N grows by one. With N the
// integer places or one fewer, y stays below 2 * 10^18 < 2^63.
uint64_t ScaledInteger(Float80 magnitude, int& n)
{
    int64_t y = RoundToInt64(ScaleByPowerOfTen(magnitude, 18 - n));
    if (y >= static_cast<int64_t>(kTenTo18)) {
        y = RoundToInt64(static_cast<Float80>(y) / 10);
        ++n;
    }
    return static_cast<uint64_t>(y);
}

int CountDigits(uint64_t v)
{
    int n = 1;
    while (n < 19 && v >= kPowersOfTen[n]) ++n;
    return n;
}

// The `count` digits of v < 10^9, right to left, in 32-bit arithmetic.
void WriteDigits32(uint32_t v, int count, char* out)
{
    int i = count;
    while (i >= 2) {
        const uint32_t pair = v % 100;
        v /= 100;
        i -= 2;
        std::memcpy(out + i, kDigitPairs + 2 * size_t{pair}, 2);
    }
    if (i == 1) out[0] = static_cast<char>('0' + v);
}

// The `count` digits of v, right to left.
void WriteDigits(uint64_t v, int count, char* out)
{
    if (count <= 9) {
        WriteDigits32(static_cast<uint32_t>(v), count, out);
        return;
    }
    WriteDigits32(static_cast<uint32_t>(v % 1000000000), 9, out + count - 9);
    WriteDigits32(static_cast<uint32_t>(v / 1000000000), count - 9, out);
}

}  // namespace

EighteenDigits GenerateDigits(Float80 value)
{
    EighteenDigits result;
    // Infinities, NaNs and the x87's unsupported encodings have no digits.
    if (HasZeroExponent(value) || IsOverflow(value)) return result;
    const Float80 magnitude = Abs(value);
    int n = EstimateIntegerPlaces(UnbiasedExponent(value));
    uint64_t y = ScaledInteger(magnitude, n);
    // Far below 1 the estimate can exceed the integer places by one, which
    // would leave a leading 0 and only 17 digits; estimate again, one lower.
    if (y < kTenTo18 / 10) {
        int lower = n - 1;
        const uint64_t again = ScaledInteger(magnitude, lower);
        if (again >= kTenTo18 / 10) {
            y = again;
            n = lower;
        }
    }
    result.isZero = false;
    result.isNegative = value < 0;  // nonzero here, so the sign bit
    result.pointPlace = n;
    result.digits = y;
    return result;
}

// Rounding on the integer: digit s(c+1) >= 5 exactly when the remainder
// below the kept digits is at least half of their unit.
DigitRecord RoundDigits(const EighteenDigits& digits, int precision, int decimals)
{
    // One named result on every path, so it is built in place: copying it
    // right after its bytes were stored one pair at a time stalls.
    DigitRecord record;
    if (digits.isZero) return record;
    int place = digits.pointPlace;
    const long long wanted = static_cast<long long>(place) + decimals;
    if (wanted < 0) return record;
    int keep = static_cast<int>(wanted < precision ? wanted : precision);
    if (keep > 18) keep = 18;

    uint64_t kept = digits.digits;
    if (keep < 18) {
        const uint64_t unit = kPowersOfTen[18 - keep];
        uint64_t rest;
        kept = DivideByPowerOfTen(digits.digits, 18 - keep, rest);
        if (rest >= unit / 2) {
            ++kept;
            if (kept == kPowersOfTen[keep]) {  // a carry out of d1 leaves "1"
                kept = 1;
                keep = 1;
                ++place;
            }
        }
    }
    if (kept == 0) return record;
    // A leading 0 among the 18 digits moves the point, it is not a digit.
    int count = keep;
    if (digits.digits < kPowersOfTen[17]) {
        count = CountDigits(kept);
        place -= keep - count;
    }
    // Trailing zeros, eight, four, two and one at a time.
    for (const auto& [power, digitsOff] : {std::pair{100000000ULL, 8}, std::pair{10000ULL, 4}, std::pair{100ULL, 2}}) {
        while (kept % power == 0) {
            kept /= power;
            count -= digitsOff;
        }
    }
    if (kept % 10 == 0) {
        kept /= 10;
        --count;
    }
    record.PointPlace = static_cast<int16_t>(place);
    record.IsNegative = digits.isNegative;
    record.DigitCount = static_cast<uint8_t>(count);
    WriteDigits(kept, count, record.Digits.data());
    return record;
}

}  // namespace ambimint
