/*
 * Builds the message texts that carry a limit, a count or a currency code.
 */
#include "messages.h"

#include "core/rates.h"

namespace ambimint {

std::string_view UnknownCurrencyText()
{
    // Built once: a ledger of unknown codes asks for it on every line.
    static const std::string text = "Unknown currency; expected " + std::string(RateCodeList()) + ".";
    // The view points into the static string, so it stays valid after the return; a local string
    // would leave it dangling.
    return text;
}

std::string LineTooLongText(size_t limit) { return "Line too long (over " + std::to_string(limit) + " bytes)."; }

std::string FieldTooLongText(size_t limit) { return "Field too long (over " + std::to_string(limit) + " bytes)."; }

std::string RecordTooLongText(size_t limit) { return "The record is longer than " + std::to_string(limit) + " bytes."; }

std::string TooManyFieldsText(int fields, int columns, bool columnsFromHeader)
{
    // The parentheses are needed: + binds tighter than ?:, so without them the text joined so far
    // would become the condition.
    return "The record has " + std::to_string(fields) + " fields, more than " +
           (columnsFromHeader ? "the header's " : "the first record's ") + std::to_string(columns) + ".";
}

std::string OtherCurrencyText(std::string_view amountCode, std::string_view recordCode)
{
    // Each code is copied into a string because + does not join a string and a string_view.
    return "The amount's currency (" + std::string(amountCode) + ") is not the record's (" + std::string(recordCode) +
           ").";
}

}  // namespace ambimint
