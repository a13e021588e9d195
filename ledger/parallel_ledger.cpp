#include "parallel_ledger.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/ordered_work.h"

namespace ambimint::ledger {
namespace {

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

uint64_t ConvertInParallel(ByteSource& input, std::string pending, const LedgerOptions& options,
                           const WorkingTexts& working, const ConversionMaker& make, int threads, RecordLayout layout,
                           uint64_t lineOffset, uint64_t bytesDone, LedgerWriter& writer, CsvOutput& output,
                           LedgerSummary& summary, const LedgerProgress& progress)
{
    ParallelLedger parallel(options, working, make, threads, layout);
    ChunkCutter cutter(input, std::move(pending), options.pieceBytes);
    return parallel.Run(cutter, lineOffset, bytesDone, writer, output, summary, progress);
}

} // namespace ambimint::ledger
