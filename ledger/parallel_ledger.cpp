#include "parallel_ledger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "ledger/background_writer.h"
#include "core/ordered_work.h"

namespace ambimint::ledger {
namespace {

constexpr size_t kPieceReadBytes = 1 << 16;  // the most a piece's reader reads at a time

// A piece's bytes, in a buffer that is kept from piece to piece: it grows
// to the largest piece and is then only filled again.
class PieceBytes {
public:
    std::string_view view() const { return {data_.get(), size_}; }
    size_t size() const { return size_; }
    void Clear() { size_ = 0; }
    void Shrink(size_t size) { size_ = size; }
    // Room for `n` more bytes at the end; Grew(k) takes k of them.
    char* Room(size_t n)
    {
        if (size_ + n > capacity_) {
            capacity_ = std::max(size_ + n, 2 * capacity_);
            std::unique_ptr<char[]> bigger(new char[capacity_]);
            if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
        }
        return data_.get() + size_;
    }
    void Grew(size_t n) { size_ += n; }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// The input after the header in pieces of whole lines, each read straight
// into its own buffer. A piece is cut after its last line feed, which may
// lie inside a quoted field: the reader of the piece finds out, and the
// records across the cut are read again in order.
class ChunkCutter {
public:
    // A piece is read to `pieceBytes` at least and cut after its last line
    // feed, or at four times that when no line feed comes. `utf8`: such a
    // cut never splits a UTF-8 sequence either.
    ChunkCutter(ByteSource& source, std::string pending, size_t pieceBytes, bool utf8)
        : source_(source), pieceBytes_(std::max<size_t>(pieceBytes, 1)), maxPieceBytes_(4 * pieceBytes_), utf8_(utf8),
          carry_(std::move(pending))
    {}

    // The next piece; `last` when the input ends with it, `failed` when
    // reading stopped at a failure there. False when nothing is left.
    bool Next(PieceBytes& piece, bool& last, bool& failed)
    {
        if (handedEnd_) return false;
        piece.Clear();
        if (!carry_.empty()) std::memcpy(piece.Room(carry_.size()), carry_.data(), carry_.size());
        piece.Grew(carry_.size());
        carry_.clear();
        size_t unsearched = 0;  // no line feed before this
        for (;;) {
            if (piece.size() >= pieceBytes_) {
                const size_t feed = piece.view().substr(unsearched).rfind('\n');
                if (feed != std::string_view::npos) return Cut(piece, unsearched + feed + 1, last, failed);
                unsearched = piece.size();
                if (piece.size() >= maxPieceBytes_) return Cut(piece, ForcedCut(piece.view()), last, failed);
            }
            if (ended_) {
                last = handedEnd_ = true;
                failed = source_.failed();
                return true;
            }
            const size_t want = std::max<size_t>(pieceBytes_, 4);
            const size_t n = source_.Read(piece.Room(want), want);
            piece.Grew(n);
            if (n == 0) ended_ = true;
        }
    }

private:
    bool Cut(PieceBytes& piece, size_t at, bool& last, bool& failed)
    {
        carry_.assign(piece.view().substr(at));
        piece.Shrink(at);
        last = failed = false;
        return true;
    }
    // Where a piece without a line feed ends: never between a CR and its
    // LF, nor inside a UTF-8 sequence (each piece's text is checked alone).
    size_t ForcedCut(std::string_view bytes) const
    {
        size_t cut = bytes.size();
        while (cut > 1 && bytes[cut - 1] == '\r') --cut;
        for (size_t back = 1; utf8_ && back <= 3 && back < cut; ++back) {
            const auto c = static_cast<unsigned char>(bytes[cut - back]);
            if (c < 0x80) break;
            if (c >= 0xC0) {
                if (back < (c >= 0xF0 ? 4u : c >= 0xE0 ? 3u : 2u)) cut -= back;
                break;
            }
        }
        return cut;
    }

    ByteSource& source_;
    const size_t pieceBytes_, maxPieceBytes_;
    const bool utf8_;
    std::string carry_;  // the bytes after the last cut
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
    PieceBytes input;
    std::string output;
    bool last = false, failsAtEnd = false;
    std::string problem;   // the bad text it ends before (its worker checks it)
    bool clean = false;    // its last record ended with a line ending right at its end
    uint64_t lines = 0;    // the line endings it holds
    LedgerSummary counts;  // records and failures, numbered within the piece
};

// Pieces converted on worker threads and written in input order, a fixed
// number in flight, so the output is the same for every thread count and
// memory does not grow with the input.
class ParallelLedger {
public:
    ParallelLedger(const LedgerOptions& options, const WorkingTexts& working, const ConversionMaker& make, int threads,
                   RecordLayout layout, bool checkText)
        : options_(options), working_(working), layout_(layout), checkText_(checkText),
          work_(
              threads,
              [this, &make] {
                  std::shared_ptr<PieceWorker> worker = std::make_shared<PieceWorker>(*this, make());
                  return Work::Worker([this, worker](LedgerChunk& chunk) { Convert(chunk, *worker); });
              },
              options.workOnCallingThread)
    {}

    // The line the input ended on, and the bad text it stopped at.
    ParallelEnd Run(ChunkCutter& cutter, uint64_t lineOffset, uint64_t bytesDone, LedgerWriter& writer,
                    CsvOutput& output, LedgerSummary& summary, const LedgerProgress& progress);

private:
    using Work = OrderedWork<LedgerChunk>;
    class Replay;

    // What a worker keeps from piece to piece: its writer's tables are
    // built once, not for every piece.
    struct PieceWorker {
        PieceWorker(const ParallelLedger& owner, std::unique_ptr<RecordConversion> made)
            : conversion(std::move(made)), output(text), writer(owner.options_, owner.working_, *conversion, output)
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
    bool checkText_ = false;
    bool more_ = true;
    std::string problem_;  // of a piece written
    Work work_;            // last: its workers use the above
};

void ParallelLedger::Convert(LedgerChunk& chunk, PieceWorker& worker) const
{
    chunk.problem.clear();
    if (checkText_) {
        const size_t good = GoodTextLength(chunk.input.view(), working_.encoding);
        if (good < chunk.input.size()) {  // the input ends before the bad text, as on one thread
            chunk.input.Shrink(good);
            chunk.failsAtEnd = chunk.last = true;
            chunk.problem = BadTextProblem(working_.encoding);
        }
    }
    PieceSource source(chunk.input.view(), chunk.failsAtEnd);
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
            if (failed_ || (owner_.work_.Empty() && !owner_.Fill(cutter_))) return 0;
            // Its worker may shorten it, where its text is bad.
            const std::string_view input = owner_.work_.WaitFront().input.view();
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
        const LedgerChunk& chunk = owner_.work_.WaitFront();  // its worker may still read it
        failed_ = chunk.failsAtEnd;
        if (!chunk.problem.empty()) owner_.problem_ = chunk.problem;
        owner_.work_.Pop();
        at_ = 0;
    }
    ParallelLedger& owner_;
    ChunkCutter& cutter_;
    size_t at_ = 0;
    uint64_t handed_ = 0;
    bool failed_ = false;
};

ParallelEnd ParallelLedger::Run(ChunkCutter& cutter, uint64_t lineOffset, uint64_t bytesDone, LedgerWriter& writer,
                                CsvOutput& output, LedgerSummary& summary, const LedgerProgress& progress)
{
    for (;;) {
        // Read ahead into free slots, but write a finished one first.
        while (more_ && !work_.Full() && !work_.FrontDone()) {
            if (output.failed() || !Fill(cutter)) more_ = false;
        }
        // A failed write ends the run, as on one thread.
        if (work_.Empty() || output.failed()) return {lineOffset + 1, problem_};
        LedgerChunk& chunk = work_.WaitFront();
        if (chunk.clean || chunk.last) {
            output.KeepRecord();
            output.Hand(chunk.output);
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
            const bool last = chunk.last;
            if (!chunk.problem.empty()) problem_ = chunk.problem;
            work_.Pop();
            if (progress) progress(bytesDone, summary.records);
            if (last) return {lineOffset + 1, problem_};  // pieces read after it are not written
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
        if (replay.failed()) return {lineOffset + 1, problem_};
    }
}

}  // namespace

ParallelEnd ConvertInParallel(ByteSource& input, bool checkText, std::string pending, const LedgerOptions& options,
                              const WorkingTexts& working, const ConversionMaker& make, int threads,
                              RecordLayout layout, uint64_t lineOffset, uint64_t bytesDone, LedgerWriter& writer,
                              CsvOutput& output, LedgerSummary& summary, const LedgerProgress& progress)
{
    ParallelLedger parallel(options, working, make, threads, layout, checkText);
    const bool utf8 = working.encoding == Encoding::Utf8 || IsUtf16(working.encoding);
    ChunkCutter cutter(input, std::move(pending), options.pieceBytes, utf8);
    // Written on a thread of its own, this one reads on meanwhile.
    std::optional<BackgroundWriter> background;
    if (!options.workOnCallingThread && output.file()) output.WriteInBackground(&background.emplace(output.file()));
    ParallelEnd end = parallel.Run(cutter, lineOffset, bytesDone, writer, output, summary, progress);
    output.WriteInBackground(nullptr);
    return end;
}

}  // namespace ambimint::ledger
