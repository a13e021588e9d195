/*
 * Moves byte strings from a producing thread to one thread that writes them to a FILE. Full
 * strings travel through queue_ and emptied ones come back through spare_, both under mutex_;
 * room_ holds the producer while the queue is full, and work_ wakes the writer. After a failed
 * write the loop goes on emptying the queue without writing, so a waiting producer is still
 * released.
 */
#include "background_writer.h"

#include <cerrno>

namespace ambimint {

BackgroundWriter::BackgroundWriter(std::FILE* file, size_t inFlight)
    : file_(file), inFlight_(inFlight < 1 ? 1 : inFlight), thread_([this] { Run(); })
{}

BackgroundWriter::~BackgroundWriter() { Finish(); }

void BackgroundWriter::Hand(std::string& bytes)
{
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < inFlight_; });
    queue_.push_back(std::move(bytes));
    bytes = std::string();
    if (!spare_.empty()) {
        bytes.swap(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    work_.notify_one();
}

void BackgroundWriter::Copy(std::string_view bytes)
{
    if (bytes.empty()) return;
    std::string copy;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            copy.swap(spare_.back());
            spare_.pop_back();
        }
    }
    copy.assign(bytes);
    Hand(copy);
}

bool BackgroundWriter::Finish()
{
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    work_.notify_one();
    // The destructor calls Finish() too; after a first join the thread is no longer joinable, so a
    // second call passes through.
    if (thread_.joinable()) thread_.join();
    return !failed();
}

void BackgroundWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
        // Empty here means finishing_ is set: what was queued before is taken out first.
        if (queue_.empty()) return;
        std::string bytes = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (!failed() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            error_ = errno != 0 ? errno : EIO;
            failed_.store(true, std::memory_order_release);
        }
        bytes.clear();
        lock.lock();
        if (spare_.size() < inFlight_) spare_.push_back(std::move(bytes));
        room_.notify_one();
    }
}

}  // namespace ambimint
