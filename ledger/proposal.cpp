#include "proposal.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/rate_names.h"
#include "ledger/csv.h"
#include "ledger/loose_amount.h"

namespace ambimint {
namespace {

constexpr size_t kSampleLines = 200;

struct Records {
    std::vector<std::vector<std::string>> fields;
    std::vector<uint64_t> lines;  // the line each record starts on
};

class Discard : public RawSink {
public:
    void Raw(std::string_view) override {}
};

// The records after `skipped` lines, each passed whole as the conversion
// passes the lines before its header: quotes do not join them.
Records ReadRecords(std::string_view text, std::string_view delimiter, size_t most, int skipped = 0)
{
    MemorySource source(text);
    CsvReader reader(source, delimiter, 1 << 16);
    Discard passed;
    for (int line = 0; line < skipped; ++line)
        if (!reader.PassLine(passed)) return {};
    reader.KeepAll();
    Records records;
    CsvRecord record;
    while (records.fields.size() < most && reader.Next(record, nullptr)) {
        std::vector<std::string> fields;
        // The reader reuses its fields; a record has fieldCount of them.
        const size_t count = record.blank ? 0 : std::min(record.kept.size(), static_cast<size_t>(record.fieldCount));
        for (size_t i = 0; i < count; ++i) fields.push_back(std::move(record.kept[i].text));
        records.fields.push_back(std::move(fields));
        records.lines.push_back(record.line);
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
        if (IsDigit(c))
            ++digits;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++letters;
    }
    return digits > 0 && letters <= 4 && !LooksLikeDate(field);
}

// The marks that group an amount's digits besides '.' and ','.
constexpr std::string_view kGroupings[] = {" ", "'", "\u00A0", "\u202F", "\u2019"};

// An amount the window's reading may take once its separators are known:
// a sign first, digits, '.', ',' and the grouping marks, an exponent. Any
// other mark ("DM", "(", a minus after the number) is one as displayed.
bool IsPlainAmount(std::string_view field)
{
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) field.remove_prefix(1);
    const size_t exponent = field.find_first_of("eE");
    if (exponent != std::string_view::npos) {
        std::string_view power = field.substr(exponent + 1);
        if (!power.empty() && (power.front() == '-' || power.front() == '+')) power.remove_prefix(1);
        if (power.empty() || power.find_first_not_of("0123456789") != std::string_view::npos) return false;
        field = field.substr(0, exponent);
    }
    while (!field.empty()) {
        if (IsDigit(field.front()) || field.front() == '.' || field.front() == ',') {
            field.remove_prefix(1);
            continue;
        }
        const auto mark = std::find_if(std::begin(kGroupings), std::end(kGroupings),
                                       [&](std::string_view g) { return field.substr(0, g.size()) == g; });
        if (mark == std::end(kGroupings)) return false;
        field.remove_prefix(mark->size());
    }
    return true;
}

// A header that names amounts, in the page's four languages and a few more.
bool NamesAmounts(std::string_view header)
{
    std::string lower;
    for (const char c : header) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const std::string_view word : {"amount", "betrag", "montant", "bedrag", "importo", "importe", "price", "preis",
                                        "prix", "prijs", "sum", "total", "value", "wert", "valeur", "waarde"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

bool Blank(const std::string& field) { return field.find_first_not_of(' ') == std::string::npos; }

// The fields up to the last one that is not blank: a preamble line padded
// with delimiters ("Kontoinhaber;Max Mustermann;;;") is narrow by it.
size_t FilledWidth(const std::vector<std::string>& record)
{
    size_t width = record.size();
    while (width > 0 && Blank(record[width - 1])) --width;
    return width;
}

void PutUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the UTF-8 sequence that starts `bytes`; 0 when it is none,
// -1 when the end cuts it.
long Utf8Length(std::string_view bytes)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    long length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    for (size_t i = 1; i < static_cast<size_t>(length); ++i) {
        if (i >= bytes.size()) return -1;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

}  // namespace

void EncodingJudge::Feed(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (offset_ < 2) start_[offset_] = b;
        if (offset_ < kStartBytes && b == 0) ++(offset_ % 2 == 0 ? evenZeros_ : oddZeros_);
        if (afterCr_ && b != '\n') ++lines_;
        if (b >= 0x80 || pendingLength_ > 0) Take(b);
        if (b == '\n') ++lines_;
        afterCr_ = b == '\r';
        ++offset_;
    }
}

// One byte into the UTF-8 sequence under way; the bytes of one that fails
// count as single bytes, and the byte that failed it starts anew.
void EncodingJudge::Take(unsigned char b)
{
    if (pendingLength_ > 0) {
        if (b >= low_ && b <= high_) {
            pending_[pendingLength_++] = b;
            low_ = 0x80;
            high_ = 0xBF;
            if (--wanted_ == 0) pendingLength_ = 0;  // a whole character
            return;
        }
        if (!invalid_) invalid_ = sequence_;
        for (size_t i = 0; i < pendingLength_; ++i) ++strays_[pending_[i]];
        pendingLength_ = 0;
        wanted_ = 0;
        low_ = 0x80;
        high_ = 0xBF;
    }
    if (b < 0x80) return;
    sequence_ = {offset_, lines_};
    if (b >= 0xC2 && b <= 0xDF) {
        wanted_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        wanted_ = 2;
        if (b == 0xE0) low_ = 0xA0;
        if (b == 0xED) high_ = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        wanted_ = 3;
        if (b == 0xF0) low_ = 0x90;
        if (b == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
    } else {
        if (!invalid_) invalid_ = sequence_;
        ++strays_[b];
        return;
    }
    pending_[0] = b;
    pendingLength_ = 1;
}

std::optional<EncodingJudge::Position> EncodingJudge::firstInvalid(bool sample) const
{
    if (invalid_) return invalid_;
    if (pendingLength_ > 0 && !sample) return sequence_;  // cut by the file's end
    return std::nullopt;
}

Encoding EncodingJudge::Result(bool sample) const
{
    if (offset_ >= 2 && ((start_[0] == 0xFF && start_[1] == 0xFE) || (start_[0] == 0xFE && start_[1] == 0xFF)))
        return Encoding::Utf16;
    // Text in UTF-16 without its mark: every other byte of ASCII is zero.
    const uint64_t looked = std::min<uint64_t>(offset_, kStartBytes);
    if (looked >= 2 && oddZeros_ * 4 >= looked && evenZeros_ == 0) return Encoding::Utf16LE;
    if (looked >= 2 && evenZeros_ * 4 >= looked && oddZeros_ == 0) return Encoding::Utf16BE;
    if (!firstInvalid(sample)) return Encoding::Utf8;
    std::array<uint64_t, 256> strays = strays_;
    if (!sample)
        for (size_t i = 0; i < pendingLength_; ++i) ++strays[pending_[i]];
    uint64_t undefined = 0, high = 0;
    for (size_t b = 0x80; b < 0xA0; ++b) {
        high += strays[b];
        if (SingleByteCharacter(static_cast<unsigned char>(b), Encoding::Windows1252) == 0) undefined += strays[b];
    }
    // A byte windows-1252 leaves undefined is a control character in
    // ISO-8859-1, never text, but a letter in DOS's cp850 (0x81 is ü). Such a
    // file is a DOS file when its strays are far more often where cp850 keeps
    // its letters (0x80-0xA5) than where ISO-8859-1 keeps them (0xC0-0xFF;
    // 0xE1 is both, á and ß).
    uint64_t dosLetters = 0, latinLetters = 0;
    for (size_t b = 0x80; b <= 0xA5; ++b)
        if (b <= 0x9A || b >= 0xA0) dosLetters += strays[b];
    for (size_t b = 0xC0; b <= 0xFF; ++b)
        if (b != 0xD7 && b != 0xF7 && b != 0xE1) latinLetters += strays[b];
    if (undefined > 0 && dosLetters > 2 * latinLetters) return Encoding::Cp850;
    if (undefined > 0) return Encoding::Latin1;
    if (high == 0 && strays[0xA4] > 0) return Encoding::Latin9;
    return Encoding::Windows1252;
}

Encoding ProposeEncoding(std::string_view bytes)
{
    EncodingJudge judge;
    judge.Feed(bytes);
    return judge.Result(true);
}

std::string SampleText(std::string_view bytes, Encoding encoding)
{
    std::string text;
    text.reserve(bytes.size());
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (IsUtf16(encoding)) {
        size_t i = 0;
        bool big = encoding == Encoding::Utf16BE;
        if (bytes.size() >= 2 && encoding != Encoding::Utf16BE && byte(0) == 0xFF && byte(1) == 0xFE) i = 2;
        if (bytes.size() >= 2 && encoding != Encoding::Utf16LE && byte(0) == 0xFE && byte(1) == 0xFF) {
            big = true;
            i = 2;
        }
        const auto unit = [&](size_t at) -> char32_t {
            return big ? (char32_t(byte(at)) << 8) | byte(at + 1) : (char32_t(byte(at + 1)) << 8) | byte(at);
        };
        for (; i + 2 <= bytes.size(); i += 2) {
            char32_t cp = unit(i);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (i + 4 > bytes.size()) break;  // cut by the end
                const char32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            PutUtf8(cp, text);
        }
        return text;
    }
    if (encoding != Encoding::Utf8) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char32_t cp = SingleByteCharacter(byte(i), encoding);
            PutUtf8(cp == 0 && byte(i) != 0 ? 0xFFFD : cp, text);
        }
        return text;
    }
    // UTF-8: each valid sequence as it is.
    for (size_t i = 0; i < bytes.size();) {
        const long length = Utf8Length(bytes.substr(i));
        if (length < 0) break;  // cut by the end
        if (length == 0) {
            PutUtf8(0xFFFD, text);
            ++i;
        } else {
            text.append(bytes.substr(i, static_cast<size_t>(length)));
            i += static_cast<size_t>(length);
        }
    }
    return text;
}

namespace {

// The delimiter: the candidate that splits the most lines into the same
// number of fields, more than one; `columns` gets that number.
std::string ProposeDelimiter(std::string_view text, std::string_view delimiter, size_t& columns)
{
    static constexpr std::array<std::string_view, 5> kDelimiters = {";", ",", "\t", "|", ":"};
    std::string proposed = ",";
    size_t bestLines = 0;
    columns = 1;
    const std::vector<std::string_view> candidates = delimiter.empty() ? std::vector<std::string_view>(
                                                                             kDelimiters.begin(), kDelimiters.end())
                                                                       : std::vector<std::string_view>{delimiter};
    for (const std::string_view candidate : candidates) {
        std::map<size_t, size_t> counts;
        for (const auto& record : ReadRecords(text, candidate, kSampleLines).fields)
            if (record.size() > 1) ++counts[record.size()];
        for (const auto& [width, lines] : counts)
            if (lines > bestLines || (lines == bestLines && width > columns)) {
                bestLines = lines;
                columns = width;
                proposed = std::string(candidate);
            }
    }
    return proposed;
}

// The header: the first record as wide as the table and filled as far as
// most of its records are; the records before are a preamble (a bank's
// account lines, padded with delimiters or not). Its index in `records`.
size_t FindHeader(const std::vector<std::vector<std::string>>& records, size_t columns)
{
    std::map<size_t, size_t> widths;
    for (const auto& record : records)
        if (record.size() == columns) ++widths[FilledWidth(record)];
    size_t typical = 0, most = 0;
    for (const auto& [width, count] : widths)
        if (count >= most) {
            most = count;
            typical = width;
        }
    size_t first = 0;
    while (first < records.size() && (records[first].size() != columns || FilledWidth(records[first]) < typical))
        ++first;
    return first == records.size() ? 0 : first;
}

// The amounts: the column with the most amount-like fields below the
// header; the currencies: one whose fields are mostly currency names.
void ProposeColumns(const std::vector<std::vector<std::string>>& records, size_t first, size_t columns,
                    LedgerProposal& proposal)
{
    RateNames names;
    std::pair<bool, bool> bestAmounts{false, false};
    size_t bestCurrencies = 0;
    for (size_t column = 0; column < columns; ++column) {
        size_t amounts = 0, marked = 0, currencies = 0, filled = 0;
        for (size_t r = first + 1; r < records.size(); ++r) {
            if (records[r].size() <= column || Blank(records[r][column])) continue;
            const std::string& field = records[r][column];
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
            proposal.currencyColumn = static_cast<int>(column);
        } else if (2 * amounts > filled) {
            // Of several, one named so, then one with signs or decimals,
            // then the later: record numbers come first.
            const bool named = first < records.size() && column < records[first].size() &&
                               NamesAmounts(records[first][column]);
            const std::pair<bool, bool> rank{named, marked > 0};
            if (rank >= bestAmounts) {
                bestAmounts = rank;
                proposal.amountColumn = static_cast<int>(column);
            }
        }
    }
    const size_t amountColumn = proposal.amountColumn ? static_cast<size_t>(*proposal.amountColumn) : 0;
    // A header of amounts is no header.
    if (first < records.size() && proposal.amountColumn && amountColumn < records[first].size() &&
        LooksLikeAmount(records[first][amountColumn]))
        proposal.header = false;
}

// What one amount says of the decimal symbol: the last of '.' and ',' in
// an amount that has both, or the one before one or two final digits, or
// repeated (then a thousands separator).
void VoteOnSymbols(const std::string& field, int& commaVotes, int& pointVotes, std::map<std::string, int>& groupings)
{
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
    } else if (points == 1) {
        // "1.234": a grouping unless '.' is the decimal symbol.
        if (digitsAfter(lastPoint) == 3)
            ++groupings["."];
        else
            ++pointVotes;
    } else if (commas == 1) {
        if (digitsAfter(lastComma) == 3)
            ++groupings[","];
        else
            ++commaVotes;
    }
    // A separator between digits that is neither sign: a grouping.
    for (size_t i = 1; i + 1 < field.size(); ++i) {
        if (!IsDigit(field[i - 1])) continue;
        for (const std::string_view mark : kGroupings)
            if (field.compare(i, mark.size(), mark) == 0 && i + mark.size() < field.size() &&
                IsDigit(field[i + mark.size()]))
                ++groupings[std::string(mark)];
    }
}

// The amounts' form: the decimal symbol by the votes of the amounts (a ';'
// ledger without either sign uses ','), the thousands separator. Amounts
// as displayed ask for the loose reading, and their symbols may name the
// currency.
void ProposeAmountForm(const std::vector<std::vector<std::string>>& records, size_t first, LedgerProposal& proposal)
{
    int commaVotes = 0, pointVotes = 0;
    std::map<std::string, int> groupings;
    const LooseAmounts loose(Encoding::Utf8);
    if (proposal.amountColumn) {
        const size_t amountColumn = static_cast<size_t>(*proposal.amountColumn);
        for (size_t r = first + (proposal.header ? 1 : 0); r < records.size(); ++r) {
            if (records[r].size() <= amountColumn) continue;
            const std::string& field = records[r][amountColumn];
            VoteOnSymbols(field, commaVotes, pointVotes, groupings);
            // Displayed: what the loose reading leaves is a plain amount.
            std::string number;
            int currency = -1;
            if (IsPlainAmount(field) || !loose.Read(field, number, currency) || !IsPlainAmount(number)) continue;
            proposal.looseAmounts = true;
            if (!proposal.currencyColumn && currency >= 0 &&
                std::find(proposal.symbolCurrencies.begin(), proposal.symbolCurrencies.end(), currency) ==
                    proposal.symbolCurrencies.end())
                proposal.symbolCurrencies.push_back(currency);
        }
    }
    if (commaVotes > pointVotes || (commaVotes == pointVotes && proposal.delimiter == ";"))
        proposal.decimalSymbol = ',';
    groupings.erase(std::string(1, proposal.decimalSymbol));
    if (!groupings.empty())
        proposal.thousandsSeparator =
            std::max_element(groupings.begin(), groupings.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
}

}  // namespace

LedgerProposal ProposeLedger(std::string_view text, std::string_view delimiter, int headerLine)
{
    LedgerProposal proposal;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Whole lines only: the sample's last line may be cut.
    if (const size_t end = text.find_last_of("\r\n"); end != std::string_view::npos) text = text.substr(0, end + 1);

    size_t columns = 1;
    proposal.delimiter = ProposeDelimiter(text, delimiter, columns);
    if (!delimiter.empty()) proposal.delimiter = std::string(delimiter);
    Records sample = ReadRecords(text, proposal.delimiter, kSampleLines, std::max(headerLine - 1, 0));
    std::vector<std::vector<std::string>>& records = sample.fields;
    const size_t first = headerLine <= 0 ? FindHeader(records, columns) : 0;
    proposal.headerLine = headerLine > 0           ? headerLine
                          : first < records.size() ? static_cast<int>(sample.lines[first])
                                                   : 1;
    ProposeColumns(records, first, columns, proposal);
    ProposeAmountForm(records, first, proposal);

    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(first));
    sample.lines.erase(sample.lines.begin(), sample.lines.begin() + static_cast<std::ptrdiff_t>(first));
    if (records.size() > kProposalRecords + 1) records.resize(kProposalRecords + 1);
    sample.lines.resize(records.size());
    proposal.records = std::move(records);
    proposal.recordLines = std::move(sample.lines);
    return proposal;
}

}  // namespace ambimint
