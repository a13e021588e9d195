#include "ledger.h"

#include <charconv>

#include "ledger/csv.h"
#include "ledger/rate_names.h"
#include "core/currency.h"
#include "core/rates.h"

namespace ambimint {
namespace {

constexpr uint64_t kProgressEvery = 1024;  // records between progress calls

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimSpaces(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A 1-based column number as a 0-based index; nullopt for anything else.
std::optional<int> ColumnNumber(std::string_view text)
{
    int number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || !IsDigit(text[0]) || ec != std::errc() || end != text.data() + text.size() || number < 1)
        return std::nullopt;
    return number - 1;
}

// Exact name first, then the name in any case, then in any case with the
// blanks of "a, b, c" headers around it, then a column number.
std::optional<int> FindColumn(std::string_view wanted, const CsvRecord& header)
{
    auto name = [&](int i) -> std::string_view { return header.kept[static_cast<size_t>(i)].text; };
    for (int i = 0; i < header.fieldCount; ++i)
        if (name(i) == wanted) return i;
    for (int i = 0; i < header.fieldCount; ++i)
        if (EqualsIgnoringCase(name(i), wanted)) return i;
    for (int i = 0; i < header.fieldCount; ++i)
        if (EqualsIgnoringCase(TrimSpaces(name(i)), TrimSpaces(wanted))) return i;
    const std::optional<int> number = ColumnNumber(wanted);
    if (number && *number < header.fieldCount) return number;
    return std::nullopt;
}

std::string FieldTooLongText() { return "Field too long (over " + std::to_string(kMaxFieldBytes) + " bytes)."; }

class LedgerWriter {
public:
    LedgerWriter(const LedgerOptions& options, RecordConversion& conversion, CsvOutput& output)
        : options_(options), conversion_(conversion), output_(output), texts_(options.targets.size()),
          numbers_(options.targets.size() * (options.texts == LedgerTexts::Both ? 2 : 1) + 1),
          numbersNeedQuotes_(options.decimalSymbol == options.delimiter || options.decimalSymbol == '"' ||
                             options.decimalSymbol == '\r' || options.decimalSymbol == '\n')
    {
    }

    void Header(std::string_view amountName)
    {
        const std::string base(amountName);
        for (const int target : options_.targets) {
            const std::string name = base + "_" + std::string(Rates()[static_cast<size_t>(target)].code);
            if (options_.texts != LedgerTexts::Value) output_.AppendField(name, options_.delimiter);
            if (options_.texts != LedgerTexts::Rounded) output_.AppendField(name + "_value", options_.delimiter);
        }
        output_.AppendField(base + "_error", options_.delimiter);
    }

    // kept[0] is the amount, kept[1] the currency (when a column names it).
    bool Record(const CsvRecord& record)
    {
        const CsvField& amount = record.kept[0];
        if (record.unclosedQuote) return Fail("A quoted field is not closed.");
        if (!amount.present) return Fail("The record has no amount field.");
        if (amount.tooLong) return Fail(FieldTooLongText());
        if (TrimSpaces(amount.text).empty()) return Blank();
        int source = options_.fromCurrency;
        if (source < 0) {
            const CsvField& currency = record.kept[1];
            if (!currency.present) return Fail("The record has no currency field.");
            if (currency.tooLong) return Fail(FieldTooLongText());
            const std::optional<int> found = names_.Find(TrimSpaces(currency.text));
            if (!found) return Fail(UnknownCurrencyText());
            source = *found;
        }
        std::optional<std::string_view> text = std::string_view(amount.text);
        if (options_.thousandsSeparator) text = RemoveThousandsSeparators(*text, *options_.thousandsSeparator, scratch_);
        if (!text) return Fail("Not a valid value.");
        if (!conversion_.Convert(*text, source, options_.targets, options_.decimalSymbol, texts_, error_))
            return Fail(error_);
        size_t at = 0;  // numbers_ ends with the empty error field
        for (const TargetTexts& t : texts_) {
            if (options_.texts != LedgerTexts::Value) numbers_[at++] = {t.rounded, t.readable};
            if (options_.texts != LedgerTexts::Rounded) numbers_[at++] = {t.value, t.readable};
        }
        // Number texts hold digits, "-", "E" and the decimal symbol only.
        if (numbersNeedQuotes_) {
            for (const PlainText& number : numbers_) output_.AppendField(number.text, options_.delimiter);
        } else {
            output_.AppendPlainFields(numbers_, options_.delimiter);
        }
        return true;
    }

private:
    void EmptyTexts()
    {
        const size_t perTarget = options_.texts == LedgerTexts::Both ? 2 : 1;
        for (size_t i = 0; i < perTarget * options_.targets.size(); ++i) output_.AppendField({}, options_.delimiter);
    }
    bool Blank()
    {
        EmptyTexts();
        output_.AppendField({}, options_.delimiter);
        return true;
    }
    bool Fail(std::string_view message)
    {
        EmptyTexts();
        output_.AppendField(message, options_.delimiter);
        return false;
    }

    const LedgerOptions& options_;
    RecordConversion& conversion_;
    CsvOutput& output_;
    std::vector<TargetTexts> texts_;
    std::vector<PlainText> numbers_;  // the record's added fields
    const bool numbersNeedQuotes_;
    std::string error_;
    std::string scratch_;
    RateNames names_;
};

} // namespace

std::optional<std::string_view> RemoveThousandsSeparators(std::string_view amount, char separator,
                                                          std::string& scratch)
{
    const size_t n = amount.size();
    size_t i = 0;
    while (i < n && amount[i] == ' ') ++i;
    if (i < n && (amount[i] == '+' || amount[i] == '-')) ++i;
    const size_t start = i;
    while (i < n && IsDigit(amount[i])) ++i;
    auto groupFollows = [&](size_t at) { return at + 1 < n && amount[at] == separator && IsDigit(amount[at + 1]); };
    if (!groupFollows(i)) return amount;
    if (i == start || i - start > 3) return std::nullopt;
    scratch.assign(amount.substr(0, i));
    while (groupFollows(i)) {
        const size_t group = i + 1;
        size_t j = group;
        while (j < n && IsDigit(amount[j])) ++j;
        if (j - group != 3) return std::nullopt;
        scratch.append(amount.substr(group, 3));
        i = j;
    }
    scratch.append(amount.substr(i));
    return std::string_view(scratch);
}

std::string UnknownCurrencyText()
{
    std::string text = "Unknown currency; expected ";
    text += RateCodeList();
    return text + ".";
}

LedgerSummary ConvertLedger(std::FILE* in, std::FILE* out, const LedgerOptions& options,
                            RecordConversion& conversion, const LedgerProgress& progress)
{
    LedgerSummary summary;
    CsvReader reader(in, options.delimiter, options.readChunkBytes);
    CsvOutput output(out);
    LedgerWriter writer(options, conversion, output);
    CsvRecord record;
    auto readEnded = [&] {
        summary.readFailed = reader.readFailed();
        summary.readErrno = reader.readErrno();
    };

    int amountColumn = -1, currencyColumn = -1;
    if (options.header) {
        reader.KeepAll();
        StringSink header;  // held back until its columns are known
        if (!reader.Next(record, &header)) {
            readEnded();
            return summary;
        }
        const std::optional<int> amount = FindColumn(options.amountColumn, record);
        if (!amount) {
            summary.columnProblem = "--amount: the header has no column '" + options.amountColumn + "'";
            return summary;
        }
        amountColumn = *amount;
        if (options.currencyColumn) {
            const std::optional<int> currency = FindColumn(*options.currencyColumn, record);
            if (!currency) {
                summary.columnProblem = "--currency: the header has no column '" + *options.currencyColumn + "'";
                return summary;
            }
            currencyColumn = *currency;
        }
        output.Raw(header.text);
        writer.Header(record.kept[static_cast<size_t>(amountColumn)].text);
        output.Raw(record.ending);
    } else {
        const std::optional<int> amount = ColumnNumber(options.amountColumn);
        if (!amount) {
            summary.columnProblem = "--amount: with --no-header COLUMN is a number from 1";
            return summary;
        }
        amountColumn = *amount;
        if (options.currencyColumn) {
            const std::optional<int> currency = ColumnNumber(*options.currencyColumn);
            if (!currency) {
                summary.columnProblem = "--currency: with --no-header COLUMN is a number from 1";
                return summary;
            }
            currencyColumn = *currency;
        }
    }

    if (amountColumn == currencyColumn) {
        summary.columnProblem = "--amount and --currency name the same column";
        return summary;
    }
    reader.KeepColumns({amountColumn, currencyColumn});
    while (!output.failed() && reader.Next(record, &output)) {
        ++summary.records;
        // A blank line has no field to convert and stays as it is.
        if (!record.blank && !writer.Record(record)) {
            ++summary.failed;
            if (summary.firstFailures.size() < kListedRecordFailures)
                summary.firstFailures.emplace_back(summary.records, record.line);
        }
        output.Raw(record.ending);
        if (progress && summary.records % kProgressEvery == 0) progress(reader.bytesDone(), summary.records);
    }
    readEnded();
    if (!output.Flush()) {
        summary.outputFailed = true;
        summary.outputErrno = output.error();
    }
    return summary;
}

std::string DescribeRecordFailures(const LedgerSummary& summary)
{
    if (summary.failed == 0) return {};
    std::string text = std::to_string(summary.failed) + " of " + std::to_string(summary.records) +
                       (summary.records == 1 ? " record" : " records") + " failed: ";
    for (size_t i = 0; i < summary.firstFailures.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(summary.firstFailures[i].first) + " (line " +
                std::to_string(summary.firstFailures[i].second) + ")";
    }
    if (summary.failed > summary.firstFailures.size())
        text += ", and " + std::to_string(summary.failed - summary.firstFailures.size()) + " more";
    return text;
}

} // namespace ambimint
