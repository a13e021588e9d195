#include "progress.h"

namespace ambimint {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string Duration(uint64_t seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

} // namespace

std::string ProgressText(uint64_t bytes, uint64_t totalBytes, uint64_t records, double seconds)
{
    std::string text;
    if (totalBytes > 0) {
        char percent[8];
        const uint64_t done = bytes >= totalBytes ? 100 : bytes * 100 / totalBytes;
        std::snprintf(percent, sizeof percent, "%3llu%%  ", static_cast<unsigned long long>(done));
        text += percent;
    }
    text += std::to_string(records) + " records";
    if (seconds > 0) {
        text += "  " + std::to_string(static_cast<uint64_t>(static_cast<double>(records) / seconds)) + " records/s";
        if (totalBytes > 0 && bytes > 0 && bytes <= totalBytes) {
            const double left = seconds * static_cast<double>(totalBytes - bytes) / static_cast<double>(bytes);
            text += "  " + Duration(static_cast<uint64_t>(left + 0.5)) + " left";
        }
    }
    return text;
}

ProgressLine::ProgressLine(std::FILE* out, uint64_t totalBytes)
    : out_(out), totalBytes_(totalBytes), start_(Clock::now()), lastDraw_(start_)
{
}

void ProgressLine::Update(uint64_t bytes, uint64_t records)
{
    const Clock::time_point now = Clock::now();
    if (now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    const std::string text =
        ProgressText(bytes, totalBytes_, records, std::chrono::duration<double>(now - start_).count());
    // Spaces over what a longer earlier line left behind.
    const size_t pad = drawnLength_ > text.size() ? drawnLength_ - text.size() : 0;
    std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(out_);
    drawnLength_ = text.size() > drawnLength_ ? text.size() : drawnLength_;
}

void ProgressLine::Finish()
{
    if (drawnLength_ == 0) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(drawnLength_), "");
    std::fflush(out_);
    drawnLength_ = 0;
}

} // namespace ambimint
