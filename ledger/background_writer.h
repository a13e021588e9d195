// Writes to a FILE done on a thread of its own, in the order they are
// handed over, so that the thread handing them goes on meanwhile. A few
// are in flight at most: memory stays bounded, and their buffers are
// handed back to be filled again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ambimint {

class BackgroundWriter {
public:
    explicit BackgroundWriter(std::FILE* file, size_t inFlight = 4);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // `bytes` go out after everything handed before; it is left empty
    // (with the room of a buffer written before, when there is one).
    void Hand(std::string& bytes);
    void Copy(std::string_view bytes);
    // Waits until all is written: false when a write failed (and everything
    // after it was dropped), its errno in error().
    bool Finish();
    // A write failed already (it may fail later still).
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    int error() const { return error_; }  // after Finish()

private:
    void Run();

    std::FILE* file_;
    const size_t inFlight_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<std::string> queue_;
    std::vector<std::string> spare_;  // written, their room kept
    bool finishing_ = false;
    std::atomic<bool> failed_{false};
    int error_ = 0;       // set on the writing thread before failed_
    std::thread thread_;  // last: it uses the above
};

}  // namespace ambimint
