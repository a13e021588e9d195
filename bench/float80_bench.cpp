// What each operation costs on the software 80-bit type, and on x86 on the
// x87 beside it in the same run: ns per operation over arrays of ordinary
// operands (amounts and rates, normal, no overflow), one independent
// operation after another.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "core/softfloat80.h"

namespace {

constexpr size_t kCount = 1024;

template <typename T>
struct Operands {
    std::array<T, kCount> a, b;
    std::array<int64_t, kCount> integers;
    Operands()
    {
        std::mt19937_64 rng(7);
        for (size_t i = 0; i < kCount; ++i) {
            // About 10^-3 .. 10^6: amounts, rates and their products.
            const auto bits = [&] {
                return ambimint::Float80Bits{static_cast<uint16_t>(0x3FF5 + rng() % 30), (1ULL << 63) | rng()};
            };
            a[i] = Make(bits());
            b[i] = Make(bits());
            integers[i] = static_cast<int64_t>(rng() % 2000000000000000000ULL);
        }
    }
    static T Make(ambimint::Float80Bits bits)
    {
        if constexpr (std::is_same_v<T, ambimint::SoftFloat80>) {
            return ambimint::SoftFloat80::FromBits(bits);
        } else {
            T value = 0;
            __builtin_memcpy(reinterpret_cast<unsigned char*>(&value), &bits.significand, 8);
            __builtin_memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &bits.exponentWord, 2);
            return value;
        }
    }
};

template <typename T>
const Operands<T>& Data()
{
    static const Operands<T> data;
    return data;
}

template <typename T, typename Op>
void Run(benchmark::State& state, Op op)
{
    const Operands<T>& d = Data<T>();
    std::array<T, kCount> out{};
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = op(d.a[i], d.b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

template <typename T>
int64_t Round(T y)
{
    if constexpr (std::is_same_v<T, ambimint::SoftFloat80>) {
        return y.RoundToInt64();
    } else {
        int64_t result;
        asm("fistpll %0" : "=m"(result) : "t"(y) : "st");
        return result;
    }
}

template <typename T>
void BM_Add(benchmark::State& s)
{
    Run<T>(s, [](T a, T b) { return a + b; });
}
template <typename T>
void BM_Subtract(benchmark::State& s)
{
    Run<T>(s, [](T a, T b) { return a - b; });
}
template <typename T>
void BM_Multiply(benchmark::State& s)
{
    Run<T>(s, [](T a, T b) { return a * b; });
}
template <typename T>
void BM_Divide(benchmark::State& s)
{
    Run<T>(s, [](T a, T b) { return a / b; });
}
template <typename T>
void BM_Compare(benchmark::State& s)
{
    Run<T>(s, [](T a, T b) { return a < b ? a : b; });
}
template <typename T>
void BM_RoundToInt64(benchmark::State& s)
{
    Run<T>(s, [](T a, T b) { return T(Round(a * b)); });
}
template <typename T>
void BM_FromInt64(benchmark::State& state)
{
    const Operands<T>& d = Data<T>();
    std::array<T, kCount> out{};
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = static_cast<T>(d.integers[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

using Soft = ambimint::SoftFloat80;
BENCHMARK(BM_Add<Soft>);
BENCHMARK(BM_Subtract<Soft>);
BENCHMARK(BM_Multiply<Soft>);
BENCHMARK(BM_Divide<Soft>);
BENCHMARK(BM_Compare<Soft>);
BENCHMARK(BM_RoundToInt64<Soft>);  // with a multiplication, as the digits take it
BENCHMARK(BM_FromInt64<Soft>);
#if defined(__x86_64__) || defined(__i386__)
using X87 = long double;
BENCHMARK(BM_Add<X87>);
BENCHMARK(BM_Subtract<X87>);
BENCHMARK(BM_Multiply<X87>);
BENCHMARK(BM_Divide<X87>);
BENCHMARK(BM_Compare<X87>);
BENCHMARK(BM_RoundToInt64<X87>);
BENCHMARK(BM_FromInt64<X87>);
#endif

}  // namespace

BENCHMARK_MAIN();
