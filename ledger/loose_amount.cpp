#include "loose_amount.h"

#include <algorithm>

#include "core/currency.h"
#include "core/rates.h"

namespace ambimint {
namespace {

constexpr CurrencySymbol kSymbols[] = {
    {"€", Euro},  {"DM", DEM},   {"FF", FRF},  {"F", FRF},    {"öS", ATS},   {"S", ATS},   {"bfr", BEF},
    {"FB", BEF},  {"lfr", LUF},  {"hfl", NLG}, {"ƒ", NLG},    {"Lit.", ITL}, {"Lit", ITL}, {"L.", ITL},
    {"IR£", IEP}, {"Ptas", ESP}, {"Pta", ESP}, {"Esc.", PTE}, {"Esc", PTE},  {"Fmk", FIM}, {"mk", FIM},
};

// The text with its Latin letters in capitals, ASCII and U+00E0..U+00FE
// ("öS" -> "ÖS"), so that a symbol matches in any case beyond ASCII too.
std::string Capitals(std::string_view utf8)
{
    std::string upper(utf8);
    for (size_t i = 0; i < upper.size(); ++i) {
        unsigned char& c = reinterpret_cast<unsigned char&>(upper[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < upper.size()) {
            unsigned char& next = reinterpret_cast<unsigned char&>(upper[++i]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) next = static_cast<unsigned char>(next - 0x20);
        }
    }
    return upper;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::span<const CurrencySymbol> CurrencySymbols() { return kSymbols; }

LooseAmounts::LooseAmounts(Encoding encoding)
{
    auto add = [&](std::string_view utf8, int currency) {
        if (std::optional<std::string> bytes = ToWorkingBytes(utf8, encoding)) symbols_.emplace_back(*bytes, currency);
    };
    for (const CurrencySymbol& symbol : kSymbols) {
        add(symbol.text, symbol.currency);
        if (const std::string upper = Capitals(symbol.text); upper != symbol.text) add(upper, symbol.currency);
    }
    for (int i = 0; i < kRateCount; ++i) add(Rates()[static_cast<size_t>(i)].code, i);
    add("EUR", Euro);
    std::stable_sort(symbols_.begin(), symbols_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    if (std::optional<std::string> minus = ToWorkingBytes("\u2212", encoding)) minus_ = *minus;
    for (const char* blank : {"\u00A0", "\u202F"})
        if (std::optional<std::string> bytes = ToWorkingBytes(blank, encoding)) blanks_.push_back(*bytes);
}

std::string_view LooseAmounts::TrimBlanks(std::string_view text) const
{
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        if (text.front() == ' ' || text.front() == '\t') {
            text.remove_prefix(1);
            trimmed = true;
        }
        if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
            trimmed = true;
        }
        for (const std::string& blank : blanks_) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                trimmed = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::optional<int> LooseAmounts::Currency(std::string_view text) const
{
    for (const auto& [symbol, currency] : symbols_)
        if (SameIgnoringAsciiCase(text, symbol)) return currency;
    return std::nullopt;
}

std::optional<std::pair<int, size_t>> LooseAmounts::SymbolAt(std::string_view text, bool atEnd) const
{
    for (const auto& [symbol, currency] : symbols_) {
        if (symbol.size() > text.size()) continue;
        const std::string_view part = atEnd ? text.substr(text.size() - symbol.size()) : text.substr(0, symbol.size());
        if (!SameIgnoringAsciiCase(part, symbol)) continue;
        // "DMark" is no "DM": a letter must not go on where the symbol ends.
        if (symbol.size() < text.size()) {
            const char next = atEnd ? text[text.size() - symbol.size() - 1] : text[symbol.size()];
            if (IsAsciiLetter(next) && IsAsciiLetter(atEnd ? symbol.front() : symbol.back())) continue;
        }
        return std::make_pair(currency, symbol.size());
    }
    return std::nullopt;
}

bool LooseAmounts::TakeSign(std::string_view& text, bool atEnd, bool& negative, int& signs) const
{
    auto take = [&](std::string_view sign) {
        if (sign.empty() || !(atEnd ? text.ends_with(sign) : text.starts_with(sign))) return false;
        if (atEnd)
            text.remove_suffix(sign.size());
        else
            text.remove_prefix(sign.size());
        text = TrimBlanks(text);
        ++signs;
        return true;
    };
    if (take("-") || take(minus_)) {
        negative = true;
        return true;
    }
    return !atEnd && take("+");
}

bool LooseAmounts::Read(std::string_view text, std::string& number, int& currency) const
{
    currency = -1;
    bool negative = false;
    int signs = 0;
    text = TrimBlanks(text);
    // Excel's text forms: '1234,56 and ="1.234,56".
    if (text.size() >= 3 && text.starts_with("=\"") && text.ends_with('"'))
        text = TrimBlanks(text.substr(2, text.size() - 3));
    else if (text.starts_with('\''))
        text = TrimBlanks(text.substr(1));
    {  // the accounting zero: "-", "- €"
        std::string_view rest = text;
        int named = -1;
        if (const auto symbol = SymbolAt(rest, false)) {
            named = symbol->first;
            rest = TrimBlanks(rest.substr(symbol->second));
        } else if (const auto symbolAtEnd = SymbolAt(rest, true)) {
            named = symbolAtEnd->first;
            rest = TrimBlanks(rest.substr(0, rest.size() - symbolAtEnd->second));
        }
        if (rest == "-") {
            number.assign(1, '0');  // not = "0": GCC 12 sees a false overlap under the sanitizers
            currency = named;
            return true;
        }
    }
    auto takeSymbol = [&](bool atEnd) {
        const std::optional<std::pair<int, size_t>> symbol = SymbolAt(text, atEnd);
        if (!symbol) return true;
        if (currency >= 0) return false;  // one symbol at most
        currency = symbol->first;
        if (atEnd)
            text.remove_suffix(symbol->second);
        else
            text.remove_prefix(symbol->second);
        text = TrimBlanks(text);
        return true;
    };
    auto parenthesised = [&] {
        if (text.size() < 2 || text.front() != '(' || text.back() != ')') return;
        text = TrimBlanks(text.substr(1, text.size() - 2));
        negative = true;
        ++signs;
    };
    parenthesised();                         // "(DM 100)"
    TakeSign(text, false, negative, signs);  // "-DM 100"
    if (!takeSymbol(false)) return false;
    if (signs == 0) parenthesised();         // "DM (100)"
    TakeSign(text, false, negative, signs);  // "DM -100"
    TakeSign(text, true, negative, signs);   // "100 DM-"
    if (!takeSymbol(true)) return false;
    TakeSign(text, true, negative, signs);  // "100- DM"
    if (signs == 0) parenthesised();        // "(100) DM"
    if (signs > 1 || text.empty()) return false;
    if (text.front() == '-' || text.front() == '+') return false;
    number.clear();
    if (negative) number.push_back('-');
    number.append(text.data(), text.size());
    return true;
}

}  // namespace ambimint
