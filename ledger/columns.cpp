#include "columns.h"

#include <algorithm>
#include <limits>
#include <functional>

#include "core/currency.h"
#include "core/parse.h"

namespace ambimint::ledger {
namespace {

// Exact name first, then the name in any case, then in any case with the
// blanks of "a, b, c" headers around it, then a column number. Where the
// first of these that matches matches two columns, neither is taken:
// `twice` gets them.
std::optional<int> FindColumn(std::string_view wanted, const CsvRecord& header, std::pair<int, int>& twice)
{
    auto name = [&](int i) -> std::string_view { return header.kept[static_cast<size_t>(i)].text; };
    const std::function<bool(int)> matches[] = {
        [&](int i) { return name(i) == wanted; },
        [&](int i) { return EqualsIgnoringCase(name(i), wanted); },
        [&](int i) { return EqualsIgnoringCase(TrimSpaces(name(i)), TrimSpaces(wanted)); },
    };
    for (const auto& match : matches) {
        int found = -1;
        for (int i = 0; i < header.fieldCount; ++i) {
            if (!match(i)) continue;
            if (found >= 0) {
                twice = {found, i};
                return std::nullopt;
            }
            found = i;
        }
        if (found >= 0) return found;
    }
    const std::optional<int> number = ColumnNumber(wanted);
    if (number && *number < header.fieldCount) return number;
    return std::nullopt;
}

// Why `option` finds no column `name` in `header`: two columns of that
// name, or a header of one field in a file of another delimiter.
std::string NoColumnText(const char* option, const std::string& name, const CsvRecord& header,
                         std::pair<int, int> twice, std::string_view delimiter)
{
    if (twice.first >= 0)
        return std::string(option) + ": the header has more than one column '" + name + "' (" +
               std::to_string(twice.first + 1) + " and " + std::to_string(twice.second + 1) +
               "); name it by its number, such as " + option + " " + std::to_string(twice.first + 1);
    const std::string missing = std::string(option) + ": the header has no column '" + name + "'";
    if (header.fieldCount == 1 && !header.kept.empty()) {
        const std::string_view text = header.kept[0].text;
        char likely = 0;
        long most = 0;
        for (const char c : {';', ',', '\t', '|'}) {
            const long n = std::count(text.begin(), text.end(), c);
            if (n > most && delimiter != std::string_view(&c, 1)) {
                most = n;
                likely = c;
            }
        }
        if (likely == '\t')
            return missing + "; the header is one field; the file looks tab-separated: try --delimiter tab";
        if (likely != 0)
            return missing + "; the header is one field; the file looks '" + likely + "'-separated: try --delimiter '" +
                   likely + "'";
    }
    return missing;
}

}  // namespace

std::optional<int> ColumnNumber(std::string_view text)
{
    const std::optional<int> number = ReadBoundedInt(text, 1, std::numeric_limits<int>::max());
    if (!number) return std::nullopt;
    return *number - 1;
}

std::optional<Columns> FindColumns(const LedgerOptions& options, const WorkingTexts& working, const CsvRecord& header,
                                   std::string& problem)
{
    Columns columns;
    std::pair<int, int> twice{-1, -1};
    const std::optional<int> amount = FindColumn(working.amountColumn, header, twice);
    if (!amount) {
        problem = NoColumnText("--amount", options.amountColumn, header, twice, working.delimiter);
        return std::nullopt;
    }
    columns.amount = *amount;
    if (working.currencyColumn) {
        const std::optional<int> currency = FindColumn(*working.currencyColumn, header, twice);
        if (!currency) {
            problem = NoColumnText("--currency", *options.currencyColumn, header, twice, working.delimiter);
            return std::nullopt;
        }
        columns.currency = *currency;
    }
    return columns;
}

std::string AddedColumnClash(const CsvRecord& header, const std::vector<std::string>& addedNames)
{
    // A second column of the same name would hide the first from a
    // reader going by names: a ledger converted before, say.
    for (const std::string& name : addedNames) {
        for (int i = 0; i < header.fieldCount; ++i) {
            if (EqualsIgnoringCase(TrimSpaces(header.kept[static_cast<size_t>(i)].text), TrimSpaces(name)))
                return "the header already has a column '" + name + "'";
        }
    }
    return {};
}

std::optional<Columns> NumberedColumns(const LedgerOptions& options, std::string& problem)
{
    Columns columns;
    const std::optional<int> amount = ColumnNumber(options.amountColumn);
    if (!amount) {
        problem = "--amount: with --no-header COLUMN is a number from 1";
        return std::nullopt;
    }
    columns.amount = *amount;
    if (options.currencyColumn) {
        const std::optional<int> currency = ColumnNumber(*options.currencyColumn);
        if (!currency) {
            problem = "--currency: with --no-header COLUMN is a number from 1";
            return std::nullopt;
        }
        columns.currency = *currency;
    }
    return columns;
}

std::string NoHeaderProblem(const LedgerOptions& options)
{
    // A column by name cannot be found in no header at all.
    if (!ColumnNumber(options.amountColumn))
        return "--amount: the input ends before its header, so it has no column '" + options.amountColumn + "'";
    if (options.currencyColumn && !ColumnNumber(*options.currencyColumn))
        return "--currency: the input ends before its header, so it has no column '" + *options.currencyColumn + "'";
    return {};
}

}  // namespace ambimint::ledger
