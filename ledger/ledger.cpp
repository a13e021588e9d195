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
          loose_(working.encoding)
    {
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
    bool columnsFromHeader() const { return columnsFromHeader_; }

    void Header(std::string_view amountName)
    {
        for (const std::string& name : AddedNames(amountName)) output_.AppendField(name, delimiter_);
    }

    // kept[0] is the amount, kept[1] the currency (when a column names it).
    bool Record(const CsvRecord& record)
    {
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
        int source = options_.fromCurrency;
        if (source < 0) {
            const CsvField& currency = record.kept[1];
            if (!currency.present) return Fail("The record has no currency field.");
            if (currency.tooLong) return Fail(FieldTooLongText());
            std::optional<int> found = names_.Find(TrimSpaces(currency.text));
            if (!found && options_.looseAmounts) found = loose_.Currency(TrimSpaces(currency.text));
            if (!found) return Fail(UnknownCurrencyText());
            source = *found;
        }
        std::optional<std::string_view> text = std::string_view(amount.text);
        if (options_.looseAmounts) {
            int named = -1;
            if (!loose_.Read(amount.text, number_, named)) return Fail("Not a valid value.");
            if (named >= 0 && named != source)
                return Fail("The amount's currency (" + std::string(Rates()[static_cast<size_t>(named)].code) +
                            ") is not the record's (" + std::string(Rates()[static_cast<size_t>(source)].code) + ").");
            text = number_;
        }
        if (working_.thousandsSeparator) text = RemoveThousandsSeparators(*text, *working_.thousandsSeparator, scratch_);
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
            for (const PlainText& number : numbers_) output_.AppendField(number.text, delimiter_);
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
    std::vector<PlainText> numbers_;  // the record's added fields
    const bool numbersNeedQuotes_;
    std::string error_;
    std::string scratch_;
    std::string number_;
    RateNames names_;
    LooseAmounts loose_;
    int columns_ = INT32_MAX;
    bool columnsFromHeader_ = true;
};

// One record converted and counted; its line is `lineOffset` lines on.
void ConvertRecord(const CsvRecord& record, LedgerWriter& writer, CsvOutput& output, uint64_t lineOffset,
                   LedgerSummary& summary)
{
    ++summary.records;
    // A blank line has no field to convert and stays as it is.
    if (!record.blank && !writer.Record(record)) {
        ++summary.failed;
        if (summary.firstFailures.size() < kListedRecordFailures)
            summary.firstFailures.emplace_back(summary.records, record.line + lineOffset);
    }
    output.Raw(record.ending);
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
    reader.KeepColumns({layout_.amountColumn, layout_.currencyColumn});
    chunk.counts = LedgerSummary{};
    worker.text.clear();
    CsvOutput& output = worker.output;
    CsvRecord record;
    bool ended = true;
    while (reader.Next(record, &output)) {
        ConvertRecord(record, worker.writer, output, 0, chunk.counts);
        ended = !record.ending.empty();
    }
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
            output.Raw(chunk.output);
            for (const auto& [record, line] : chunk.counts.firstFailures) {
                if (summary.firstFailures.size() >= kListedRecordFailures) break;
                summary.firstFailures.emplace_back(summary.records + record, lineOffset + line);
            }
            summary.records += chunk.counts.records;
            summary.failed += chunk.counts.failed;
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
        reader.KeepColumns({layout_.amountColumn, layout_.currencyColumn});
        CsvRecord record;
        while (!output.failed() && reader.Next(record, &output)) {
            ConvertRecord(record, writer, output, lineOffset, summary);
            if (!record.ending.empty() && replay.atPieceEnd() && reader.bytesDone() == replay.handed()) break;
        }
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

    CsvReader reader(source, working.delimiter, options.readChunkBytes);
    CsvOutput output(out);
    if (IsUtf16(working.encoding)) output.WriteUtf16(working.encoding == Encoding::Utf16BE);
    LedgerWriter writer(options, working, conversion, output);
    CsvRecord record;
    auto readEnded = [&](uint64_t line) {
        summary.readFailed = source.failed();
        summary.readErrno = source.error();
        if (!source.problem().empty()) summary.inputProblem = "line " + std::to_string(line) + " " + source.problem();
    };

    // The lines before the header, and the header, are held until its
    // columns are known: nothing is written for a usage error.
    HeldSink held;  // at most kMaxRecordBytes of lines before the header, and as much for it
    for (int line = 1; line < options.headerLine && !held.over; ++line) {
        if (!reader.PassLine(held)) break;
    }
    if (source.failed()) {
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
        const std::optional<int> amount = FindColumn(working.amountColumn, record);
        if (!amount) {
            summary.columnProblem = "--amount: the header has no column '" + options.amountColumn + "'";
            return summary;
        }
        amountColumn = *amount;
        if (working.currencyColumn) {
            const std::optional<int> currency = FindColumn(*working.currencyColumn, record);
            if (!currency) {
                summary.columnProblem = "--currency: the header has no column '" + *options.currencyColumn + "'";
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
    reader.KeepColumns({amountColumn, currencyColumn});
    bool columnsKnown = options.header;
    // Progress counts the file's bytes; UTF-16 ones are read as UTF-8 here.
    const LedgerProgress inFileBytes = [&](uint64_t, uint64_t records) { progress(source.bytesRead(), records); };
    const LedgerProgress& report = progress && IsUtf16(working.encoding) ? inFileBytes : progress;
    auto inputBytes = [&](uint64_t bytes) { return IsUtf16(working.encoding) ? source.bytesRead() : bytes; };
    auto sequentially = [&](bool untilColumnsKnown) {
        while (!output.failed() && !(untilColumnsKnown && columnsKnown) && reader.Next(record, &output)) {
            // Without a header the first record's fields are the columns.
            if (!columnsKnown && !record.blank) {
                writer.SetColumns(record.fieldCount, false);
                columnsKnown = true;
            }
            ConvertRecord(record, writer, output, 0, summary);
            if (progress && summary.records % kProgressEvery == 0) progress(inputBytes(reader.bytesDone()), summary.records);
        }
    };
    uint64_t endLine = 0;  // the line the input ended on
    if (threads > 1 && makeConversion) {
        sequentially(true);
        if (!output.failed() && !reader.readFailed()) {
            ParallelLedger parallel(options, working, makeConversion, threads,
                                    RecordLayout{amountColumn, currencyColumn, writer.columns(), writer.columnsFromHeader()});
            ChunkCutter cutter(source, reader.TakeBuffered(), options.pieceBytes);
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
