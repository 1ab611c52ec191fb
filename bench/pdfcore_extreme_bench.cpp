// The "Extreme" road of the primary library as the job runs it: load, recompress every page's
// content, save the whole document. Generated documents of growing page counts show that the
// work is linear; the real manuals of the corpus (when present) give figures on real files.
// Peak resident memory of the process is reported as a counter (kilobytes).

#include "pdfcore/veltran_library.h"

#include "document.h"
#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "write/writer.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

void ReportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}

void RunExtreme(benchmark::State& state, const std::string& bytes) {
    std::size_t written = 0;
    for (auto _ : state) {
        pdfcore::TVeltranPDFLibrary0912 library;
        std::istringstream in(bytes);
        if (library.LoadFromStream(in, u"") != 1) {
            state.SkipWithError("load failed");
            return;
        }
        library.CompressContent();
        std::ostringstream out;
        if (library.SaveToStream(out) != 1) {
            state.SkipWithError("save failed");
            return;
        }
        written = out.str().size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["input_bytes"] = static_cast<double>(bytes.size());
    state.counters["output_bytes"] = static_cast<double>(written);
    ReportPeakMemory(state);
}

void BM_ExtremeGenerated(benchmark::State& state) {
    RunExtreme(state, testsupport::TextPagesDocument(static_cast<int>(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExtremeGenerated)
    ->RangeMultiplier(4)
    ->Range(256, 16384)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The writer alone, on a document that is already loaded and compressed.
void BM_WriteGenerated(benchmark::State& state) {
    const std::string bytes = testsupport::TextPagesDocument(static_cast<int>(state.range(0)));
    pdfcore::TPDFDocument document;
    if (document.LoadFromBytes(bytes, u"") != pdfcore::TPDFDocument::kLoaded) {
        state.SkipWithError("load failed");
        return;
    }
    pdfcore::TPDFWriteState writeState;
    for (auto _ : state) {
        std::ostringstream out;
        benchmark::DoNotOptimize(pdfcore::WriteToStream(document, writeState, out));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * writeState.SavedSize));
}
BENCHMARK(BM_WriteGenerated)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ExtremeCorpus(benchmark::State& state, const char* name) {
    const auto dir = testsupport::CorpusDir();
    if (!dir) {
        state.SkipWithError("corpus folder missing");
        return;
    }
    const std::string bytes = testsupport::ReadFileBytes(*dir / "real" / name);
    if (bytes.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    RunExtreme(state, bytes);
}
BENCHMARK_CAPTURE(BM_ExtremeCorpus, R_intro, "R-intro.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtremeCorpus, octave, "octave.pdf")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
