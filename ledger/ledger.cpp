#include "ledger.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ledger/csv.h"
#include "ledger/loose_amount.h"
#include "ledger/rate_names.h"
#include "core/currency.h"
#include "core/float80.h"
#include "core/ordered_work.h"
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
        if (likely == '\t') return missing + "; the header is one field; the file looks tab-separated: try --delimiter tab";
        if (likely != 0)
            return missing + "; the header is one field; the file looks '" + likely + "'-separated: try --delimiter '" +
                   likely + "'";
    }
    return missing;
}

// "1.500", "-12.000": one to three digits, the decimal symbol, three digits.
bool LooksGrouped(std::string_view amount, char decimalSymbol)
{
    amount = TrimSpaces(amount);
    if (!amount.empty() && (amount[0] == '-' || amount[0] == '+')) amount.remove_prefix(1);
    const size_t symbol = amount.find(decimalSymbol);
    if (symbol == std::string_view::npos || symbol < 1 || symbol > 3 || amount.size() - symbol - 1 != 3) return false;
    return std::all_of(amount.begin(), amount.end(), [&](char c) { return IsDigit(c) || c == decimalSymbol; }) &&
           amount.find(decimalSymbol, symbol + 1) == std::string_view::npos;
}

std::string FieldTooLongText() { return "Field too long (over " + std::to_string(kMaxFieldBytes) + " bytes)."; }

// The options' texts in the ledger's own bytes.
struct WorkingTexts {
    std::string delimiter;
    std::optional<std::string> thousandsSeparator;
    std::string amountColumn;
    std::optional<std::string> currencyColumn;
    Encoding encoding = Encoding::Utf8;
};

// Holds a header and the lines before it until the columns are known,
// up to a bound.
class HeldSink : public RawSink {
public:
    void Raw(std::string_view bytes) override
    {
        if (text.size() + bytes.size() > limit) {
            over = true;
            return;
        }
        text.append(bytes);
    }
    std::string text;
    size_t limit = kMaxRecordBytes;
    bool over = false;
};

// A thousands separator that is the delimiter groups only inside quotes: an
// unquoted 1,234.50 in a comma file is two fields, "1" and "234.50". The
// column after the amount is kept too, to tell such a cut from a small amount.
bool GroupsWithTheDelimiter(const WorkingTexts& working)
{
    return working.thousandsSeparator && *working.thousandsSeparator == working.delimiter;
}

// A currency column right after the amount needs no such check: the cut
// part would stand there, not a currency.
std::vector<int> KeptColumns(int amountColumn, int currencyColumn, const WorkingTexts& working)
{
    const bool next = GroupsWithTheDelimiter(working) && amountColumn + 1 != currencyColumn;
    return {amountColumn, currencyColumn, next ? amountColumn + 1 : -1};
}

// The start of a group of three digits: what follows a cut amount.
bool BeginsWithAGroup(std::string_view field)
{
    field = TrimSpaces(field);
    const auto digit = [&](size_t i) { return i < field.size() && field[i] >= '0' && field[i] <= '9'; };
    return digit(0) && digit(1) && digit(2) && !digit(3);
}

class LedgerWriter {
public:
    LedgerWriter(const LedgerOptions& options, const WorkingTexts& working, RecordConversion& conversion,
                 CsvOutput& output)
        : options_(options), working_(working), delimiter_(working.delimiter), conversion_(conversion),
          output_(output), texts_(options.targets.size()),
          numbers_(options.targets.size() * (options.texts == LedgerTexts::Both ? 2 : 1) + 1),
          numbersNeedQuotes_(delimiter_ == std::string_view(&options.decimalSymbol, 1) ||
                             options.decimalSymbol == '"' || options.decimalSymbol == '\r' ||
                             options.decimalSymbol == '\n'),
          loose_(working.encoding), groupsWithTheDelimiter_(GroupsWithTheDelimiter(working))
    {
        if (options.looseAmounts && working.thousandsSeparator == "'")
            typographicApostrophe_ = ToWorkingBytes("\u2019", working.encoding).value_or("");
    }

    // The names of the added columns, in order.
    std::vector<std::string> AddedNames(std::string_view amountName) const
    {
        std::vector<std::string> names;
        const std::string base(amountName);
        for (const int target : options_.targets) {
            const std::string name = base + "_" + std::string(Rates()[static_cast<size_t>(target)].code);
            if (options_.texts != LedgerTexts::Value) names.push_back(name);
            if (options_.texts != LedgerTexts::Rounded) names.push_back(name + "_value");
        }
        names.push_back(base + "_error");
        return names;
    }

    // Records are completed to this many fields before the added ones.
    void SetColumns(int columns, bool fromHeader)
    {
        columns_ = columns;
        columnsFromHeader_ = fromHeader;
    }
    int columns() const { return columns_; }
    // The reason the last record that failed did.
    const std::string& failure() const { return failure_; }
    // The last record converted has an amount such as "1.500" in a currency without decimals.
    bool lookedGrouped() const { return lookedGrouped_; }
    bool columnsFromHeader() const { return columnsFromHeader_; }

    void Header(std::string_view amountName)
    {
        for (const std::string& name : AddedNames(amountName)) output_.AppendField(name, delimiter_);
    }

    // kept[0] is the amount, kept[1] the currency (when a column names it),
    // kept[2] the field after the amount (when the delimiter groups).
    bool Record(const CsvRecord& record)
    {
        lookedGrouped_ = false;
        if (record.fieldCount > columns_) {
            const std::string whose = columnsFromHeader_ ? "the header's " : "the first record's ";
            return Fail("The record has " + std::to_string(record.fieldCount) + " fields, more than " + whose +
                        std::to_string(columns_) + ".");
        }
        for (int i = record.fieldCount; i < columns_; ++i) output_.Raw(delimiter_);
        const CsvField& amount = record.kept[0];
        if (record.unclosedQuote) return Fail("A quoted field is not closed.");
        if (!amount.present) return Fail("The record has no amount field.");
        if (amount.tooLong) return Fail(FieldTooLongText());
        if (record.tooLong) return Fail("The record is longer than " + std::to_string(kMaxRecordBytes) + " bytes.");
        if (TrimSpaces(amount.text).empty()) return Blank();
        if (groupsWithTheDelimiter_ && !amount.quoted && record.kept[2].present && BeginsWithAGroup(record.kept[2].text))
            return Fail("The amount may be cut in two by the delimiter that is also the thousands separator: "
                        "an amount grouped so must be in quotes.");
        // The record's currency: --from, else its currency cell, else the
        // amount's symbol, else --default-currency.
        int source = options_.fromCurrency;
        if (source < 0 && options_.currencyColumn) {
            const CsvField& currency = record.kept[1];
            if (!currency.present) return Fail("The record has no currency field.");
            if (currency.tooLong) return Fail(FieldTooLongText());
            const std::string_view cell = TrimSpaces(currency.text);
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
            if (!loose_.Read(amount.text, number_, named)) return Fail("Not a valid value.");
            if (source < 0) source = named;
            if (named >= 0 && named != source)
                return Fail("The amount's currency (" + std::string(Rates()[static_cast<size_t>(named)].code) +
                            ") is not the record's (" + std::string(Rates()[static_cast<size_t>(source)].code) + ").");
            if (!typographicApostrophe_.empty()) {
                for (size_t at = 0; (at = number_.find(typographicApostrophe_, at)) != std::string::npos;)
                    number_.replace(at, typographicApostrophe_.size(), "'");
            }
            text = number_;
        }
        if (source < 0) source = options_.defaultCurrency;
        if (source < 0) return Fail("The record names no currency; --default-currency CODE gives one.");
        if (working_.thousandsSeparator) text = RemoveThousandsSeparators(*text, *working_.thousandsSeparator, scratch_);
        if (!text) return Fail("Not a valid value.");
        if (!conversion_.Convert(*text, source, options_.targets, options_.decimalSymbol, texts_, error_))
            return Fail(error_);
        lookedGrouped_ = !working_.thousandsSeparator && Rates()[static_cast<size_t>(source)].roundedDecimals == 0 &&
                         LooksGrouped(*text, options_.decimalSymbol);
        size_t at = 0;  // numbers_ ends with the empty error field
        for (const TargetTexts& t : texts_) {
            if (options_.texts != LedgerTexts::Value) numbers_[at++] = t.rounded;
            if (options_.texts != LedgerTexts::Rounded) numbers_[at++] = t.value;
        }
        // Number texts hold digits, "-", "E" and the decimal symbol only.
        if (numbersNeedQuotes_) {
            for (const PaddedText& number : numbers_) output_.AppendField(number, delimiter_);
        } else {
            output_.AppendPlainFields(numbers_, delimiter_);
        }
        return true;
    }

private:
    void EmptyTexts()
    {
        const size_t perTarget = options_.texts == LedgerTexts::Both ? 2 : 1;
        for (size_t i = 0; i < perTarget * options_.targets.size(); ++i) output_.Raw(delimiter_);
    }
    bool Blank()
    {
        EmptyTexts();
        output_.Raw(delimiter_);
        return true;
    }
    bool Fail(std::string_view message)
    {
        failure_.assign(message);
        EmptyTexts();
        output_.AppendField(message, delimiter_);
        return false;
    }

    const LedgerOptions& options_;
    const WorkingTexts& working_;
    std::string_view delimiter_;
    RecordConversion& conversion_;
    CsvOutput& output_;
    std::vector<TargetTexts> texts_;
    std::vector<PaddedText> numbers_;  // the record's added fields
    const bool numbersNeedQuotes_;
    std::string error_;
    std::string scratch_;
    std::string number_;
    RateNames names_;
    LooseAmounts loose_;
    const bool groupsWithTheDelimiter_;
    int columns_ = INT32_MAX;
    bool columnsFromHeader_ = true;
    std::string failure_;
    bool lookedGrouped_ = false;
    std::string typographicApostrophe_;  // U+2019 in the ledger's bytes, read as the "'" separator
};

// One record converted and counted; its line is `lineOffset` lines on.
void ConvertRecord(const CsvRecord& record, LedgerWriter& writer, CsvOutput& output, uint64_t lineOffset,
                   LedgerSummary& summary)
{
    ++summary.records;
    // A blank line has no field to convert and stays as it is.
    if (!record.blank) {
        if (!writer.Record(record)) {
            ++summary.failed;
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

constexpr size_t kPieceReadBytes = 1 << 16;  // the most a piece's reader reads at a time

// The input after the header in pieces of whole lines. A piece is cut
// after a line feed that may lie inside a quoted field: the reader of the
// piece finds out, and the records across the cut are read again in order.
class ChunkCutter {
public:
    // A piece ends after the first line feed past `pieceBytes`, or at four
    // times that when no line feed comes.
    ChunkCutter(ByteSource& source, std::string pending, size_t pieceBytes)
        : source_(source), chunkBytes_(std::max<size_t>(pieceBytes, 1)), maxChunkBytes_(4 * chunkBytes_),
          capacity_(maxChunkBytes_ + 2 * chunkBytes_ + pending.size()), buffer_(new char[capacity_]),
          end_(pending.size())
    {
        std::memcpy(buffer_.get(), pending.data(), pending.size());
    }

    // The next piece; `last` when the input ends with it, `failed` when
    // reading stopped at a failure there. False when nothing is left.
    bool Next(std::string& piece, bool& last, bool& failed)
    {
        for (;;) {
            const std::string_view pending(buffer_.get() + begin_, end_ - begin_);
            if (pending.size() >= chunkBytes_) {
                size_t cut = pending.find('\n', chunkBytes_ - 1);
                if (cut != std::string_view::npos) {
                    ++cut;
                } else if (pending.size() >= maxChunkBytes_) {
                    cut = pending.size();  // never between a CR and its LF
                    while (cut > 1 && pending[cut - 1] == '\r') --cut;
                }
                if (cut != std::string_view::npos) {
                    piece.assign(pending.substr(0, cut));
                    begin_ += cut;
                    last = failed = false;
                    return true;
                }
            }
            if (ended_) {
                if (pending.empty() && handedEnd_) return false;
                piece.assign(pending);
                begin_ = end_;
                last = handedEnd_ = true;
                failed = source_.failed();
                return true;
            }
            if (end_ + chunkBytes_ > capacity_) {  // room for one more read
                std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
                end_ -= begin_;
                begin_ = 0;
            }
            const size_t n = source_.Read(buffer_.get() + end_, chunkBytes_);
            end_ += n;
            if (n == 0) ended_ = true;
        }
    }

private:
    ByteSource& source_;
    const size_t chunkBytes_, maxChunkBytes_, capacity_;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool ended_ = false;
    bool handedEnd_ = false;
};

// A piece in memory; a read failure at its end when the input had one there.
class PieceSource : public ByteSource {
public:
    PieceSource(std::string_view bytes, bool failsAtEnd) : memory_(bytes), failsAtEnd_(failsAtEnd) {}
    size_t Read(char* to, size_t max) override
    {
        const size_t n = memory_.Read(to, max);
        if (n == 0 && failsAtEnd_) failed_ = true;
        return n;
    }
    bool failed() const override { return failed_; }
    int error() const override { return 0; }

private:
    MemorySource memory_;
    bool failsAtEnd_;
    bool failed_ = false;
};

// A source's first bytes, read ahead to look at, handed on again first.
class PrefixedSource : public ByteSource {
public:
    explicit PrefixedSource(ByteSource& inner) : inner_(inner) {}
    // The first line, or as much of it as `max` bytes.
    std::string_view Peek(size_t max)
    {
        char part[64];
        while (prefix_.size() < max && prefix_.find_first_of("\r\n") == std::string::npos) {
            const size_t n = inner_.Read(part, std::min(sizeof part, max - prefix_.size() + 4));
            if (n == 0) break;
            prefix_.append(part, n);
        }
        return prefix_;
    }
    size_t Read(char* to, size_t max) override
    {
        if (at_ < prefix_.size()) {
            const size_t n = std::min(max, prefix_.size() - at_);
            std::memcpy(to, prefix_.data() + at_, n);
            at_ += n;
            return n;
        }
        return inner_.Read(to, max);
    }
    bool failed() const override { return at_ >= prefix_.size() && inner_.failed(); }
    int error() const override { return inner_.error(); }
    std::string problem() const override { return failed() ? inner_.problem() : std::string(); }

private:
    ByteSource& inner_;
    std::string prefix_;
    size_t at_ = 0;
};

// The delimiter Excel's first line "sep=X" names, in the ledger's bytes
// (one byte, or one UTF-8 character where the ledger is read as UTF-8);
// nullopt when the line is no such line.
std::optional<std::string> SepLineDelimiter(std::string_view line, bool utf8)
{
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.size() < 5 || !EqualsIgnoringCase(line.substr(0, 4), "sep=")) return std::nullopt;
    line.remove_prefix(4);
    size_t length = 1;
    if (utf8) {
        const unsigned char lead = static_cast<unsigned char>(line[0]);
        length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    }
    if (length == 0 || line.size() < length) return std::nullopt;
    const std::string_view delimiter = line.substr(0, length);
    const std::string_view rest = line.substr(length);
    if (delimiter == "\"" || delimiter == "\r" || delimiter == "\n") return std::nullopt;
    if (!rest.empty() && rest.front() != '\r' && rest.front() != '\n') return std::nullopt;
    if (utf8 && !IsOneCharacter(delimiter)) return std::nullopt;
    return std::string(delimiter);
}

struct RecordLayout {
    int amountColumn = -1, currencyColumn = -1;
    int columns = 0;
    bool columnsFromHeader = true;
};

struct LedgerChunk {
    std::string input, output;
    bool last = false, failsAtEnd = false;
    bool clean = false;    // its last record ended with a line ending right at its end
    uint64_t lines = 0;    // the line endings it holds
    LedgerSummary counts;  // records and failures, numbered within the piece
};

// Pieces converted on worker threads and written in input order, a fixed
// number in flight, so the output is the same for every thread count and
// memory does not grow with the input.
class ParallelLedger {
public:
    ParallelLedger(const LedgerOptions& options, const WorkingTexts& working, const ConversionMaker& make,
                   int threads, RecordLayout layout)
        : options_(options), working_(working), layout_(layout),
          work_(threads,
                [this, &make] {
                    std::shared_ptr<PieceWorker> worker = std::make_shared<PieceWorker>(*this, make());
                    return Work::Worker([this, worker](LedgerChunk& chunk) { Convert(chunk, *worker); });
                },
                options.workOnCallingThread)
    {
    }

    // The line the input ended on.
    uint64_t Run(ChunkCutter& cutter, uint64_t lineOffset, uint64_t bytesDone, LedgerWriter& writer,
                 CsvOutput& output, LedgerSummary& summary, const LedgerProgress& progress);

private:
    using Work = OrderedWork<LedgerChunk>;
    class Replay;

    // What a worker keeps from piece to piece: its writer's tables are
    // built once, not for every piece.
    struct PieceWorker {
        PieceWorker(const ParallelLedger& owner, std::unique_ptr<RecordConversion> made)
            : conversion(std::move(made)), output(text),
              writer(owner.options_, owner.working_, *conversion, output)
        {
            writer.SetColumns(owner.layout_.columns, owner.layout_.columnsFromHeader);
        }
        std::unique_ptr<RecordConversion> conversion;
        std::string text;  // the piece's output, handed over by a swap
        CsvOutput output;
        LedgerWriter writer;
    };

    size_t ReadBytes() const { return std::min(options_.readChunkBytes, kPieceReadBytes); }
    void Convert(LedgerChunk& chunk, PieceWorker& worker) const;
    bool Fill(ChunkCutter& cutter);

    const LedgerOptions& options_;
    const WorkingTexts& working_;
    RecordLayout layout_;
    bool more_ = true;
    Work work_;  // last: its workers use the above
};

void ParallelLedger::Convert(LedgerChunk& chunk, PieceWorker& worker) const
{
    PieceSource source(chunk.input, chunk.failsAtEnd);
    CsvReader reader(source, working_.delimiter, ReadBytes());
    reader.NotAtStart();
    reader.KeepColumns(KeptColumns(layout_.amountColumn, layout_.currencyColumn, working_));
    chunk.counts = LedgerSummary{};
    worker.text.clear();
    CsvOutput& output = worker.output;
    CsvRecord record;
    bool ended = true;
    for (output.MarkRecord(); reader.Next(record, &output); output.MarkRecord()) {
        ConvertRecord(record, worker.writer, output, 0, chunk.counts);
        ended = !record.ending.empty();
    }
    if (reader.readFailed()) StopAtFailure(record, 0, output, chunk.counts);  // Next failed, not just looked ahead
    output.Flush();
    chunk.output.swap(worker.text);
    chunk.clean = ended;
    chunk.lines = reader.line() - 1;
}

bool ParallelLedger::Fill(ChunkCutter& cutter)
{
    LedgerChunk& chunk = work_.Free();
    if (!more_ || !cutter.Next(chunk.input, chunk.last, chunk.failsAtEnd)) {
        more_ = false;
        return false;
    }
    work_.Give();
    return true;
}

// The pieces from the first unwritten one on, in order, as one input: read
// again on this thread where a piece's reader found its end inside a
// record. Each piece is given up once all of it is handed on.
class ParallelLedger::Replay : public ByteSource {
public:
    Replay(ParallelLedger& owner, ChunkCutter& cutter) : owner_(owner), cutter_(cutter) {}
    size_t Read(char* to, size_t max) override
    {
        for (;;) {
            if (owner_.work_.Empty() && !owner_.Fill(cutter_)) return 0;
            const std::string& input = owner_.work_.Front().input;  // no worker writes it
            if (at_ < input.size()) {
                const size_t n = std::min(max, input.size() - at_);
                std::memcpy(to, input.data() + at_, n);
                at_ += n;
                handed_ += n;
                if (at_ == input.size()) Release();
                return n;
            }
            if (input.empty()) Release();
        }
    }
    bool failed() const override { return failed_; }
    int error() const override { return 0; }
    uint64_t handed() const { return handed_; }
    bool atPieceEnd() const { return at_ == 0; }  // all that was handed on is of given-up pieces

private:
    void Release()
    {
        failed_ = owner_.work_.WaitFront().failsAtEnd;  // its worker may still read it
        owner_.work_.Pop();
        at_ = 0;
    }
    ParallelLedger& owner_;
    ChunkCutter& cutter_;
    size_t at_ = 0;
    uint64_t handed_ = 0;
    bool failed_ = false;
};

uint64_t ParallelLedger::Run(ChunkCutter& cutter, uint64_t lineOffset, uint64_t bytesDone, LedgerWriter& writer,
                             CsvOutput& output, LedgerSummary& summary, const LedgerProgress& progress)
{
    for (;;) {
        // Read ahead into free slots, but write a finished one first.
        while (more_ && !work_.Full() && !work_.FrontDone()) {
            if (output.failed() || !Fill(cutter)) more_ = false;
        }
        if (work_.Empty()) return lineOffset + 1;
        LedgerChunk& chunk = work_.WaitFront();
        if (chunk.clean || chunk.last) {
            output.KeepRecord();
            output.Raw(chunk.output);
            for (size_t i = 0; i < chunk.counts.firstFailures.size(); ++i) {
                if (summary.firstFailures.size() >= kListedRecordFailures) break;
                const auto& [record, line] = chunk.counts.firstFailures[i];
                summary.firstFailures.emplace_back(summary.records + record, lineOffset + line);
                summary.firstFailureReasons.push_back(chunk.counts.firstFailureReasons[i]);
            }
            summary.records += chunk.counts.records;
            summary.failed += chunk.counts.failed;
            summary.groupedLooking += chunk.counts.groupedLooking;
            if (chunk.counts.stoppedAt > 0) summary.stoppedAt = lineOffset + chunk.counts.stoppedAt;
            lineOffset += chunk.lines;
            bytesDone += chunk.input.size();
            work_.Pop();
            if (progress) progress(bytesDone, summary.records);
            continue;
        }
        // A record runs across the cut: from this piece on, read in order
        // until a record ends where a piece does.
        Replay replay(*this, cutter);
        CsvReader reader(replay, working_.delimiter, ReadBytes());
        reader.NotAtStart();
        reader.KeepColumns(KeptColumns(layout_.amountColumn, layout_.currencyColumn, working_));
        CsvRecord record;
        bool cutShort = false;  // a read failed inside a record, not after one
        for (output.MarkRecord(); !output.failed(); output.MarkRecord()) {
            if (!reader.Next(record, &output)) {
                cutShort = reader.readFailed();
                break;
            }
            ConvertRecord(record, writer, output, lineOffset, summary);
            if (!record.ending.empty() && replay.atPieceEnd() && reader.bytesDone() == replay.handed()) break;
        }
        if (cutShort) StopAtFailure(record, lineOffset, output, summary);
        lineOffset += reader.line() - 1;
        bytesDone += replay.handed();
        if (progress) progress(bytesDone, summary.records);
        if (output.failed()) more_ = false;
    }
}

} // namespace

std::optional<std::string_view> RemoveThousandsSeparators(std::string_view amount, std::string_view separator,
                                                          std::string& scratch)
{
    const size_t n = amount.size();
    size_t i = 0;
    while (i < n && amount[i] == ' ') ++i;
    if (i < n && (amount[i] == '+' || amount[i] == '-')) ++i;
    const size_t start = i;
    while (i < n && IsDigit(amount[i])) ++i;
    const size_t width = separator.size();
    auto groupFollows = [&](size_t at) {
        return width > 0 && at + width < n && amount.substr(at, width) == separator && IsDigit(amount[at + width]);
    };
    if (!groupFollows(i)) return amount;
    if (i == start || i - start > 3) return std::nullopt;
    scratch.assign(amount.substr(0, i));
    while (groupFollows(i)) {
        const size_t group = i + width;
        size_t j = group;
        while (j < n && IsDigit(amount[j])) ++j;
        if (j - group != 3) return std::nullopt;
        scratch.append(amount.substr(group, 3));
        i = j;
    }
    // "1.234E+06" would be read as 1234 million, where a program writing C
    // numbers meant 1.234 million: no grouping with an exponent.
    if (amount.substr(i).find_first_of("eE") != std::string_view::npos) return std::nullopt;
    scratch.append(amount.substr(i));
    return std::string_view(scratch);
}

std::string UnknownCurrencyText()
{
    std::string text = "Unknown currency; expected ";
    text += RateCodeList();
    return text + ".";
}

namespace {

LedgerSummary Convert(std::FILE* in, std::FILE* out, const LedgerOptions& options, RecordConversion& conversion,
                      const ConversionMaker& makeConversion, int threads, const LedgerProgress& progress)
{
    LedgerSummary summary;
    DecodingSource source(in, options.encoding);
    WorkingTexts working;
    working.encoding = source.encoding();
    const std::string encodingName(EncodingName(options.encoding.value_or(source.encoding())));
    auto inEncoding = [&](const char* option, std::string_view text) -> std::optional<std::string> {
        std::optional<std::string> bytes = ToWorkingBytes(text, working.encoding);
        if (!bytes)
            summary.columnProblem = std::string(option) + ": '" + std::string(text) + "' cannot be written in " +
                                    encodingName;
        return bytes;
    };
    {
        std::optional<std::string> delimiter = inEncoding("--delimiter", options.delimiter);
        if (!delimiter) return summary;
        working.delimiter = *delimiter;
        if (options.thousandsSeparator) {
            working.thousandsSeparator = inEncoding("--thousands-separator", *options.thousandsSeparator);
            if (!working.thousandsSeparator) return summary;
        }
        std::optional<std::string> amount = inEncoding("--amount", options.amountColumn);
        if (!amount) return summary;
        working.amountColumn = *amount;
        if (options.currencyColumn) {
            working.currencyColumn = inEncoding("--currency", *options.currencyColumn);
            if (!working.currencyColumn) return summary;
        }
    }

    // Excel's first line "sep=;" names the delimiter and is no header.
    PrefixedSource input(source);
    int headerLine = options.headerLine;
    {
        const bool utf8 = working.encoding == Encoding::Utf8 || IsUtf16(working.encoding);
        if (const std::optional<std::string> named = SepLineDelimiter(input.Peek(16), utf8)) {
            if (!options.delimiterGiven) working.delimiter = *named;
            headerLine = std::max(headerLine, 2);
        }
    }
    CsvReader reader(input, working.delimiter, options.readChunkBytes);
    CsvOutput output(out);
    if (IsUtf16(working.encoding)) output.WriteUtf16(working.encoding == Encoding::Utf16BE);
    LedgerWriter writer(options, working, conversion, output);
    CsvRecord record;
    auto readEnded = [&](uint64_t line) {
        summary.readFailed = input.failed();
        summary.readErrno = input.error();
        if (!input.problem().empty()) {
            summary.inputProblem = "line " + std::to_string(line) + " " + input.problem();
            if (summary.stoppedAt == 0) summary.stoppedAt = line;  // it stopped between two records
            summary.inputProblem += "; the output ends before line " + std::to_string(summary.stoppedAt);
        }
    };

    // The lines before the header, and the header, are held until its
    // columns are known: nothing is written for a usage error.
    HeldSink held;  // at most kMaxRecordBytes of lines before the header, and as much for it
    int linesBefore = 0;
    while (linesBefore + 1 < headerLine && !held.over && reader.PassLine(held)) ++linesBefore;
    // A header line the input does not reach is a mistake, whichever way
    // the columns are named.
    auto pastTheEnd = [&] {
        summary.columnProblem = "--header-line " + std::to_string(options.headerLine) + ": the input has " +
                                (linesBefore == 1 ? std::string("1 line") : std::to_string(linesBefore) + " lines");
    };
    if (input.failed()) {
        readEnded(reader.line());
        return summary;
    }
    if (held.over) {
        summary.readFailed = true;
        summary.inputProblem =
            "the lines before the header are longer than " + std::to_string(kMaxRecordBytes) + " bytes";
        return summary;
    }

    int amountColumn = -1, currencyColumn = -1;
    if (options.header) {
        reader.KeepAll();
        held.limit = held.text.size() + kMaxRecordBytes;
        if (!reader.Next(record, &held)) {
            readEnded(reader.line());
            if (!summary.readFailed && options.headerLine > 1) {
                pastTheEnd();
                return summary;
            }
            // A column by name cannot be found in no header at all.
            if (!summary.readFailed) {
                if (!ColumnNumber(options.amountColumn))
                    summary.columnProblem =
                        "--amount: the input ends before its header, so it has no column '" + options.amountColumn + "'";
                else if (options.currencyColumn && !ColumnNumber(*options.currencyColumn))
                    summary.columnProblem = "--currency: the input ends before its header, so it has no column '" +
                                            *options.currencyColumn + "'";
            }
            if (summary.columnProblem.empty() && !summary.readFailed) {
                output.Raw(held.text);
                if (!output.Flush()) {
                    summary.outputFailed = true;
                    summary.outputErrno = output.error();
                }
            }
            return summary;
        }
        if (reader.readFailed()) {  // the header cut short
            readEnded(reader.line());
            return summary;
        }
        if (held.over || record.tooLong || record.tooManyColumns) {
            summary.readFailed = true;
            summary.inputProblem = record.tooManyColumns
                                       ? "the header has more than " + std::to_string(kMaxColumns) + " columns"
                                       : "the header is longer than " + std::to_string(kMaxRecordBytes) + " bytes";
            return summary;
        }
        std::pair<int, int> twice{-1, -1};
        const std::optional<int> amount = FindColumn(working.amountColumn, record, twice);
        if (!amount) {
            summary.columnProblem = NoColumnText("--amount", options.amountColumn, record, twice, working.delimiter);
            return summary;
        }
        amountColumn = *amount;
        if (working.currencyColumn) {
            const std::optional<int> currency = FindColumn(*working.currencyColumn, record, twice);
            if (!currency) {
                summary.columnProblem =
                    NoColumnText("--currency", *options.currencyColumn, record, twice, working.delimiter);
                return summary;
            }
            currencyColumn = *currency;
        }
        // A second column of the same name would hide the first from a
        // reader going by names: a ledger converted before, say.
        for (const std::string& name : writer.AddedNames(record.kept[static_cast<size_t>(amountColumn)].text)) {
            for (int i = 0; i < record.fieldCount; ++i) {
                if (EqualsIgnoringCase(TrimSpaces(record.kept[static_cast<size_t>(i)].text), TrimSpaces(name))) {
                    summary.columnProblem = "the header already has a column '" + name + "'";
                    return summary;
                }
            }
        }
        writer.SetColumns(record.fieldCount, true);
        output.Raw(held.text);
        writer.Header(record.kept[static_cast<size_t>(amountColumn)].text);
        output.Raw(record.ending);
    } else {
        if (options.headerLine > 1 && (linesBefore + 1 < headerLine || (reader.AtEnd() && !reader.readFailed()))) {
            pastTheEnd();
            return summary;
        }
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
        output.Raw(held.text);
    }

    if (amountColumn == currencyColumn) {
        summary.columnProblem = "--amount and --currency name the same column";
        return summary;
    }
    reader.KeepColumns(KeptColumns(amountColumn, currencyColumn, working));
    bool columnsKnown = options.header;
    // Progress counts the file's bytes; UTF-16 ones are read as UTF-8 here.
    const LedgerProgress inFileBytes = [&](uint64_t, uint64_t records) { progress(source.bytesRead(), records); };
    const LedgerProgress& report = progress && IsUtf16(working.encoding) ? inFileBytes : progress;
    auto inputBytes = [&](uint64_t bytes) { return IsUtf16(working.encoding) ? source.bytesRead() : bytes; };
    auto sequentially = [&](bool untilColumnsKnown) {
        bool cutShort = false;  // a read failed inside a record, not after one
        for (output.MarkRecord(); !output.failed() && !(untilColumnsKnown && columnsKnown); output.MarkRecord()) {
            if (!reader.Next(record, &output)) {
                cutShort = reader.readFailed();
                break;
            }
            // Without a header the first record's fields are the columns.
            if (!columnsKnown && !record.blank) {
                writer.SetColumns(record.fieldCount, false);
                columnsKnown = true;
            }
            ConvertRecord(record, writer, output, 0, summary);
            if (progress && summary.records % kProgressEvery == 0) progress(inputBytes(reader.bytesDone()), summary.records);
        }
        if (cutShort) StopAtFailure(record, 0, output, summary);
    };
    uint64_t endLine = 0;  // the line the input ended on
    if (threads > 1 && makeConversion) {
        sequentially(true);
        if (!output.failed() && !reader.readFailed()) {
            ParallelLedger parallel(options, working, makeConversion, threads,
                                    RecordLayout{amountColumn, currencyColumn, writer.columns(), writer.columnsFromHeader()});
            ChunkCutter cutter(input, reader.TakeBuffered(), options.pieceBytes);
            endLine = parallel.Run(cutter, reader.line() - 1, reader.bytesDone(), writer, output, summary, report);
        }
    } else {
        sequentially(false);
    }
    readEnded(endLine != 0 ? endLine : reader.line());
    if (!output.Flush()) {
        summary.outputFailed = true;
        summary.outputErrno = output.error();
    }
    return summary;
}

} // namespace

LedgerSummary ConvertLedger(std::FILE* in, std::FILE* out, const LedgerOptions& options,
                            RecordConversion& conversion, const LedgerProgress& progress)
{
    return Convert(in, out, options, conversion, {}, 1, progress);
}

LedgerSummary ConvertLedger(std::FILE* in, std::FILE* out, const LedgerOptions& options,
                            const ConversionMaker& makeConversion, int threads, const LedgerProgress& progress)
{
    const std::unique_ptr<RecordConversion> conversion = makeConversion();
    return Convert(in, out, options, *conversion, makeConversion, threads, progress);
}

std::string GroupedThousandsWarning(const LedgerSummary& summary, char decimalSymbol)
{
    if (summary.groupedLooking == 0) return {};
    const char other = decimalSymbol == ',' ? '.' : ',';
    return std::to_string(summary.groupedLooking) + (summary.groupedLooking == 1 ? " record" : " records") +
           " in a currency without decimals " + (summary.groupedLooking == 1 ? "looks" : "look") +
           " like grouped thousands (such as 1" + decimalSymbol + "500); --decimal-symbol " + other +
           " --thousands-separator " + decimalSymbol + " reads them so";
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
