// Amounts as spreadsheets and banks display them: a currency symbol or
// code before or after the number, and negatives in parentheses, with a
// trailing minus or with U+2212. Only on request: the window's strict
// reading stays the default.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger/encoding.h"

namespace ambimint {

struct CurrencySymbol {
    std::string_view text;  // UTF-8
    int currency;           // 0..21 of core/rates.h
};

// The symbols and abbreviations read besides the 22 codes (and "EUR"),
// letters in any case ("ÖS" too): "DM", "FF", "F", "€", "öS", "S", "bfr",
// "FB", "lfr", "hfl", "ƒ", "Lit.", "Lit", "L.", "IR£", "Ptas", "Pta",
// "Esc.", "Esc", "Fmk", "mk".
std::span<const CurrencySymbol> CurrencySymbols();

class LooseAmounts {
public:
    // The symbols that have bytes in `encoding` (the ledger's working bytes).
    explicit LooseAmounts(Encoding encoding);

    // The currency a whole text names: "DM" -> DEM, "€" -> Euro, "dem" -> DEM.
    std::optional<int> Currency(std::string_view text) const;

    // The amount as the core reads amounts, into `number`, and the currency
    // its symbol names (-1 for none); false for two symbols or two signs.
    // What is left is the core's reading to accept or refuse.
    //   "DM 100,00" -> "100,00", DEM    "(100,00)" -> "-100,00", -1
    //   "100,00- €" -> "-100,00", Euro  "−5 FF" -> "-5", FRF   "DM 5 FF" -> false
    //   Excel's "'1234,56" and "=\"1.234,56\"" -> the number; the accounting zero "- €" -> "0", Euro
    bool Read(std::string_view text, std::string& number, int& currency) const;

private:
    std::string_view TrimBlanks(std::string_view text) const;
    // The longest symbol at the start (or end) of text that no letter
    // continues: its currency and length.
    std::optional<std::pair<int, size_t>> SymbolAt(std::string_view text, bool atEnd) const;
    bool TakeSign(std::string_view& text, bool atEnd, bool& negative, int& signs) const;

    std::vector<std::pair<std::string, int>> symbols_;  // longest first
    std::string minus_;                                 // U+2212, if the encoding has it
    std::vector<std::string> blanks_;                   // U+00A0, U+202F where they have bytes
};

}  // namespace ambimint
