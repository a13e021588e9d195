#include "proposal.h"

#include <algorithm>
#include <array>
#include <map>

#include "ledger/csv.h"
#include "ledger/rate_names.h"

namespace ambimint {
namespace {

constexpr size_t kSampleLines = 200;

std::vector<std::vector<std::string>> ReadRecords(std::string_view text, std::string_view delimiter, size_t most)
{
    MemorySource source(text);
    CsvReader reader(source, delimiter, 1 << 16);
    reader.KeepAll();
    std::vector<std::vector<std::string>> records;
    CsvRecord record;
    while (records.size() < most && reader.Next(record, nullptr)) {
        std::vector<std::string> fields;
        // The reader reuses its fields; a record has fieldCount of them.
        const size_t count = record.blank ? 0 : std::min(record.kept.size(), static_cast<size_t>(record.fieldCount));
        for (size_t i = 0; i < count; ++i) fields.push_back(std::move(record.kept[i].text));
        records.push_back(std::move(fields));
    }
    return records;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "02.01.2001", "2001-01-02", "1/2/01": a date, not an amount.
bool LooksLikeDate(std::string_view field)
{
    std::vector<size_t> groups;
    size_t run = 0;
    for (const char c : field) {
        if (IsDigit(c)) {
            ++run;
        } else if ((c == '.' || c == '-' || c == '/') && run > 0) {
            groups.push_back(run);
            run = 0;
        } else {
            return false;
        }
    }
    groups.push_back(run);
    if (groups.size() != 3) return false;
    const bool dayFirst = groups[0] <= 2 && groups[1] <= 2 && (groups[2] == 2 || groups[2] == 4);
    const bool yearFirst = groups[0] == 4 && groups[1] <= 2 && groups[2] <= 2 && groups[2] > 0;
    return dayFirst || yearFirst;
}

// Digits with at most a sign, separators, blanks and a few letters or
// symbols around them (a code, "DM", "€"): an amount as displayed.
bool LooksLikeAmount(std::string_view field)
{
    size_t digits = 0, letters = 0;
    for (const char c : field) {
        if (IsDigit(c)) ++digits;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
    }
    return digits > 0 && letters <= 4 && !LooksLikeDate(field);
}

// A header that names amounts, in the page's four languages and a few more.
bool NamesAmounts(std::string_view header)
{
    std::string lower;
    for (const char c : header) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const std::string_view word : {"amount", "betrag", "montant", "bedrag", "price", "preis", "prix", "prijs",
                                        "sum", "total", "value", "wert", "valeur", "waarde"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

bool Blank(const std::string& field) { return field.find_first_not_of(' ') == std::string::npos; }

} // namespace

Encoding ProposeEncoding(std::string_view bytes)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return Encoding::Utf16;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = byte(i);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || (length == 2 && lead < 0xC2)) return Encoding::Windows1252;
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) return Encoding::Utf8;  // cut by the sample's end
            if ((byte(i + k) & 0xC0) != 0x80) return Encoding::Windows1252;
        }
        i += length;
    }
    return Encoding::Utf8;
}

LedgerProposal ProposeLedger(std::string_view text, std::string_view delimiter, int headerLine)
{
    LedgerProposal proposal;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Whole lines only: the sample's last line may be cut.
    if (const size_t end = text.find_last_of("\r\n"); end != std::string_view::npos) text = text.substr(0, end + 1);

    // The delimiter: the candidate that splits the most lines into the same
    // number of fields, more than one.
    static constexpr std::array<std::string_view, 5> kDelimiters = {";", ",", "\t", "|", ":"};
    size_t bestLines = 0;
    int columns = 1;
    const std::vector<std::string_view> candidates =
        delimiter.empty() ? std::vector<std::string_view>(kDelimiters.begin(), kDelimiters.end())
                          : std::vector<std::string_view>{delimiter};
    for (const std::string_view candidate : candidates) {
        std::map<size_t, size_t> counts;
        for (const auto& record : ReadRecords(text, candidate, kSampleLines))
            if (record.size() > 1) ++counts[record.size()];
        for (const auto& [width, lines] : counts)
            if (lines > bestLines || (lines == bestLines && static_cast<int>(width) > columns)) {
                bestLines = lines;
                columns = static_cast<int>(width);
                proposal.delimiter = std::string(candidate);
            }
    }

    // The header: the first record as wide as the table; the lines before
    // are a preamble (a bank's account lines).
    if (!delimiter.empty()) proposal.delimiter = std::string(delimiter);
    std::vector<std::vector<std::string>> records = ReadRecords(text, proposal.delimiter, kSampleLines);
    size_t first = 0;
    while (first < records.size() && static_cast<int>(records[first].size()) != columns) ++first;
    if (first == records.size()) first = 0;
    if (headerLine > 0) first = std::min(records.size(), static_cast<size_t>(headerLine - 1));
    // Records are counted in lines, which a quoted line break would upset;
    // the preamble's lines hold none.
    proposal.headerLine = static_cast<int>(first) + 1;

    // The amounts: the column with the most amount-like fields below the
    // header; the currencies: one whose fields are mostly currency names.
    RateNames names;
    std::pair<bool, bool> bestAmounts{false, false};
    size_t bestCurrencies = 0;
    for (int column = 0; column < columns; ++column) {
        size_t amounts = 0, marked = 0, currencies = 0, filled = 0;
        for (size_t r = first + 1; r < records.size(); ++r) {
            if (static_cast<int>(records[r].size()) <= column || Blank(records[r][static_cast<size_t>(column)])) continue;
            const std::string& field = records[r][static_cast<size_t>(column)];
            ++filled;
            if (LooksLikeAmount(field)) {
                ++amounts;
                if (field.find_first_of(".,-+") != std::string::npos) ++marked;
            }
            std::string_view name = field;
            while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            if (names.Find(name)) ++currencies;
        }
        if (filled == 0) continue;
        if (2 * currencies > filled && currencies > bestCurrencies) {
            bestCurrencies = currencies;
            proposal.currencyColumn = column;
        } else if (2 * amounts > filled) {
            // Of several, one named so, then one with signs or decimals,
            // then the later: record numbers come first.
            const bool named = first < records.size() && static_cast<size_t>(column) < records[first].size() &&
                               NamesAmounts(records[first][static_cast<size_t>(column)]);
            const std::pair<bool, bool> rank{named, marked > 0};
            if (rank >= bestAmounts) {
                bestAmounts = rank;
                proposal.amountColumn = column;
            }
        }
    }
    // A header of amounts is no header.
    if (first < records.size() && proposal.amountColumn &&
        static_cast<size_t>(*proposal.amountColumn) < records[first].size() &&
        LooksLikeAmount(records[first][static_cast<size_t>(*proposal.amountColumn)]))
        proposal.header = false;

    // The decimal symbol: the last of '.' and ',' in an amount that has
    // both, or the one before one or two final digits, or repeated (then a
    // thousands separator); a ';' ledger without either sign uses ','.
    int commaVotes = 0, pointVotes = 0;
    std::map<std::string, int> groupings;
    if (proposal.amountColumn) {
        for (size_t r = first + (proposal.header ? 1 : 0); r < records.size(); ++r) {
            if (static_cast<int>(records[r].size()) <= *proposal.amountColumn) continue;
            const std::string& field = records[r][static_cast<size_t>(*proposal.amountColumn)];
            const size_t lastPoint = field.rfind('.'), lastComma = field.rfind(',');
            const size_t points = static_cast<size_t>(std::count(field.begin(), field.end(), '.'));
            const size_t commas = static_cast<size_t>(std::count(field.begin(), field.end(), ','));
            auto digitsAfter = [&](size_t at) {
                size_t n = 0;
                while (at + 1 + n < field.size() && IsDigit(field[at + 1 + n])) ++n;
                return n;
            };
            if (points > 0 && commas > 0) {
                (lastComma > lastPoint ? commaVotes : pointVotes) += 2;
                ++groupings[lastComma > lastPoint ? "." : ","];
            } else if (points > 1) {
                ++commaVotes;
                ++groupings["."];
            } else if (commas > 1) {
                ++pointVotes;
                ++groupings[","];
            } else if (points == 1 && digitsAfter(lastPoint) != 3) {
                ++pointVotes;
            } else if (commas == 1 && digitsAfter(lastComma) != 3) {
                ++commaVotes;
            }
            // A separator between digits that is neither sign: a grouping.
            for (size_t i = 1; i + 1 < field.size(); ++i) {
                if (!IsDigit(field[i - 1])) continue;
                size_t length = 1;
                const unsigned char c = static_cast<unsigned char>(field[i]);
                if (c >= 0xC0) length = c >= 0xE0 ? 3 : 2;
                if (i + length >= field.size() || !IsDigit(field[i + length])) continue;
                const std::string mark = field.substr(i, length);
                if (mark == " " || mark == "'" || mark == "\u00A0" || mark == "\u202F" || mark == "\u2019")
                    ++groupings[mark];
            }
        }
    }
    if (commaVotes > pointVotes || (commaVotes == pointVotes && proposal.delimiter == ";")) proposal.decimalSymbol = ',';
    groupings.erase(std::string(1, proposal.decimalSymbol));
    if (!groupings.empty())
        proposal.thousandsSeparator =
            std::max_element(groupings.begin(), groupings.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    if (proposal.thousandsSeparator == proposal.delimiter) proposal.thousandsSeparator.reset();

    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(first));
    if (records.size() > kProposalRecords + 1) records.resize(kProposalRecords + 1);
    proposal.records = std::move(records);
    return proposal;
}

} // namespace ambimint
