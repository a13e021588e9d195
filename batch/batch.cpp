#include "batch.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/assert.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/fastroute.h"
#include "core/float80.h"
#include "core/messages.h"
#include "core/ordered_work.h"
#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {
namespace {

// Input is read in blocks of this size; a chunk holds the whole lines of
// about one block, so its answers stay under 1 MB for typical lines.
constexpr size_t kBlockBytes = 1 << 15;
// Typical lines' answers are 23 times as long as the lines.
constexpr size_t kOutputRoom = 24 * kBlockBytes;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void AppendError(std::string& out, std::string_view message)
{
    out += "ERROR\t";
    out += message;
    out += '\n';
}

// A run of whole input lines, converted as one piece of work.
struct Chunk {
    bool refusedFirst = false;  // a line over the limit comes first; its bytes were not kept
    std::string input;          // whole lines after it, each ending in "\n"
    std::string output;         // the answers are its first `used` bytes, the rest is room
    size_t used = 0;
    uint64_t lines = 0;
    uint64_t failed = 0;
    std::vector<uint64_t> failures;  // 1-based within the chunk, at most kListedFailures
};

// Cuts the input into chunks at line ends. A line that grows past the
// limit is dropped while it is read; only its refusal is passed on.
class ChunkReader {
public:
    explicit ChunkReader(std::FILE* in) : in_(in) {}

    // False when no line is left; `chunk`'s input and flag are replaced.
    bool Next(Chunk& chunk);
    int error() const { return error_; }

private:
    void ReadBlock();

    std::FILE* in_;
    std::string pending_;  // the start of a line not yet ended
    bool discarding_ = false;
    bool atStart_ = true;
    bool ended_ = false;
    int error_ = 0;
};

void ChunkReader::ReadBlock()
{
    const size_t old = pending_.size();
    pending_.resize(old + kBlockBytes);
    errno = 0;
    const size_t n = std::fread(pending_.data() + old, 1, kBlockBytes, in_);
    pending_.resize(old + n);
    if (n < kBlockBytes) {
        ended_ = true;
        if (std::ferror(in_)) error_ = errno != 0 ? errno : EIO;
    }
    // fread returns a short block only at the end, so the mark is whole here.
    if (atStart_) {
        atStart_ = false;
        if (std::string_view(pending_).substr(0, 3) == kByteOrderMark) pending_.erase(0, 3);
    }
}

bool ChunkReader::Next(Chunk& chunk)
{
    chunk.refusedFirst = false;
    chunk.input.clear();
    for (;;) {
        if (discarding_) {
            const size_t newline = pending_.find('\n');
            if (newline == std::string::npos) {
                pending_.clear();
                if (ended_) {
                    discarding_ = false;
                    // A refused last line is answered, one cut off by an error is not.
                    chunk.refusedFirst = error_ == 0;
                    return chunk.refusedFirst;
                }
                ReadBlock();
                continue;
            }
            pending_.erase(0, newline + 1);
            discarding_ = false;
            chunk.refusedFirst = true;
        }
        const size_t last = pending_.rfind('\n');
        if (last != std::string::npos) {
            chunk.input.assign(pending_, 0, last + 1);
            pending_.erase(0, last + 1);
            return true;
        }
        // Room for the carriage return that is dropped and not counted.
        if (pending_.size() > kMaxLineBytes + 1) {
            discarding_ = true;
            pending_.clear();
            pending_.shrink_to_fit();
            if (chunk.refusedFirst) return true;
            continue;
        }
        if (chunk.refusedFirst) return true;
        if (ended_) {
            if (pending_.empty() || error_ != 0) {
                pending_.clear();
                return false;
            }
            chunk.input = pending_ + '\n';  // a last line without its newline
            pending_.clear();
            return true;
        }
        ReadBlock();
    }
}

// The answers of a chunk's lines. On the fast route they are written
// straight into the chunk's buffer, which then keeps its size from chunk to
// chunk (so it is not filled with zeros again each time), and the few
// answers of other routes are copied in; with legal options every answer
// is appended to the buffer as it is made.
void ConvertChunk(BatchConverter& converter, Chunk& chunk)
{
    chunk.lines = 0;
    chunk.failed = 0;
    chunk.failures.clear();
    std::string& out = chunk.output;
    const bool inPlace = !converter.Legal();
    // Room for the typical answers of the chunk's lines, up to a block's:
    // a chunk of a few lines (around a refused one) keeps a small buffer.
    const size_t room = std::min(kOutputRoom, 24 * chunk.input.size() + kFastLineBound);
    if (!inPlace)
        out.clear();
    else if (out.size() < room)
        out.resize(room);
    size_t used = 0;
    std::string answer;
    // One answer appended by `convert`; true unless it is an ERROR line.
    auto append = [&](auto&& convert) {
        bool ok;
        if (!inPlace) {
            ok = convert(out);
            used = out.size();
        } else {
            answer.clear();
            ok = convert(answer);
            if (out.size() - used < answer.size()) out.resize(2 * (used + answer.size()));
            std::memcpy(out.data() + used, answer.data(), answer.size());
            used += answer.size();
        }
        ++chunk.lines;
        if (ok) return;
        ++chunk.failed;
        if (chunk.failures.size() < kListedFailures) chunk.failures.push_back(chunk.lines);
    };
    auto refuse = [&converter](std::string& text) {
        converter.RefuseLongLine(text);
        return false;
    };
    if (chunk.refusedFirst) append(refuse);
    const char* p = chunk.input.data();
    const char* const end = p + chunk.input.size();
    while (p < end) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const std::string_view line(p, static_cast<size_t>(newline - p));
        p = newline + 1;
        const size_t length = line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0);
        if (length > kMaxLineBytes) {
            append(refuse);
            continue;
        }
        if (inPlace) {
            if (out.size() - used < kFastLineBound) out.resize(2 * out.size());
            const size_t written = converter.ConvertLineInPlace(
                line, std::span<char, kFastLineBound>(out.data() + used, kFastLineBound));
            if (written > 0) {
                used += written;
                ++chunk.lines;
                continue;
            }
        }
        append([&](std::string& text) { return converter.ConvertLine(line, text); });
    }
    chunk.used = used;
}

// Adds a converted chunk to the summary and writes its answers.
void Deliver(const Chunk& chunk, std::FILE* out, BatchSummary& summary)
{
    for (const uint64_t line : chunk.failures) {
        if (summary.firstFailures.size() >= kListedFailures) break;
        summary.firstFailures.push_back(summary.lines + line);
    }
    summary.lines += chunk.lines;
    summary.failed += chunk.failed;
    if (summary.outputFailed) return;
    errno = 0;
    if (std::fwrite(chunk.output.data(), 1, chunk.used, out) != chunk.used || std::fflush(out) != 0) {
        summary.outputFailed = true;
        summary.outputError = errno != 0 ? errno : EIO;
    }
}

}  // namespace

BatchConverter::BatchConverter(char decimalSymbol, std::optional<LegalOptions> legal, Route route)
    : decimalSymbol_(decimalSymbol), route_(route)
{
    if (legal) legal_ = std::make_unique<LegalConverter>(decimalSymbol, *legal);
}

bool BatchConverter::ConvertLine(std::string_view line, std::string& out)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        AppendError(out, kNoTabText);
        return false;
    }
    const std::optional<int> source = names_.Find(line.substr(0, tab));
    if (!source) {
        AppendError(out, UnknownCurrencyText());
        return false;
    }
    const std::string_view text = line.substr(tab + 1);
    if (legal_) {
        if (!legal_->SetAmount(text, *source)) {
            AppendError(out, kInvalidValueText);
            return false;
        }
        if (!legal_->AppendLabels(out)) {
            AppendError(out, ReportText(EOverflow().what()));
            return false;
        }
        out += '\n';
        return true;
    }
    Float80 quick;
    const std::optional<Float80> amount = route_ == Route::Fast && FastParseAmount(text, decimalSymbol_, quick)
                                              ? std::optional<Float80>(quick)
                                              : TryParseAmount(text, decimalSymbol_);
    if (!amount) {
        AppendError(out, kInvalidValueText);
        return false;
    }
    if (route_ == Route::Fast) {
        char buffer[kFastLineBound];
        const size_t length = FastAnswer(*amount, *source, buffer);
        if (length > 0) {
            out.append(buffer, length);
            return true;
        }
    }
    CalculateLabelsFrom(*amount, *source, decimalSymbol_, texts_);
    if (texts_.overflow) {
        AppendError(out, ReportText(EOverflow().what()));
        return false;
    }
    for (int i = 0; i < kLabelCount; ++i) {
        if (i > 0) out += '\t';
        out += texts_.texts[static_cast<size_t>(i)];
    }
    out += '\n';
    return true;
}

size_t BatchConverter::FastAnswer(Float80 amount, int source, std::span<char, kFastLineBound> out) const
{
    // The fast route knows the window's sources; a later currency enters it
    // as its euro amount, which is what it converts from.
    const bool windowSource = source < kCurrencyCount;
    return FastLabelLine(windowSource ? amount : ToEuroFrom(amount, source), windowSource ? source : Euro,
                         decimalSymbol_, out);
}

size_t BatchConverter::ConvertLineInPlace(std::string_view line, std::span<char, kFastLineBound> out)
{
    if (legal_ || route_ != Route::Fast) return 0;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return 0;
    const std::optional<int> source = names_.Find(line.substr(0, tab));
    Float80 amount;
    if (!source || !FastParseAmount(line.substr(tab + 1), decimalSymbol_, amount)) return 0;
    return FastAnswer(amount, *source, out);
}

void BatchConverter::RefuseLongLine(std::string& out) { AppendError(out, LineTooLongText(kMaxLineBytes)); }

int AvailableCores()
{
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

// Chunks converted on worker threads; the calling thread reads ahead and
// writes each chunk's answers in input order.
void RunParallel(ChunkReader& reader, std::FILE* out, BatchSummary& summary, char decimalSymbol, int threads,
                 const std::optional<LegalOptions>& legal)
{
    OrderedWork<Chunk> work(threads, [decimalSymbol, legal] {
        auto converter = std::make_shared<BatchConverter>(decimalSymbol, legal);
        return OrderedWork<Chunk>::Worker([converter](Chunk& chunk) { ConvertChunk(*converter, chunk); });
    });
    bool more = true;
    for (;;) {
        // Read ahead into free slots, but write a finished one first.
        while (more && !work.Full() && !work.FrontDone()) {
            if (summary.outputFailed || !reader.Next(work.Free())) {
                more = false;
                break;
            }
            work.Give();
        }
        if (work.Empty()) return;
        Deliver(work.WaitFront(), out, summary);
        work.Pop();
    }
}

}  // namespace

BatchSummary RunBatch(std::FILE* in, std::FILE* out, char decimalSymbol, int threads, std::optional<LegalOptions> legal)
{
    BatchSummary summary;
    ChunkReader reader(in);
    if (threads > 1) {
        RunParallel(reader, out, summary, decimalSymbol, threads, legal);
    } else {
        BatchConverter converter(decimalSymbol, legal);
        Chunk chunk;
        while (!summary.outputFailed && reader.Next(chunk)) {
            ConvertChunk(converter, chunk);
            Deliver(chunk, out, summary);
        }
    }
    if (!summary.outputFailed && std::fflush(out) != 0) {
        summary.outputFailed = true;
        summary.outputError = errno;
    }
    if (!summary.outputFailed && reader.error() != 0) {
        summary.inputFailed = true;
        summary.inputError = reader.error();
    }
    return summary;
}

BatchSummary ConvertBatchBytes(std::string_view input, char decimalSymbol, std::span<char> buffer,
                               const std::function<void(std::string_view answers, size_t inputDone)>& take)
{
    AMBIMINT_ASSERT(buffer.size() >= kFastLineBound);
    BatchSummary summary;
    const char* const first = input.data();
    if (input.substr(0, kByteOrderMark.size()) == kByteOrderMark) input.remove_prefix(kByteOrderMark.size());
    BatchConverter converter(decimalSymbol);
    char* const start = buffer.data();
    char* const end = start + buffer.size();
    char* at = start;
    auto flush = [&](const char* done) {
        if (at > start)
            take(std::string_view(start, static_cast<size_t>(at - start)), static_cast<size_t>(done - first));
        at = start;
    };
    std::string slow;
    const char* p = input.data();
    const char* const last = p + input.size();
    while (p < last) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(last - p)));
        if (newline == nullptr) newline = last;  // a last line without its newline
        const std::string_view line(p, static_cast<size_t>(newline - p));
        const size_t length = line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0);
        bool ok = true;
        if (end - at < static_cast<ptrdiff_t>(kFastLineBound)) flush(p);
        const size_t fast = length > kMaxLineBytes ? 0
                                                   : converter.ConvertLineInPlace(
                                                         line, std::span<char, kFastLineBound>(at, kFastLineBound));
        if (fast > 0) {
            at += fast;
        } else {
            slow.clear();
            if (length > kMaxLineBytes) {
                converter.RefuseLongLine(slow);
                ok = false;
            } else {
                ok = converter.ConvertLine(line, slow);
            }
            if (static_cast<size_t>(end - at) < slow.size()) flush(p);
            if (slow.size() > buffer.size()) {
                take(slow, static_cast<size_t>(std::min(newline + 1, last) - first));
            } else {
                at = std::copy(slow.begin(), slow.end(), at);
            }
        }
        ++summary.lines;
        if (!ok) {
            ++summary.failed;
            if (summary.firstFailures.size() < kListedFailures) summary.firstFailures.push_back(summary.lines);
        }
        p = newline + 1;
    }
    flush(last);
    return summary;
}

std::string DescribeFailures(const BatchSummary& summary)
{
    if (summary.failed == 0) return {};
    std::string text = std::to_string(summary.failed) + " of " + std::to_string(summary.lines) +
                       (summary.lines == 1 ? " line" : " lines") + " failed: ";
    for (size_t i = 0; i < summary.firstFailures.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(summary.firstFailures[i]);
    }
    if (summary.failed > summary.firstFailures.size())
        text += ", and " + std::to_string(summary.failed - summary.firstFailures.size()) + " more";
    return text;
}

}  // namespace ambimint
