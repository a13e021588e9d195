/*
 * Turns a CSV ledger into the same ledger with converted amounts added to its records. A LedgerRun
 * does one conversion in a fixed order: the options are translated and the lines before the header
 * held, the columns are found, then the records follow on this thread or, once the layout is
 * known, on several. The steps share one LedgerSummary, and a step that returns false ends the run
 * with what the summary holds by then. Separate helpers take thousands separators out of an amount
 * and word the summary's counts for the user.
 */
#include "ledger.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "ledger/columns.h"
#include "ledger/csv.h"
#include "ledger/parallel_ledger.h"
#include "ledger/record_writer.h"
#include "ledger/working_texts.h"

namespace ambimint {

// The result is a view of `amount` itself or of `scratch`, so both must outlive it. For
// "1.234.567,89" the first group "1" goes to scratch, then "234" and "567" without their
// separators, then the rest ",89".
std::optional<std::string_view> RemoveThousandsSeparators(std::string_view amount, std::string_view separator,
                                                          std::string& scratch)
{
    const size_t n = amount.size();
    size_t i = 0;
    while (i < n && amount[i] == ' ') ++i;
    if (i < n && (amount[i] == '+' || amount[i] == '-')) ++i;
    const size_t start = i;
    while (i < n && ledger::IsDigit(amount[i])) ++i;
    const size_t width = separator.size();
    // A separator counts as one only with a digit right after it: the "." of "12." starts no
    // group. An empty separator matches nothing, and the bound on `at` keeps the look at the next
    // digit inside the text.
    auto groupFollows = [&](size_t at) {
        return width > 0 && at + width < n && amount.substr(at, width) == separator &&
               ledger::IsDigit(amount[at + width]);
    };
    if (!groupFollows(i)) return amount;
    // With "." as separator, ".500" has no digits before it and "1234.567" has four; neither is
    // grouping.
    if (i == start || i - start > 3) return std::nullopt;
    scratch.assign(amount.substr(0, i));
    while (groupFollows(i)) {
        const size_t group = i + width;
        size_t j = group;
        while (j < n && ledger::IsDigit(amount[j])) ++j;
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

namespace {

using namespace ledger;

constexpr uint64_t kProgressEvery = 1024;  // records between progress calls

// One conversion, from the options' translation through the header to the
// last record.
class LedgerRun {
public:
    // input_ keeps a reference to source_, so source_ must stay declared before it: members are
    // built in the order of their declaration.
    LedgerRun(std::FILE* in, std::FILE* out, const LedgerOptions& options, const LedgerProgress& progress)
        : options_(options), progress_(progress), source_(in, options.encoding), input_(source_), output_(out)
    {}

    LedgerSummary Convert(RecordConversion& conversion, const ConversionMaker& makeConversion, int threads);

private:
    bool StartReading();
    bool ReadHeader(LedgerWriter& writer);
    bool NumberColumns();
    void Sequentially(LedgerWriter& writer, bool untilColumnsKnown);
    LedgerProgress Report() const;
    void ReadEnded(uint64_t line, const std::string& problem = {});
    void Flush();
    void PastTheEnd();

    const LedgerOptions& options_;
    const LedgerProgress& progress_;
    LedgerSummary summary_;
    DecodingSource source_;
    PrefixedSource input_;  // Excel's first line "sep=;" names the delimiter and is no header
    WorkingTexts working_;
    int headerLine_ = 1;
    std::unique_ptr<CsvReader> reader_;
    CsvOutput output_;
    CsvRecord record_;
    // The lines before the header, and the header, are held until its
    // columns are known: nothing is written for a usage error.
    HeldSink held_;  // at most kMaxRecordBytes of lines before the header, and as much for it
    int linesBefore_ = 0;
    Columns columns_;
    bool columnsKnown_ = false;
};

// `problem`: bad text that the threads found.
void LedgerRun::ReadEnded(uint64_t line, const std::string& problem)
{
    // This runs after a normal end too, and then leaves readFailed false. The threads check their
    // text themselves, so bad text they found counts through `problem`, without an errno.
    summary_.readFailed = input_.failed() || !problem.empty();
    summary_.readErrno = problem.empty() ? input_.error() : 0;
    const std::string& found = problem.empty() ? input_.problem() : problem;
    if (!found.empty()) {
        summary_.inputProblem = "line " + std::to_string(line) + " " + found;
        if (summary_.stoppedAt == 0) summary_.stoppedAt = line;  // it stopped between two records
        summary_.inputProblem += "; the output ends before line " + std::to_string(summary_.stoppedAt);
    }
}

void LedgerRun::Flush()
{
    if (!output_.Flush()) {
        summary_.outputFailed = true;
        summary_.outputErrno = output_.error();
    }
}

// A header line the input does not reach is a mistake, whichever way the
// columns are named.
void LedgerRun::PastTheEnd()
{
    summary_.columnProblem = "--header-line " + std::to_string(options_.headerLine) + ": the input has " +
                             (linesBefore_ == 1 ? std::string("1 line") : std::to_string(linesBefore_) + " lines");
}

// The options in the ledger's bytes and the lines before the header held;
// false when the run ends there.
bool LedgerRun::StartReading()
{
    // An encoding the user gave is named as given: source_.encoding() would name the byte order
    // found where the user wrote "utf-16".
    const std::string encodingName(EncodingName(options_.encoding.value_or(source_.encoding())));
    std::optional<WorkingTexts> working = TranslateOptions(options_, source_.encoding(), encodingName,
                                                           summary_.columnProblem);
    if (!working) return false;
    working_ = std::move(*working);
    headerLine_ = options_.headerLine;
    const bool utf8 = working_.encoding == Encoding::Utf8 || IsUtf16(working_.encoding);
    if (const std::optional<std::string> named = SepLineDelimiter(input_.Peek(16), utf8)) {
        // A delimiter given as an option wins over the file's, but the "sep=" line is still no
        // header. Peek takes nothing away, so the line reaches the output with the others before
        // the header.
        if (!options_.delimiterGiven) working_.delimiter = *named;
        headerLine_ = std::max(headerLine_, 2);
    }
    reader_ = std::make_unique<CsvReader>(input_, working_.delimiter, options_.readChunkBytes);
    if (IsUtf16(working_.encoding)) output_.WriteUtf16(working_.encoding == Encoding::Utf16BE);
    while (linesBefore_ + 1 < headerLine_ && !held_.over && reader_->PassLine(held_)) ++linesBefore_;
    // Too few lines also end the loop, but that is no failure here; ReadHeader and NumberColumns
    // deal with it.
    if (input_.failed()) {
        ReadEnded(reader_->line());
        return false;
    }
    if (held_.over) {
        summary_.readFailed = true;
        summary_.inputProblem = "the lines before the header are longer than " + std::to_string(kMaxRecordBytes) +
                                " bytes";
        return false;
    }
    return true;
}

// The header read, its columns found and it written with the added ones;
// false when the run ends there.
bool LedgerRun::ReadHeader(LedgerWriter& writer)
{
    CsvReader& reader = *reader_;
    reader.KeepAll();
    // The header gets its full allowance on top of the lines already held, so long lines before it
    // take nothing from it.
    held_.limit = held_.text.size() + kMaxRecordBytes;
    if (!reader.Next(record_, &held_)) {
        ReadEnded(reader.line());
        if (summary_.readFailed) return false;
        // The option is asked, not headerLine_: a "sep=" line alone raises that to 2, and a ledger
        // ending there is no wrong --header-line.
        if (options_.headerLine > 1) {
            PastTheEnd();
            return false;
        }
        summary_.columnProblem = NoHeaderProblem(options_);
        if (summary_.columnProblem.empty()) {
            output_.Raw(held_.text);
            Flush();
        }
        return false;
    }
    if (reader.readFailed()) {  // the header cut short
        ReadEnded(reader.line());
        return false;
    }
    if (held_.over || record_.tooLong || record_.tooManyColumns) {
        summary_.readFailed = true;
        summary_.inputProblem = record_.tooManyColumns
                                    ? "the header has more than " + std::to_string(kMaxColumns) + " columns"
                                    : "the header is longer than " + std::to_string(kMaxRecordBytes) + " bytes";
        return false;
    }
    const std::optional<Columns> columns = FindColumns(options_, working_, record_, summary_.columnProblem);
    if (!columns) return false;
    columns_ = *columns;
    const std::string& amountName = record_.kept[static_cast<size_t>(columns_.amount)].text;
    summary_.columnProblem = AddedColumnClash(record_, writer.AddedNames(amountName));
    if (!summary_.columnProblem.empty()) return false;
    // The checks of the header are behind, so it can go to the output. The added names go between
    // the header's own text and its line ending, which record_ keeps apart.
    writer.SetColumns(record_.fieldCount, true);
    output_.Raw(held_.text);
    writer.Header(amountName);
    output_.Raw(record_.ending);
    return true;
}

// Without a header: the columns by number; false when the run ends there.
bool LedgerRun::NumberColumns()
{
    if (options_.headerLine > 1 && (linesBefore_ + 1 < headerLine_ || (reader_->AtEnd() && !reader_->readFailed()))) {
        PastTheEnd();
        return false;
    }
    const std::optional<Columns> columns = NumberedColumns(options_, summary_.columnProblem);
    if (!columns) return false;
    columns_ = *columns;
    output_.Raw(held_.text);
    return true;
}

// Progress counts the file's bytes; UTF-16 ones are read as UTF-8 here.
LedgerProgress LedgerRun::Report() const
{
    // The wrapper captures this run and must not outlive it. An empty progress function is
    // returned empty, so it can still be tested for.
    if (!progress_ || !IsUtf16(working_.encoding)) return progress_;
    return [this](uint64_t, uint64_t records) { progress_(source_.bytesRead(), records); };
}

// With `untilColumnsKnown` this stops as soon as the column count is settled: at once after a
// header, else after the first record that is not blank.
void LedgerRun::Sequentially(LedgerWriter& writer, bool untilColumnsKnown)
{
    CsvReader& reader = *reader_;
    const bool utf16 = IsUtf16(working_.encoding);
    bool cutShort = false;  // a read failed inside a record, not after one
    for (output_.MarkRecord(); !output_.failed() && !(untilColumnsKnown && columnsKnown_); output_.MarkRecord()) {
        if (!reader.Next(record_, &output_)) {
            cutShort = reader.readFailed();
            break;
        }
        // Without a header the first record's fields are the columns.
        if (!columnsKnown_ && !record_.blank) {
            writer.SetColumns(record_.fieldCount, false);
            columnsKnown_ = true;
        }
        ConvertRecord(record_, writer, output_, 0, summary_);
        if (progress_ && summary_.records % kProgressEvery == 0)
            progress_(utf16 ? source_.bytesRead() : reader.bytesDone(), summary_.records);
    }
    // A failure inside a record comes when part of it may be in the output already, unlike one
    // between two records.
    if (cutShort) StopAtFailure(record_, 0, output_, summary_);
}

LedgerSummary LedgerRun::Convert(RecordConversion& conversion, const ConversionMaker& makeConversion, int threads)
{
    if (!StartReading()) return summary_;
    LedgerWriter writer(options_, working_, conversion, output_);
    if (options_.header ? !ReadHeader(writer) : !NumberColumns()) return summary_;
    if (columns_.amount == columns_.currency) {
        summary_.columnProblem = "--amount and --currency name the same column";
        return summary_;
    }
    CsvReader& reader = *reader_;
    reader.KeepColumns(KeptColumns(columns_.amount, columns_.currency, working_));
    columnsKnown_ = options_.header;
    ParallelEnd end;
    // The threads need the record layout before they start, so this thread first converts as far
    // as the column count; after a header that is no record at all.
    if (threads > 1 && makeConversion) {
        Sequentially(writer, true);
        if (!output_.failed() && !reader.readFailed()) {
            const RecordLayout layout{columns_.amount, columns_.currency, writer.columns(), writer.columnsFromHeader()};
            // UTF-16 is turned into UTF-8 as it is read; other text goes
            // to the threads as it is, and they check it.
            const bool checkText = !IsUtf16(working_.encoding);
            if (checkText) source_.PassThrough();
            // Bytes the reader has buffered but not used go along through TakeBuffered; otherwise
            // the threads would start past them.
            end = ConvertInParallel(input_, checkText, reader.TakeBuffered(), options_, working_, makeConversion,
                                    threads, layout, reader.line() - 1, reader.bytesDone(), writer, output_, summary_,
                                    Report());
        }
    } else {
        Sequentially(writer, false);
    }
    ReadEnded(end.line != 0 ? end.line : reader.line(), end.problem);
    Flush();
    return summary_;
}

}  // namespace

LedgerSummary ConvertLedger(std::FILE* in, std::FILE* out, const LedgerOptions& options, RecordConversion& conversion,
                            const LedgerProgress& progress)
{
    return LedgerRun(in, out, options, progress).Convert(conversion, {}, 1);
}

LedgerSummary ConvertLedger(std::FILE* in, std::FILE* out, const LedgerOptions& options,
                            const ConversionMaker& makeConversion, int threads, const LedgerProgress& progress)
{
    // The calling thread needs a conversion too, for the records before the threads start.
    // `makeConversion` must hold a function: calling an empty one throws.
    const std::unique_ptr<RecordConversion> conversion = makeConversion();
    return LedgerRun(in, out, options, progress).Convert(*conversion, makeConversion, threads);
}

std::string GroupedThousandsWarning(const LedgerSummary& summary, char decimalSymbol)
{
    if (summary.groupedLooking == 0) return {};
    // The advice swaps the two symbols' roles: with "," as decimal symbol it shows 1,500 and
    // proposes "." for decimals and "," for thousands.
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
    // firstFailures holds at most kListedRecordFailures entries while `failed` counts on: 130
    // failures list 100 and end with "and 30 more".
    if (summary.failed > summary.firstFailures.size())
        text += ", and " + std::to_string(summary.failed - summary.firstFailures.size()) + " more";
    return text;
}

}  // namespace ambimint
