/*
 * Turns the option texts into the bytes the ledger is worked on in and derives from them how its
 * records are read. TranslateOptions stops at the first text the encoding cannot hold, and the
 * WorkingTexts it returns is what GroupsWithTheDelimiter and KeptColumns work from.
 * SepLineDelimiter needs none of that: it reads the raw first line and finds the delimiter there.
 */
#include "working_texts.h"

#include "core/currency.h"

namespace ambimint::ledger {

std::optional<WorkingTexts> TranslateOptions(const LedgerOptions& options, Encoding encoding,
                                             std::string_view encodingName, std::string& problem)
{
    WorkingTexts working;
    working.encoding = encoding;
    auto inEncoding = [&](const char* option, std::string_view text) -> std::optional<std::string> {
        std::optional<std::string> bytes = ToWorkingBytes(text, encoding);
        if (!bytes)
            problem = std::string(option) + ": '" + std::string(text) + "' cannot be written in " +
                      std::string(encodingName);
        return bytes;
    };
    std::optional<std::string> delimiter = inEncoding("--delimiter", options.delimiter);
    if (!delimiter) return std::nullopt;
    working.delimiter = *delimiter;
    // An option that was not given stays nullopt. One that was given is nullopt only after a
    // failed translation, so the inner test cannot mistake the two.
    if (options.thousandsSeparator) {
        working.thousandsSeparator = inEncoding("--thousands-separator", *options.thousandsSeparator);
        if (!working.thousandsSeparator) return std::nullopt;
    }
    std::optional<std::string> amount = inEncoding("--amount", options.amountColumn);
    if (!amount) return std::nullopt;
    working.amountColumn = *amount;
    if (options.currencyColumn) {
        working.currencyColumn = inEncoding("--currency", *options.currencyColumn);
        if (!working.currencyColumn) return std::nullopt;
    }
    return working;
}

bool GroupsWithTheDelimiter(const WorkingTexts& working)
{
    return working.thousandsSeparator && *working.thousandsSeparator == working.delimiter;
}

// A currency column right after the amount needs no such check: the cut
// part would stand there, not a currency.
std::vector<int> KeptColumns(int amountColumn, int currencyColumn, const WorkingTexts& working)
{
    // With amount column 2 and currency column 5 the result is {2, 5, 3}; with currency column 3
    // it is {2, 3, -1}, where -1 means no third column.
    const bool next = GroupsWithTheDelimiter(working) && amountColumn + 1 != currencyColumn;
    return {amountColumn, currencyColumn, next ? amountColumn + 1 : -1};
}

std::optional<std::string> SepLineDelimiter(std::string_view line, bool utf8)
{
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    // Five bytes are "sep=" and at least one more, so line[0] below exists.
    if (line.size() < 5 || !EqualsIgnoringCase(line.substr(0, 4), "sep=")) return std::nullopt;
    line.remove_prefix(4);
    size_t length = 1;
    if (utf8) {
        const unsigned char lead = static_cast<unsigned char>(line[0]);
        // The lead byte gives the length: 0xC2 means 2 bytes. A continuation byte, 0x80 to 0xBF,
        // cannot start a character and gives 0, which is refused.
        length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    }
    if (length == 0 || line.size() < length) return std::nullopt;
    const std::string_view delimiter = line.substr(0, length);
    const std::string_view rest = line.substr(length);
    if (delimiter == "\"" || delimiter == "\r" || delimiter == "\n") return std::nullopt;
    // Only a line break may follow, so "sep=;;" counts as an ordinary line.
    if (!rest.empty() && rest.front() != '\r' && rest.front() != '\n') return std::nullopt;
    if (utf8 && !IsOneCharacter(delimiter)) return std::nullopt;
    return std::string(delimiter);
}

}  // namespace ambimint::ledger
