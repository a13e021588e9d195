/*
 * Completes a ledger record with its converted amounts and an error field, and keeps the summary's
 * counts. ConvertRecord has LedgerWriter::Record append the fields, then writes the record's line
 * ending. Success, a blank amount and failure all add the same number of fields, so the columns
 * stay aligned. SetColumns has to be called before the first Record, because the column count it
 * sets decides the padding.
 */
#include "record_writer.h"

#include <algorithm>

#include "core/messages.h"
#include "ledger/columns.h"

namespace ambimint::ledger {
namespace {

// "1.500", "-12.000": one to three digits, the decimal symbol, three digits.
bool LooksGrouped(std::string_view amount, char decimalSymbol)
{
    amount = TrimSpaces(amount);
    if (!amount.empty() && (amount[0] == '-' || amount[0] == '+')) amount.remove_prefix(1);
    const size_t symbol = amount.find(decimalSymbol);
    // "1.500" has its symbol at 1 and 5 - 1 - 1 = 3 characters after it, so it passes; "1500.000"
    // fails with its symbol at 4.
    if (symbol == std::string_view::npos || symbol < 1 || symbol > 3 || amount.size() - symbol - 1 != 3) return false;
    // The second search refuses a repeated symbol, as in "1.5.0", which meets the length test.
    return std::all_of(amount.begin(), amount.end(), [&](char c) { return IsDigit(c) || c == decimalSymbol; }) &&
           amount.find(decimalSymbol, symbol + 1) == std::string_view::npos;
}

// The start of a group of three digits: what follows a cut amount.
bool BeginsWithAGroup(std::string_view field)
{
    field = TrimSpaces(field);
    const auto digit = [&](size_t i) { return i < field.size() && field[i] >= '0' && field[i] <= '9'; };
    // Exactly three leading digits count: "500" and "500 DEM" pass, "50" and "5000" do not.
    return digit(0) && digit(1) && digit(2) && !digit(3);
}

}  // namespace

bool LedgerWriter::Record(const CsvRecord& record)
{
    // Cleared before any return, so that a blank or failed record does not keep the previous
    // record's answer.
    lookedGrouped_ = false;
    if (record.fieldCount > columns_) return Fail(TooManyFieldsText(record.fieldCount, columns_, columnsFromHeader_));
    // Pads before the checks below, so that their messages land in the error column: 3 fields of 5
    // get two more delimiters.
    for (int i = record.fieldCount; i < columns_; ++i) output_.Raw(delimiter_);
    const CsvField& amount = record.kept[0];
    if (record.unclosedQuote) return Fail(kUnclosedQuoteText);
    if (!amount.present) return Fail(kNoAmountFieldText);
    if (amount.tooLong) return Fail(FieldTooLongText(kMaxFieldBytes));
    if (record.tooLong) return Fail(RecordTooLongText(kMaxRecordBytes));
    // A blank amount is no failure: the added fields stay empty and the record counts as
    // converted.
    if (TrimSpaces(amount.text).empty()) return Blank();
    // With a comma for both purposes, an unquoted 1,500 arrives as the amount "1" followed by the
    // field "500". Converting the "1" would give a plausible but wrong result.
    if (groupsWithTheDelimiter_ && !amount.quoted && record.kept[2].present && BeginsWithAGroup(record.kept[2].text))
        return Fail(
            "The amount may be cut in two by the delimiter that is also the thousands separator: "
            "an amount grouped so must be in quotes.");
    // The record's currency: --from, else its currency cell, else the
    // amount's symbol, else --default-currency.
    int source = options_.fromCurrency;
    if (source < 0 && options_.currencyColumn) {
        const CsvField& currency = record.kept[1];
        if (!currency.present) return Fail(kNoCurrencyFieldText);
        if (currency.tooLong) return Fail(FieldTooLongText(kMaxFieldBytes));
        const std::string_view cell = TrimSpaces(currency.text);
        // An empty cell leaves the source open for the amount's symbol or the default.
        if (!cell.empty()) {
            std::optional<int> found = names_.Find(cell);
            if (!found && options_.looseAmounts) found = loose_.Currency(cell);
            if (!found) return Fail(UnknownCurrencyText());
            source = *found;
        }
    }
    std::optional<std::string_view> text = std::string_view(amount.text);
    if (options_.looseAmounts) {
        int named = -1;
        if (!loose_.Read(amount.text, number_, named)) return Fail(kInvalidValueText);
        if (source < 0) source = named;
        // Reached with a difference only when the option or the cell set the source, since
        // otherwise the line above has just made the two equal.
        if (named >= 0 && named != source)
            return Fail(
                OtherCurrencyText(Rates()[static_cast<size_t>(named)].code, Rates()[static_cast<size_t>(source)].code));
        // An empty search text would match at every position and the loop would never end.
        if (!typographicApostrophe_.empty()) {
            for (size_t at = 0; (at = number_.find(typographicApostrophe_, at)) != std::string::npos;)
                number_.replace(at, typographicApostrophe_.size(), "'");
        }
        text = number_;
    }
    // Comes after the loose reading, because a symbol in the amount takes precedence over the
    // default.
    if (source < 0) source = options_.defaultCurrency;
    if (source < 0) return Fail("The record names no currency; --default-currency CODE gives one.");
    // Removing the separators is the only step that can leave text without a value, which the next
    // line reports as an invalid amount.
    if (working_.thousandsSeparator) text = RemoveThousandsSeparators(*text, *working_.thousandsSeparator, scratch_);
    if (!text) return Fail(kInvalidValueText);
    if (!conversion_.Convert(*text, source, options_.targets, options_.decimalSymbol, texts_, error_))
        return Fail(error_);
    // Without a separator set, "1.500" in ITL is converted as 1.5, though 1500 may be meant. The
    // record still succeeds and is only counted as suspicious.
    lookedGrouped_ = !working_.thousandsSeparator && Rates()[static_cast<size_t>(source)].roundedDecimals == 0 &&
                     LooksGrouped(*text, options_.decimalSymbol);
    size_t at = 0;  // numbers_ ends with the empty error field
    for (const TargetTexts& t : texts_) {
        // Rounded before value, the order in which AddedNames lists the columns.
        if (options_.texts != LedgerTexts::Value) numbers_[at++] = t.rounded;
        if (options_.texts != LedgerTexts::Rounded) numbers_[at++] = t.value;
    }
    // Number texts hold digits, "-", "E" and the decimal symbol only.
    if (numbersNeedQuotes_) {
        // With a comma as both delimiter and decimal symbol, an unquoted "51,13" would read as two
        // fields.
        for (const PaddedText& number : numbers_) output_.AppendField(number, delimiter_);
    } else {
        output_.AppendPlainFields(numbers_, delimiter_);
    }
    return true;
}

// One record converted and counted; its line is `lineOffset` lines on.
void ConvertRecord(const CsvRecord& record, LedgerWriter& writer, CsvOutput& output, uint64_t lineOffset,
                   LedgerSummary& summary)
{
    // Counted before the conversion, blank lines included, so record numbers in the failure list
    // start from 1.
    ++summary.records;
    // A blank line has no field to convert and stays as it is.
    if (!record.blank) {
        if (!writer.Record(record)) {
            ++summary.failed;
            // Only the details are capped; failed goes on counting. Both lists grow together, so a
            // reason shares the index of its record.
            if (summary.firstFailures.size() < kListedRecordFailures) {
                summary.firstFailures.emplace_back(summary.records, record.line + lineOffset);
                summary.firstFailureReasons.push_back(writer.failure());
            }
        } else if (writer.lookedGrouped()) {
            ++summary.groupedLooking;
        }
    }
    output.Raw(record.ending);
}

// Reading failed inside `record`: what was written of it is taken back, so
// that the output ends with the last whole record.
void StopAtFailure(const CsvRecord& record, uint64_t lineOffset, CsvOutput& output, LedgerSummary& summary)
{
    output.DropRecord();
    summary.stoppedAt = record.line + lineOffset;
}

}  // namespace ambimint::ledger
