// What a batch line or a ledger record that cannot be converted says: the
// texts the batch tool writes and the page reads back into its own words,
// by these names, so that each is written once. The window's captions are
// its own (ui/Captions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ambimint {

// An amount that is not one; the window says the same.
inline constexpr std::string_view kInvalidValueText = "Not a valid value.";

// "Unknown currency; expected Euro, ATS, ... HRK or BGN." with all 22 codes.
std::string_view UnknownCurrencyText();

// A batch line.
inline constexpr std::string_view kNoTabText = "No tab between the currency and the amount.";
// "Line too long (over 1048576 bytes)."
std::string LineTooLongText(size_t limit);

// A ledger record.
inline constexpr std::string_view kUnclosedQuoteText = "A quoted field is not closed.";
inline constexpr std::string_view kNoAmountFieldText = "The record has no amount field.";
inline constexpr std::string_view kNoCurrencyFieldText = "The record has no currency field.";
// "Field too long (over 1048576 bytes)."
std::string FieldTooLongText(size_t limit);
// "The record is longer than 1048576 bytes."
std::string RecordTooLongText(size_t limit);
// "The record has 5 fields, more than the header's 4." (or "the first record's").
std::string TooManyFieldsText(int fields, int columns, bool columnsFromHeader);
// "The amount's currency (DEM) is not the record's (FRF)."
std::string OtherCurrencyText(std::string_view amountCode, std::string_view recordCode);

}  // namespace ambimint
