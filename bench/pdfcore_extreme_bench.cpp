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

// `pages` pages in a flat tree, each with one uncompressed content stream of some 600 bytes.
std::string Generated(int pages) {
    testsupport::PdfBuilder builder;
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        kids += std::to_string(3 + 2 * p) + " 0 R ";
    }
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 2 * p;
        std::string content;
        for (int line = 0; line < 20; ++line) {
            content += "BT /F1 10 Tf 72 " + std::to_string(700 - 12 * line) + " Td (Line " +
                       std::to_string(line) + " of page " + std::to_string(p) + ") Tj ET\n";
        }
        builder.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(page + 1) + " 0 R >>");
        builder.Stream(page + 1, "", content);
    }
    builder.Trailer("/Root 1 0 R");
    return builder.Build();
}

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
    RunExtreme(state, Generated(static_cast<int>(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExtremeGenerated)
    ->RangeMultiplier(4)
    ->Range(256, 16384)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The writer alone, on a document that is already loaded and compressed.
void BM_WriteGenerated(benchmark::State& state) {
    const std::string bytes = Generated(static_cast<int>(state.range(0)));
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
