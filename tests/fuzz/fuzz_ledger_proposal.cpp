// Any bytes as a ledger to propose options for: the encoding judged the
// same however the bytes are cut into pieces, the start decoded into valid
// UTF-8, and a proposal that holds together (columns inside the table, the
// decimal symbol apart from the grouping, records in order of their lines).
// The first byte picks the pieces' size and whether a delimiter and a
// header line are given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "ledger/proposal.h"

namespace {

using namespace ambimint;

// Validates with the judge itself: one Feed of the whole text, then no invalid byte found. The
// check on the decoded text therefore rests on the same firstInvalid() that is compared across
// cuts below.
bool IsUtf8(std::string_view text)
{
    EncodingJudge judge;
    judge.Feed(text);
    return !judge.firstInvalid();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The choice byte must exist: with no input, data[0] would be read past the end and size - 1
    // would wrap around.
    if (size == 0) return 0;
    const unsigned char choice = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    EncodingJudge whole, pieces;
    whole.Feed(bytes);
    // From 1 to 8 bytes, never 0, which would keep the loop below from advancing. With 3, ten
    // bytes go in as 3, 3, 3 and 1, so a multi-byte character can be split between two Feed calls.
    const size_t piece = 1 + (choice & 7);
    for (size_t at = 0; at < bytes.size(); at += piece) pieces.Feed(bytes.substr(at, piece));
    FUZZ_CHECK(whole.Result() == pieces.Result(), "the encoding depends on how the bytes are cut");
    FUZZ_CHECK(whole.Result(true) == ProposeEncoding(bytes), "the sample's encoding differs from the judge's");
    const auto invalid = whole.firstInvalid(), cutInvalid = pieces.firstInvalid();
    // Offset and line must count from the first byte fed, not from the start of the current piece,
    // or the two judges would differ here.
    FUZZ_CHECK(invalid.has_value() == cutInvalid.has_value() &&
                   (!invalid || (invalid->offset == cutInvalid->offset && invalid->line == cutInvalid->line)),
               "the first byte that is not UTF-8 depends on how the bytes are cut");
    FUZZ_CHECK(!invalid || invalid->offset < bytes.size(), "the first invalid byte lies past the end");
    // Holds one way only: bytes without an invalid one may still be given another encoding.
    if (whole.Result() == Encoding::Utf8) FUZZ_CHECK(!invalid, "UTF-8 proposed for bytes that are not");

    const Encoding encoding = whole.Result(true);
    const std::string text = SampleText(bytes, encoding);
    FUZZ_CHECK(IsUtf8(text), "the decoded start is not UTF-8");

    static constexpr std::string_view kDelimiters[] = {"", ";", ",", "\t", "\u00A0"};
    const std::string_view delimiter = kDelimiters[(choice >> 3) % 5];
    const int headerLine = (choice & 0x80) ? 1 + (choice & 3) : 0;
    const LedgerProposal proposal = ProposeLedger(text, delimiter, headerLine);
    FUZZ_CHECK(proposal.headerLine >= 1, "a header line before the first");
    if (headerLine > 0) FUZZ_CHECK(proposal.headerLine == headerLine, "the given header line was not kept");
    if (!delimiter.empty()) FUZZ_CHECK(proposal.delimiter == delimiter, "the given delimiter was not kept");
    FUZZ_CHECK(proposal.decimalSymbol == '.' || proposal.decimalSymbol == ',', "a decimal symbol of its own");
    // Compared as strings because the separator may be empty or longer than one byte.
    FUZZ_CHECK(proposal.thousandsSeparator != std::string(1, proposal.decimalSymbol),
               "the grouping is the decimal symbol");
    FUZZ_CHECK(!proposal.amountColumn || !proposal.currencyColumn || *proposal.amountColumn != *proposal.currencyColumn,
               "one column for amounts and currencies");
    // The one extra leaves room for the header, which comes first in the records when its line is
    // given.
    FUZZ_CHECK(proposal.records.size() <= kProposalRecords + 1, "more records than are shown");
    FUZZ_CHECK(proposal.records.size() == proposal.recordLines.size(), "a record without its line");
    // Strictly rising, so two records on the same line fail too. The size check above keeps these
    // indexes in step with the records.
    for (size_t r = 1; r < proposal.recordLines.size(); ++r)
        FUZZ_CHECK(proposal.recordLines[r - 1] < proposal.recordLines[r], "records out of the order of their lines");
    // The records may be empty even with a header line given, so the first is looked at only when
    // there is one.
    if (headerLine > 0 && !proposal.records.empty())
        FUZZ_CHECK(proposal.recordLines[0] == static_cast<uint64_t>(headerLine), "the header is not on the given line");
    if (proposal.currencyColumn)
        FUZZ_CHECK(proposal.symbolCurrencies.empty(), "symbols name a currency beside a column");
    for (const int currency : proposal.symbolCurrencies)
        FUZZ_CHECK(currency >= 0 && currency < 22, "a symbol's currency out of the table");
    return 0;
}
