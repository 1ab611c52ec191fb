// Loading one file from disk, as the job does: read the whole file, build the index, and
// optionally parse every object. The file is UZ_BENCH_FILE, or the corpus' octave.pdf. Run
// one iteration under `/usr/bin/time -f %M` to see the peak memory of a load against the
// file size:
//   UZ_BENCH_FILE=big.pdf /usr/bin/time -f %M pdfcore_loadfile_bench --benchmark_min_time=0

#include "document.h"

#include "testsupport/corpus.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path BenchFile() {
    if (const char* named = std::getenv("UZ_BENCH_FILE"); named != nullptr && *named != '\0') {
        return named;
    }
    const auto dir = testsupport::CorpusDir();
    return dir ? *dir / "real" / "octave.pdf" : std::filesystem::path();
}

void BM_LoadFile(benchmark::State& state) {
    const std::filesystem::path path = BenchFile();
    std::error_code error;
    const auto size = path.empty() ? 0 : std::filesystem::file_size(path, error);
    if (path.empty() || error) {
        state.SkipWithError(
            "no file: set UZ_BENCH_FILE or provide ../shared/corpus/real/octave.pdf");
        return;
    }
    std::int64_t objects = 0;
    for (auto _ : state) {
        std::ifstream stream(path, std::ios::binary);
        pdfcore::TPDFDocument document;
        if (document.LoadFromStream(stream, u"") != pdfcore::TPDFDocument::kLoaded) {
            state.SkipWithError("load failed");
            return;
        }
        objects = 0;
        if (state.range(0) != 0) {
            for (const auto& record : document.Objects()) {
                benchmark::DoNotOptimize(document.GetObject(*record));
                ++objects;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
    state.counters["file_MB"] = static_cast<double>(size) / 1048576.0;
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadFile)->ArgName("all_objects")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
