// One status line on a terminal: drawn at the first update, redrawn in
// place at most ten times a second, and replaced at the end by a line that
// stays, with the records, the failures and the time taken.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ambimint {

// totalBytes 0: the size is not known, so no percentage and no time left.
//   (512, 1024, 3000, 2.0)  -> " 50%  3000 records  1500 records/s  0:02 left"
//   (512, 0, 3000, 2.0)     -> "3000 records  1500 records/s"
std::string ProgressText(uint64_t bytes, uint64_t totalBytes, uint64_t records, double seconds);

//   (3000, 0, 2.04)   -> "3000 records converted, 0 failed, in 2.0 s"
//   (1, 1, 75.0)      -> "1 record converted, 1 failed, in 1:15"
std::string ProgressSummaryText(uint64_t records, uint64_t failed, double seconds);

class ProgressLine {
public:
    ProgressLine(std::FILE* out, uint64_t totalBytes);
    void Update(uint64_t bytes, uint64_t records);
    void Finish(uint64_t records, uint64_t failed);

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* out_;
    uint64_t totalBytes_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    bool drawn_ = false;
    size_t drawnLength_ = 0;

    void Draw(const std::string& text, const char* end);
};

}  // namespace ambimint
