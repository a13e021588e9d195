#include "format.h"

#include <array>
#include <cstring>

namespace ambimint {
namespace {

// Writes through a raw pointer into a string sized for the worst case
// first: the texts are short and made millions of times in a batch.
class Writer {
public:
    Writer(std::string& out, size_t bound) : out_(out)
    {
        out_.resize(bound);
        p_ = out_.data();
    }
    ~Writer() { out_.resize(static_cast<size_t>(p_ - out_.data())); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Put(char c) { *p_++ = c; }
    void Put(std::string_view s)
    {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void Fill(char c, size_t n)
    {
        std::memset(p_, c, n);
        p_ += n;
    }

private:
    std::string& out_;
    char* p_;
};

void PutExponent(int exponent, Writer& out)
{
    out.Put('E');
    if (exponent < 0) {
        out.Put('-');
        exponent = -exponent;
    }
    char buffer[8];
    int length = 0;
    do {
        buffer[length++] = static_cast<char>('0' + exponent % 10);
        exponent /= 10;
    } while (exponent > 0);
    while (length > 0) out.Put(buffer[--length]);
}

// The character a placeholder writes for place p (1 = units, 0 = first
// decimal), or 0 for nothing.
char PlaceCharacter(const Pattern& pattern, const DigitRecord& digits, int p)
{
    const int e = digits.PointPlace;
    if (p > e) {
        if (p >= 1) return p <= pattern.mandatoryInteger ? '0' : 0;
        return '0';
    }
    const int index = e - p;  // 0-based digit of the DigitString
    if (index < digits.DigitCount) return digits.Digits[static_cast<size_t>(index)];
    if (p >= 1) return '0';
    return 1 - p <= pattern.mandatoryDecimals ? '0' : 0;
}

void WritePlace(const Pattern& pattern, const DigitRecord& digits, int p, char decimalSymbol, Writer& out)
{
    const char c = PlaceCharacter(pattern, digits, p);
    if (c == 0) return;
    if (p == 0) out.Put(decimalSymbol);
    out.Put(c);
}

// The rounded columns' patterns ("0." and "0.00": one integer "0", then
// only "0"s) written directly; the same text the general layout gives.
void LayOutFixed(int decimals, const DigitRecord& digits, char decimalSymbol, std::string& out)
{
    const int e = digits.PointPlace;
    const int count = digits.DigitCount;
    Writer writer(out, 1 + static_cast<size_t>(e > 1 ? e : 1) + 1 + static_cast<size_t>(decimals));
    if (digits.IsNegative) writer.Put('-');
    if (e >= 1) {
        const int shown = count < e ? count : e;
        writer.Put(std::string_view(digits.Digits.data(), static_cast<size_t>(shown)));
        writer.Fill('0', static_cast<size_t>(e - shown));
    } else {
        writer.Put('0');
    }
    if (decimals == 0) return;
    writer.Put(decimalSymbol);
    for (int p = 0; p > -decimals; --p) {
        const int index = e - p;
        writer.Put(p > e || index >= count ? '0' : digits.Digits[static_cast<size_t>(index)]);
    }
}

void LayOut(const Pattern& pattern, const DigitRecord& digits, char decimalSymbol, std::string& out)
{
    if (pattern.fixedDecimals) {
        LayOutFixed(pattern.decimals, digits, decimalSymbol, out);
        return;
    }
    // Sign, literals, one character per place (the first placeholder may
    // cover up to 18 integer places) and the decimal symbol.
    Writer writer(out, 1 + pattern.literalLength + static_cast<size_t>(pattern.placeholders) + 18 + 1);
    if (digits.IsNegative) writer.Put('-');
    int k = 0;
    for (const Pattern::Element& element : pattern.elements) {
        switch (element.kind) {
        case Pattern::Kind::Literal: writer.Put(element.literal); break;
        case Pattern::Kind::Point: break;
        case Pattern::Kind::Placeholder: {
            ++k;
            const int place = pattern.integerPlaces - k + 1;
            if (k == 1 && digits.PointPlace > pattern.integerPlaces) {
                // Integer digits without a placeholder of their own all go to the first one.
                const int lowest = place >= 1 ? place : 1;
                for (int p = digits.PointPlace; p > lowest; --p) WritePlace(pattern, digits, p, decimalSymbol, writer);
                if (place < 1) WritePlace(pattern, digits, 1, decimalSymbol, writer);
            }
            WritePlace(pattern, digits, place, decimalSymbol, writer);
            break;
        }
        }
    }
}

// The overflow check keeps infinities from the formatters; should one
// arrive anyway it is named, not shown as a number.
bool WriteNonFinite(Float80 value, std::string& out)
{
    if (!IsOverflow(value)) return false;
    if (value != value)
        out = "NAN";
    else
        out = value < 0 ? "-INF" : "INF";
    return true;
}

}  // namespace

void FormatGeneral(const DigitRecord& digits, char decimalSymbol, std::string& out)
{
    Writer writer(out, 32);
    if (digits.IsZero()) {
        writer.Put('0');
        return;
    }
    if (digits.IsNegative) writer.Put('-');
    const std::string_view s = digits.DigitString();
    const int e = digits.PointPlace;
    const int count = static_cast<int>(s.size());
    if (e >= 1 && e <= 15) {
        if (count <= e) {
            writer.Put(s);
            writer.Fill('0', static_cast<size_t>(e - count));
        } else {
            writer.Put(s.substr(0, static_cast<size_t>(e)));
            writer.Put(decimalSymbol);
            writer.Put(s.substr(static_cast<size_t>(e)));
        }
    } else if (e >= -3 && e <= 0) {
        writer.Put('0');
        writer.Put(decimalSymbol);
        writer.Fill('0', static_cast<size_t>(-e));
        writer.Put(s);
    } else {
        writer.Put(s[0]);
        if (count > 1) {
            writer.Put(decimalSymbol);
            writer.Put(s.substr(1));
        }
        PutExponent(e - 1, writer);
    }
}

std::string FormatGeneral(Float80 value, char decimalSymbol)
{
    std::string out;
    if (!WriteNonFinite(value, out)) FormatGeneral(DecimalDigits(value, 15, kAnyDecimals), decimalSymbol, out);
    return out;
}

Pattern CompilePattern(std::string_view text)
{
    Pattern pattern;
    pattern.empty = text.empty();
    int firstZero = -1, lastZero = -1;
    bool pointSeen = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '0' || c == '#') {
            if (c == '0') {
                if (firstZero < 0) firstZero = pattern.placeholders;
                lastZero = pattern.placeholders;
            }
            ++pattern.placeholders;
            if (!pointSeen) ++pattern.integerPlaces;
            pattern.elements.push_back({Pattern::Kind::Placeholder, {}});
        } else if (c == '.') {
            pointSeen = true;
            pattern.elements.push_back({Pattern::Kind::Point, {}});
        } else if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? text.size() : close;
            pattern.elements.push_back({Pattern::Kind::Literal, std::string(text.substr(i + 1, end - i - 1))});
            pattern.literalLength += end - i - 1;
            i = close == std::string_view::npos ? text.size() : close;
        } else {
            // Not an element our patterns use: copied as it stands.
            pattern.elements.push_back({Pattern::Kind::Literal, std::string(1, c)});
            ++pattern.literalLength;
        }
    }
    pattern.decimals = pattern.placeholders - pattern.integerPlaces;
    pattern.fixedDecimals = text.size() >= 2 && text.substr(0, 2) == "0." &&
                            text.find_first_not_of('0', 2) == std::string_view::npos;
    if (firstZero >= 0) {
        const int mi = pattern.integerPlaces - firstZero;
        pattern.mandatoryInteger = mi > 0 ? mi : 0;
        const int mf = (lastZero + 1) - pattern.integerPlaces;
        pattern.mandatoryDecimals = mf > 0 ? mf : 0;
    }
    return pattern;
}

void FormatPattern(const Pattern& pattern, const EighteenDigits& digits, char decimalSymbol, std::string& out)
{
    if (pattern.empty) {
        FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out);
        return;
    }
    const DigitRecord rounded = RoundDigits(digits, 18, pattern.decimals);
    if (rounded.PointPlace > 18) {
        FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out);
        return;
    }
    LayOut(pattern, rounded, decimalSymbol, out);
}

void FormatPattern(const Pattern& pattern, Float80 value, char decimalSymbol, std::string& out)
{
    if (WriteNonFinite(value, out)) return;
    FormatPattern(pattern, GenerateDigits(value), decimalSymbol, out);
}

std::string FormatPattern(std::string_view pattern, Float80 value, char decimalSymbol)
{
    std::string out;
    FormatPattern(CompilePattern(pattern), value, decimalSymbol, out);
    return out;
}

void FormatRounded(const EighteenDigits& digits, int decimals, char decimalSymbol, std::string& out)
{
    if (decimals < 0) decimals = 0;
    const DigitRecord rounded = RoundDigits(digits, 18, decimals);
    if (rounded.PointPlace > 18)
        FormatGeneral(RoundDigits(digits, 15, kAnyDecimals), decimalSymbol, out);
    else
        LayOutFixed(decimals, rounded, decimalSymbol, out);
}

std::string FormatRounded(Float80 value, int decimals, char decimalSymbol)
{
    std::string out;
    if (!WriteNonFinite(value, out)) FormatRounded(GenerateDigits(value), decimals, decimalSymbol, out);
    return out;
}

std::string FormatPercent(int n) { return std::to_string(n) + " %"; }

}  // namespace ambimint
