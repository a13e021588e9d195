// One status line on a terminal, redrawn in place at most ten times a
// second and erased at the end, for runs long enough to wonder about.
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

class ProgressLine {
public:
    ProgressLine(std::FILE* out, uint64_t totalBytes);
    void Update(uint64_t bytes, uint64_t records);
    void Finish();  // blanks the line if one was drawn

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* out_;
    uint64_t totalBytes_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    size_t drawnLength_ = 0;
};

} // namespace ambimint
