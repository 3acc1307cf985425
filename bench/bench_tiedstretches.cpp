// What finding the tied stretches of a long paragraph of marks costs, as each layout of the
// paragraph (each key typed into it) pays it: the stretches alone, with the sure places of the
// rows at its top (a screen of rows after a key at the top), and with every sure place, which
// is what the stretches cost when all were found at once.
//   bench_tiedstretches [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "forms/TiedStretches.h"

namespace {

// A paragraph of bytes that read in no encoding: random bytes 80-FF (one stretch), or pairs of
// A1-FE bytes as an EUC page read as UTF-8 shows them (one stretch that reads as EUC to its end).
std::u16string Marks(std::size_t units, bool euc) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(euc ? 0xA1 : 0x80, euc ? 0xFE : 0xFF);
    std::u16string text;
    text.reserve(units);
    while (text.size() < units)
        text.push_back(char16_t(0xDC00 + any(random)));
    return text;
}

constexpr std::size_t kUnits = 1'000'000;
// About a screen of rows at 80 characters.
constexpr int kScreen = 4000;

void Stretches(benchmark::State& state, bool euc) {
    const std::u16string text = Marks(kUnits, euc);
    for (auto _ : state) {
        forms::TiedStretches tied(text);
        benchmark::DoNotOptimize(tied.All().data());
    }
}

void TopRows(benchmark::State& state, bool euc) {
    const std::u16string text = Marks(kUnits, euc);
    for (auto _ : state) {
        forms::TiedStretches tied(text);
        for (const auto& stretch : tied.All())
            benchmark::DoNotOptimize(tied.EndsInside(stretch, kScreen).data());
    }
}

void EveryPlace(benchmark::State& state, bool euc) {
    const std::u16string text = Marks(kUnits, euc);
    for (auto _ : state) {
        forms::TiedStretches tied(text);
        for (const auto& stretch : tied.All())
            benchmark::DoNotOptimize(tied.EndsInside(stretch).data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(EveryPlace, random_marks, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stretches, random_marks, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TopRows, random_marks, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EveryPlace, euc_marks, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stretches, euc_marks, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TopRows, euc_marks, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
