// Jobs done on worker threads and taken back in the order they were given,
// a fixed number in flight: what comes out is the same for every number of
// threads, and memory does not grow with the input.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/assert.h"
#include "core/float80.h"

namespace ambimint {

template <class Job>
class OrderedWork {
public:
    using Worker = std::function<void(Job&)>;

    // Each of `threads` workers runs what `makeWorker` makes, on its own
    // thread, on every job it takes. `onCaller`: no thread is started; one
    // worker does each job on the calling thread when it is waited for, with
    // as many jobs in flight as `threads` would have (a fuzzer runs the
    // same steps thousands of times a second that way).
    OrderedWork(int threads, const std::function<Worker()>& makeWorker, bool onCaller = false)
        : slots_(2 * static_cast<size_t>(threads))
    {
        if (onCaller) {
            callerWorker_ = makeWorker();
            return;
        }
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this, makeWorker] {
                // Each thread has its own floating-point state; some
                // platforms start threads with a narrower x87 precision.
                EstablishFloatEnvironment();
                Work(makeWorker());
            });
    }
    ~OrderedWork()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    bool Full() const { return given_ - taken_ == slots_.size(); }
    bool Empty() const { return given_ == taken_; }

    // The job to fill before Give(); only when not Full().
    Job& Free()
    {
        AMBIMINT_ASSERT(!Full());
        return At(given_).job;
    }
    void Give()
    {
        Slot& slot = At(given_);
        {
            std::lock_guard lock(mutex_);
            slot.done = false;
            queue_.push_back(&slot);
        }
        work_.notify_one();
        ++given_;
    }

    // The oldest job given and not taken back (not Empty()). Front() does
    // not wait: of it only what no worker writes may be read.
    Job& Front()
    {
        AMBIMINT_ASSERT(!Empty());
        return At(taken_).job;
    }
    bool FrontDone()
    {
        std::lock_guard lock(mutex_);
        return !Empty() && At(taken_).done;
    }
    Job& WaitFront()
    {
        AMBIMINT_ASSERT(!Empty());
        Slot& slot = At(taken_);
        if (callerWorker_) {
            if (!slot.done) {
                {
                    std::lock_guard lock(mutex_);
                    queue_.pop_front();  // the front job is the oldest queued
                }
                callerWorker_(slot.job);
                std::lock_guard lock(mutex_);
                slot.done = true;
            }
            return slot.job;
        }
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&slot] { return slot.done; });
        return slot.job;
    }
    void Pop()
    {
        AMBIMINT_ASSERT(!Empty());
        ++taken_;
    }

private:
    struct Slot {
        Job job;
        bool done = false;
    };
    Slot& At(uint64_t index) { return slots_[index % slots_.size()]; }

    void Work(const Worker& worker)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Slot* slot = queue_.front();
            queue_.pop_front();
            lock.unlock();
            worker(slot->job);
            lock.lock();
            slot->done = true;
            finished_.notify_all();
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    Worker callerWorker_;  // set when the jobs are done on the calling thread
    std::mutex mutex_;
    std::condition_variable work_, finished_;
    std::deque<Slot*> queue_;
    bool stopping_ = false;
    uint64_t given_ = 0, taken_ = 0;  // only the giving thread counts
};

}  // namespace ambimint
