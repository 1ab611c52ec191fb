// Loading documents: generated files of 10k and 100k objects, and a large real manual.

#include "document.h"

#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each iteration loads a fresh document, and its destruction at the end of the iteration is timed
// too; with touchAll set, every object in Objects() is also parsed through GetObject.
void LoadAndTouch(benchmark::State& state, const std::string& bytes, bool touchAll) {
    for (auto _ : state) {
        pdfcore::TPDFDocument document;
        // Any result other than kLoaded stops the whole benchmark with an error.
        if (document.LoadFromBytes(bytes, u"") != pdfcore::TPDFDocument::kLoaded) {
            state.SkipWithError("load failed");
            return;
        }
        if (touchAll) {
            for (const auto& record : document.Objects()) {
                benchmark::DoNotOptimize(document.GetObject(*record));
            }
        }
    }
    // Bytes processed counts only the input size, even when touchAll adds parsing work.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadGenerated(benchmark::State& state) {
    const std::string bytes =
        testsupport::GeneratedDocument(static_cast<int>(state.range(0)), state.range(1) != 0);
    LoadAndTouch(state, bytes, false);
}
BENCHMARK(BM_LoadGenerated)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// The load followed by parsing every object.
void BM_LoadGeneratedAllObjects(benchmark::State& state) {
    const std::string bytes =
        testsupport::GeneratedDocument(static_cast<int>(state.range(0)), false);
    LoadAndTouch(state, bytes, true);
}
BENCHMARK(BM_LoadGeneratedAllObjects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A damaged copy: offsets shifted, so the index is rebuilt by scanning.
void BM_LoadGeneratedRebuilt(benchmark::State& state) {
    std::string bytes = testsupport::GeneratedDocument(static_cast<int>(state.range(0)), false);
    // Five spaces go in before the first "1 0 obj", so every later object moves 5 bytes and the
    // stored offsets no longer match.
    bytes.insert(bytes.find("1 0 obj"), 5, ' ');
    LoadAndTouch(state, bytes, false);
}
BENCHMARK(BM_LoadGeneratedRebuilt)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadOctave(benchmark::State& state) {
    const auto dir = testsupport::CorpusDir();
    const std::string bytes =
        dir ? testsupport::ReadFileBytes(*dir / "real" / "octave.pdf") : std::string();
    if (bytes.empty()) {
        state.SkipWithError("../shared/corpus/real/octave.pdf is not present");
        return;
    }
    // With argument 0 the document is only loaded; with 1, every object is parsed as well.
    LoadAndTouch(state, bytes, state.range(0) != 0);
}
BENCHMARK(BM_LoadOctave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
