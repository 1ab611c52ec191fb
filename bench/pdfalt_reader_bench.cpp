// Reading a file's structure with the secondary library: the cross-reference chain, object
// streams and every object the entries name, on a large real manual and on generated files
// of 10k and 100k objects (classic table and cross-reference stream).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "object_store.h"
#include "pdfalt/document.h"
#include "records.h"
#include "stream_reader.h"
#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "xref_reader.h"

namespace {

// Reads the chain, expands object streams and parses every in-use object; returns how many
// objects were read.
std::int64_t ReadWhole(const std::string& bytes) {
    pdfalt::TkvPDFStreamReader reader(bytes, 1);
    pdfalt::TkvPDFObjectStore store;
    pdfalt::TkvPDFTrailer trailer;
    pdfalt::TkvPDFInfo info;
    pdfalt::TkvXRefReader xref(reader, store, trailer, info);
    reader.ReadHeaderVersion();
    xref.ReadChain(reader.FindStartXref());
    xref.ExpandObjectStreams();
    std::int64_t objects = store.Count();
    for (const auto& [number, item] : xref.Table().Entries()) {
        objects += xref.ReadObjectAt(item.Offset) ? 1 : 0;
    }
    for (const auto& [number, entry] : xref.StreamEntries().Entries()) {
        if (entry.EntryType == 1 && xref.Table().Find(number) == nullptr) {
            objects += xref.ReadObjectAt(entry.Field2) ? 1 : 0;
        }
    }
    return objects;
}

void Report(benchmark::State& state, const std::string& bytes, std::int64_t objects) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["objects_per_s"] = benchmark::Counter(
        static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadOctave(benchmark::State& state) {
    const auto dir = testsupport::CorpusDir();
    const std::string bytes =
        dir ? testsupport::ReadFileBytes(*dir / "real" / "octave.pdf") : std::string();
    if (bytes.empty()) {
        state.SkipWithError("corpus file real/octave.pdf not found");
        return;
    }
    std::int64_t objects = 0;
    for (auto _ : state) {
        objects = ReadWhole(bytes);
        benchmark::DoNotOptimize(objects);
    }
    Report(state, bytes, objects);
}
BENCHMARK(BM_ReadOctave)->Unit(benchmark::kMillisecond);

void BM_ReadGenerated(benchmark::State& state) {
    const std::string bytes = testsupport::GeneratedDocument(static_cast<int>(state.range(0)),
                                                             /*xrefStream=*/state.range(1) != 0);
    std::int64_t objects = 0;
    for (auto _ : state) {
        objects = ReadWhole(bytes);
        benchmark::DoNotOptimize(objects);
    }
    Report(state, bytes, objects);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadGenerated)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"objects", "xref_stream"})
    ->Unit(benchmark::kMillisecond);

// The whole load of the document component: structure, reference walk, page list.
void BM_LoadDocument(benchmark::State& state) {
    std::string bytes;
    if (state.range(0) == 0) {
        const auto dir = testsupport::CorpusDir();
        bytes = dir ? testsupport::ReadFileBytes(*dir / "real" / "octave.pdf") : std::string();
        if (bytes.empty()) {
            state.SkipWithError("corpus file real/octave.pdf not found");
            return;
        }
    } else {
        bytes = testsupport::GeneratedDocument(static_cast<int>(state.range(0)), false);
    }
    int pages = 0;
    for (auto _ : state) {
        auto document = std::make_unique<pdfalt::TkvPDFDocument>();
        document->LoadFromBytes(bytes);
        pages = document->PageCount();
        benchmark::DoNotOptimize(pages);
        // Freeing tens of thousands of small objects is the allocator's cost, not loading's;
        // it is left out of the figure.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["pages"] = pages;
}
// 0: octave.pdf; otherwise a generated file of that many objects.
BENCHMARK(BM_LoadDocument)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
