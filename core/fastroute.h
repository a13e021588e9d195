// The batch fast route: the texts of the reference route (CalculateLabels,
// FormatGeneral, FormatRounded), made from the 64-bit significands with
// integer arithmetic, for the values it can prove equal. It declines every
// other value, and the caller asks the reference route instead.
//
// Domain: a normal, finite euro amount and a normal, positive rate whose
// row value v = euro * rate lies in [2^-46, 2^60) in magnitude (about
// 1.4e-14 to 1.15e18). There the digit estimate N is -13 to 18, the
// reference scales by the single factor 10^(18-N), 0 <= 18-N <= 31, and
// every step is one x87 operation reproduced exactly:
//   - each product of two significands is taken whole (128 bits) and rounded
//     to 64 bits, to nearest with ties to even, as one fmul;
//   - the scaled value is rounded to an integer, ties to even, as one fistp;
//   - an integer that reached 10^18 is divided by ten and rounded again: the
//     quotient's 6 or 7 fraction bits never move a remainder other than 5
//     across one half, so that is ties to even on the exact tenth;
//   - both texts then round the same 18 digits half away from zero.
// The amount reading has a fast path of its own (FastParseAmount).
// Declined: zero, subnormal, infinite and NaN amounts, row values outside
// the range above (so every overflow), rounded decimals outside 0..4, and
// rounded texts of more than 18 places (from 10^16 at two decimals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "assert.h"
#include "digits.h"
#include "float80.h"

namespace ambimint {

// No text of the fast route is longer: "-1.23456789012345E-13" (21) and
// "-123456789012345678.1234" (24, four decimals).
inline constexpr size_t kFastTextBound = 24;

// The route writes a text in whole words of up to 16 bytes, each starting
// inside the text: room for 15 bytes past its end.
inline constexpr size_t kFastTextRoom = kFastTextBound + 15;

// A text, and whether kPaddedRoom bytes from its start may be read (the
// bytes past its end are read, never written): a reader may then copy a
// short one in one fixed-size move. Only a buffer of that size can make
// the promise.
inline constexpr size_t kPaddedRoom = 32;

class PaddedText {
public:
    PaddedText() = default;
    // Its own bytes only.
    PaddedText(std::string_view text) : text_(text) {}
    PaddedText(const std::string& text) : text_(text) {}
    PaddedText(const char* text) : text_(text) {}
    // The first `length` bytes of `buffer`, with the room.
    template <size_t N>
    requires(N >= kPaddedRoom) PaddedText(const char (&buffer)[N], size_t length) : text_(buffer, length), padded_(true)
    {
        AMBIMINT_ASSERT(length <= N);
    }
    std::string_view text() const { return text_; }
    size_t size() const { return text_.size(); }
    const char* data() const { return text_.data(); }
    // kPaddedRoom bytes from data() may be read.
    bool padded() const { return padded_; }
    operator std::string_view() const { return text_; }
    friend bool operator==(PaddedText a, PaddedText b) { return a.text_ == b.text_; }

private:
    std::string_view text_;
    bool padded_ = false;
};

struct FastTexts {
    char value[kFastTextRoom];  // FormatGeneral of the row value
    uint8_t valueLength = 0;
    char rounded[kFastTextRoom];  // FormatRounded of the row value
    uint8_t roundedLength = 0;
    PaddedText Value() const { return {value, valueLength}; }
    PaddedText Rounded() const { return {rounded, roundedLength}; }
};

// The two texts of the row value euro * rate (rate 1 for the euro row),
// the rounded one with `decimals` decimals. False: declined.
//   (euro of 100 DEM, DEM's rate, 2, '.') -> "100", "100.00"
//   (1, ITL's rate, 0, ',')                -> "1936,27", "1936"
//   (-0.004, 1, 2, '.')                    -> "-0.004", "0.00"
//   (0, 1, 2, '.') and (1e4931, ATS's rate, 2, '.') -> false
bool FastRowTexts(Float80 euro, Float80 rate, int decimals, char decimalSymbol, FastTexts& out);

// The same for several rows of one euro amount at once, rates[i] with
// decimals[i] into out[i], the steps of every row side by side as in
// FastLabelLine. False when any row is declined; out is then unspecified.
//   (euro of 100 DEM, {1, DEM's rate}, {2, 2}, '.') -> {"51.1291881196218", "51.13"}, {"100", "100.00"}
bool FastRowsTexts(Float80 euro, std::span<const Float80> rates, std::span<const int> decimals, char decimalSymbol,
                   std::span<FastTexts> out);

// The same for an amount given in `source`, into the row `target`
// (CurrencyIndex; LUF gives BEF's texts). False: declined.
//   (100, DEM, Euro, '.') -> "51.1291881196218", "51.13"
bool FastConvertRow(Float80 amount, int source, int target, char decimalSymbol, FastTexts& out);

// One batch answer line: the 24 texts of CalculateLabels(amount, source)
// joined by tabs, then "\n". Returns the characters written to `out`, or 0
// when any row is declined. `out` holds the line, and room that the route
// writes past it and then ignores.
//   (1, Euro, '.') -> "1\t1.00\t13.7603\t13.76\t...\t200.482\t200\n"
inline constexpr size_t kFastLineBound = 24 * (kFastTextBound + 1) + 32;
inline constexpr size_t kFastRowBuffer = 2 * (kFastTextBound + 1) + 32;
// The digit work of several rows at once, by the processor's features: Auto
// takes AVX2 where the processor has it, Portable never does (the route of
// ARM, the web page and the software Float80), and Avx2 insists, for a
// caller that asked FastAvx2Available() first. Every route writes the same
// bytes.
enum class FastVectorRoute : uint8_t { Auto, Portable, Avx2 };
bool FastAvx2Available();
size_t FastLabelLine(Float80 amount, int source, char decimalSymbol, std::span<char, kFastLineBound> out,
                     FastVectorRoute route = FastVectorRoute::Auto);

// TryParseAmount for the common texts: blanks, a sign, at most 19 digits
// with at most one decimal symbol, blanks; no exponent. M is then exact in
// 64 bits and the reference's scaling one division by 10^(fraction
// digits), so the value is the same bits. False: declined, for the
// reference to read (whether the text is an amount or not).
//   " -12.50 " -> -12.5    "-0" -> -0.0    "1e3", "", "x" -> false
bool FastParseAmount(std::string_view text, char decimalSymbol, Float80& value);

// The steps, each what one reference step gives, for their own tests.

// a * b as one fmul rounds it. False for an operand that is not normal or
// a product outside the normal range.
//   (3, 0.1L) -> the same bits as 3 * 0.1L on the x87; (0, 1) -> false
bool FastProduct(Float80 a, Float80 b, Float80& product);

// The eight digits of n < 10^8 as values 0..9, one a byte, the first in
// the lowest byte: 12345678 -> 0x0807060504030201.
uint64_t FastEightDigits(uint32_t n);
// The same for n < 10^4 in four bytes: 1234 -> 0x04030201.
uint32_t FastFourDigits(uint32_t n);

// The 15 digits of 10^14 <= q < 10^15 as text; returns how many there are
// up to the last that is not 0: 123450000000000 -> "123450000000000", 5.
int FastFifteenDigits(uint64_t q, char* out);
// The same for q[i] into the 15 bytes at out + 15 * i and counts[i], for
// 1 <= q[i] < 10^15 (leading zeros kept), by the digit route asked for.
void FastFifteenDigitsOfRows(std::span<const uint64_t> q, char* out, int* counts, FastVectorRoute route);

// GenerateDigits(value), for a value in the domain; false outside it.
//   2.675 -> 267500000000000000 (of the Float80 nearest to it), 1
bool FastEighteenDigits(Float80 value, EighteenDigits& out);

// The general and the rounded text of digits already made, for digits in
// [10^17, 10^18), a point place from -90 to 90 and 0..4 decimals with
// point place + decimals at most 18; false otherwise.
//   {267500000000000000, point 1}, 2 -> "2.675", "2.68"
bool FastTextsOfDigits(const EighteenDigits& digits, int decimals, char decimalSymbol, FastTexts& out);

}  // namespace ambimint
