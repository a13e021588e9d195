#include "progress.h"

#include <cmath>

namespace ambimint {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string Duration(uint64_t seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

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
            text += "  " + Duration(static_cast<uint64_t>(std::llround(left))) + " left";
        }
    }
    return text;
}

std::string ProgressSummaryText(uint64_t records, uint64_t failed, double seconds)
{
    std::string text = std::to_string(records) + (records == 1 ? " record" : " records") + " converted, " +
                       std::to_string(failed) + " failed, in ";
    if (seconds < 60) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f s", seconds);
        return text + figure;
    }
    return text + Duration(static_cast<uint64_t>(std::llround(seconds)));
}

ProgressLine::ProgressLine(std::FILE* out, uint64_t totalBytes)
    : out_(out), totalBytes_(totalBytes), start_(Clock::now()), lastDraw_(start_)
{}

void ProgressLine::Update(uint64_t bytes, uint64_t records)
{
    const Clock::time_point now = Clock::now();
    if (drawn_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    Draw(ProgressText(bytes, totalBytes_, records, std::chrono::duration<double>(now - start_).count()), "");
}

void ProgressLine::Finish(uint64_t records, uint64_t failed)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    Draw(ProgressSummaryText(records, failed, seconds), "\n");
}

void ProgressLine::Draw(const std::string& text, const char* end)
{
    // Spaces over what a longer earlier line left behind.
    const size_t pad = drawnLength_ > text.size() ? drawnLength_ - text.size() : 0;
    std::fprintf(out_, "\r%s%*s%s", text.c_str(), static_cast<int>(pad), "", end);
    std::fflush(out_);
    drawn_ = true;
    drawnLength_ = text.size() > drawnLength_ ? text.size() : drawnLength_;
}

}  // namespace ambimint
