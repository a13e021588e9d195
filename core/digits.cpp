#include "digits.h"

#include <cmath>

#include "powers.h"

namespace ambimint {
namespace {

constexpr uint64_t kTenTo18 = 1000000000000000000ULL;

// N = floor(e * log10(2)) + 1 with log10(2) ~ 19728 / 65536; the shift
// rounds toward minus infinity for negative e as well.
int EstimateIntegerPlaces(int e) { return ((e * 19728) >> 16) + 1; }

// Scales to an integer-valued y and applies the carry of step 5.
uint64_t ScaledInteger(Float80 magnitude, int& n)
{
    Float80 y = std::rint(ScaleByPowerOfTen(magnitude, 18 - n));
    if (y >= static_cast<Float80>(kTenTo18)) {
        y = y / 10;
        ++n;
    }
    return static_cast<uint64_t>(std::rint(y));
}

void WriteEighteen(uint64_t y, std::array<char, 18>& out)
{
    for (int i = 17; i >= 0; --i) {
        out[i] = static_cast<char>('0' + y % 10);
        y /= 10;
    }
}

} // namespace

EighteenDigits GenerateDigits(Float80 value)
{
    EighteenDigits result;
    const int biased = BiasedExponent(value);
    if (biased == 0) return result;
    const Float80 magnitude = std::fabs(value);
    int n = EstimateIntegerPlaces(biased - 16383);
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
    result.isNegative = std::signbit(value);
    result.pointPlace = n;
    WriteEighteen(y, result.digits);
    return result;
}

DigitRecord RoundDigits(const EighteenDigits& digits, int precision, int decimals)
{
    DigitRecord record;
    if (digits.isZero) return record;
    int place = digits.pointPlace;
    const long long wanted = static_cast<long long>(place) + decimals;
    if (wanted < 0) return record;
    int keep = static_cast<int>(wanted < precision ? wanted : precision);
    if (keep > 18) keep = 18;

    record.Digits = digits.digits;
    if (keep < 18 && digits.digits[keep] >= '5') {
        int i = keep - 1;
        while (i >= 0 && record.Digits[i] == '9') {
            record.Digits[i] = '0';
            --i;
        }
        if (i < 0) {
            record.Digits[0] = '1';
            keep = 1;
            ++place;
        } else {
            ++record.Digits[i];
        }
    }
    while (keep > 0 && record.Digits[keep - 1] == '0') --keep;
    if (keep == 0) return DigitRecord{};
    record.PointPlace = static_cast<int16_t>(place);
    record.IsNegative = digits.isNegative;
    record.DigitCount = static_cast<uint8_t>(keep);
    return record;
}

} // namespace ambimint
