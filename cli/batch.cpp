#include "batch.h"

#include <cstring>
#include <optional>

#include "core/currency.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {
namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr size_t kWriteChunk = 1 << 16;

void AppendError(std::string& out, std::string_view message)
{
    out += "ERROR\t";
    out += message;
    out += '\n';
}

class Output {
public:
    explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(2 * kWriteChunk); }
    std::string& buffer() { return buffer_; }
    bool FlushIfFull() { return buffer_.size() < kWriteChunk || Flush(); }
    bool Flush()
    {
        if (!buffer_.empty()) {
            if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return false;
            buffer_.clear();
        }
        return std::fflush(file_) == 0;
    }

private:
    std::FILE* file_;
    std::string buffer_;
};

} // namespace

BatchConverter::BatchConverter(char decimalSymbol, std::optional<LegalOptions> legal)
    : decimalSymbol_(decimalSymbol)
{
    if (legal) legal_ = std::make_unique<LegalConverter>(decimalSymbol, *legal);
}

bool BatchConverter::ConvertLine(std::string_view line, std::string& out)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        AppendError(out, "No tab between the currency and the amount.");
        return false;
    }
    const std::optional<int> source = FindRate(line.substr(0, tab));
    if (!source) {
        out += "ERROR\tUnknown currency; expected ";
        out += RateCodeList();
        out += ".\n";
        return false;
    }
    if (legal_) {
        if (!legal_->SetAmount(line.substr(tab + 1), *source)) {
            AppendError(out, "Not a valid value.");
            return false;
        }
        legal_->Labels(texts_);
    } else {
        const std::optional<Float80> amount = TryParseAmount(line.substr(tab + 1), decimalSymbol_);
        if (!amount) {
            AppendError(out, "Not a valid value.");
            return false;
        }
        CalculateLabelsFrom(*amount, *source, decimalSymbol_, texts_);
    }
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

void BatchConverter::RefuseLongLine(std::string& out)
{
    AppendError(out, "Line too long (over " + std::to_string(kMaxLineBytes) + " bytes).");
}

BatchSummary RunBatch(std::FILE* in, std::FILE* out, char decimalSymbol, std::optional<LegalOptions> legal)
{
    BatchConverter converter(decimalSymbol, legal);
    BatchSummary summary;
    Output output(out);
    std::vector<char> chunk(kReadChunk);
    std::string carry;        // the start of a line that spans chunks
    bool discarding = false;  // inside a line already over the limit

    auto answer = [&](std::string_view line, bool tooLong) {
        ++summary.lines;
        bool ok;
        if (tooLong) {
            converter.RefuseLongLine(output.buffer());
            ok = false;
        } else {
            ok = converter.ConvertLine(line, output.buffer());
        }
        if (!ok) {
            ++summary.failed;
            if (summary.firstFailures.size() < kListedFailures)
                summary.firstFailures.push_back(summary.lines);
        }
        if (!output.FlushIfFull()) summary.outputFailed = true;
    };

    size_t n;
    while (!summary.outputFailed && (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        const char* p = chunk.data();
        const char* end = p + n;
        while (p < end && !summary.outputFailed) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* stop = newline ? newline : end;
            const size_t length = static_cast<size_t>(stop - p);
            if (!discarding && carry.size() + length > kMaxLineBytes) {
                discarding = true;
                carry.clear();
                carry.shrink_to_fit();
            }
            if (!newline) {
                if (!discarding) carry.append(p, length);
                break;
            }
            if (discarding) {
                answer({}, true);
                discarding = false;
            } else if (carry.empty()) {
                answer(std::string_view(p, length), false);
            } else {
                carry.append(p, length);
                answer(carry, false);
                carry.clear();
            }
            p = newline + 1;
        }
    }
    if (!summary.outputFailed) {
        if (discarding)
            answer({}, true);
        else if (!carry.empty())
            answer(carry, false);  // a last line without its newline
        if (!output.Flush()) summary.outputFailed = true;
    }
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

} // namespace ambimint
