// Loading a tagged document with the secondary library as its structure tree grows from ten
// thousand to a million elements. The tree is cyclic through /K and /P, so every element is
// reached many times; the time per element should stay flat (the complexity line reads O(N)).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pdfalt/document.h"
#include "testsupport/pdf_builder.h"

namespace {

void BM_LoadStructureTree(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    const std::string bytes = testsupport::StructureTreeDocument(elements);
    for (auto _ : state) {
        auto document = std::make_unique<pdfalt::TkvPDFDocument>();
        benchmark::DoNotOptimize(document->LoadFromBytes(bytes));
        // Freeing a million small objects is the allocator's cost, not loading's.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(elements);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["elements_per_s"] = benchmark::Counter(
        static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadStructureTree)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
