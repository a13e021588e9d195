// The long comparison of the software 80-bit type with the x87, outside the
// test command: float80_sweep [operations per operation] [threads] [seed].
// Every operation the core uses, over operands of every class; prints the
// count compared and stops at the first disagreement.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/float80_compare.h"

using namespace ambimint::compare80;

int main(int argc, char** argv)
{
    const uint64_t perOp = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 6;
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    std::atomic<uint64_t> compared{0};
    std::mutex lock;
    std::string first;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int op = 0; op < kOpCount; ++op) {
                uint64_t done = 0;
                const uint64_t share = perOp / threads + (t < perOp % threads ? 1 : 0);
                const std::string d = Sweep(static_cast<Op>(op), seed * 1000003 + t * 131 + static_cast<uint64_t>(op),
                                            share, done);
                compared += done;
                if (!d.empty()) {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (first.empty()) first = d;
                    return;
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu operations compared in %.1f s (%u threads, seed %llu): %s\n",
                static_cast<unsigned long long>(compared.load()), seconds, threads,
                static_cast<unsigned long long>(seed), first.empty() ? "all the same bits" : first.c_str());
    return first.empty() ? 0 : 1;
}
