// Parser throughput and object-store growth and removal.

#include "parser.h"
#include "structure.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using pdfcore::TPDFStructure;

// About 640 KB of nested dictionaries and arrays per unit: page-like dictionaries with
// reference arrays, numbers, names and strings.
std::string DictionaryText(int units) {
    // The whole text is one dictionary holding a reference array and an array of dictionaries; for
    // example, the first reference written is "10 0 R ".
    std::string text = "<< /Type /Pages /Kids [";
    for (int i = 0; i < units * 6000; ++i) {
        text += std::to_string(i + 10) + " 0 R ";
    }
    text += "] /Pages [";
    for (int i = 0; i < units * 3000; ++i) {
        // In "(page\051)", the \051 is the octal string escape for a right parenthesis, so string
        // escape handling is part of what is measured.
        text += "<< /Type /Page /MediaBox [0 0 612 792.25] /Contents " + std::to_string(i) +
                " 0 R /Name (page\\051) /ID <0A1B2C> >>\n";
    }
    text += "] >>";
    return text;
}

// About 640 KB of content-stream-like text per unit: operands and operators.
std::string ContentText(int units) {
    const std::string line =
        "q 1 0 0 1 72.5 700.25 cm BT /F1 12 Tf 14.4 TL (Hello, world) Tj [(A) -120 (B)] TJ "
        "ET Q 0.5 0.25 0.125 rg 10 10 200 300 re f\n";
    std::string text;
    // Reserving the space up front avoids reallocation; the loop can overshoot the target by up to
    // one line.
    text.reserve(static_cast<std::size_t>(units) * 640 * 1024);
    while (text.size() < static_cast<std::size_t>(units) * 640 * 1024) {
        text += line;
    }
    return text;
}

void BM_ParseDictionaryArray(benchmark::State& state) {
    const std::string text = DictionaryText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TPDFStructure store;
        std::size_t consumed = 0;
        // A new store is made on each iteration, so allocating every parsed object and freeing the
        // store are both timed.
        benchmark::DoNotOptimize(store.ParseObjectCounted(text, consumed));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDictionaryArray)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// Values are parsed one after the other; an operator (no value) is stepped over.
void BM_ParseContentLike(benchmark::State& state) {
    const std::string text = ContentText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TPDFStructure store;
        std::size_t position = 0;
        std::size_t values = 0;
        while (position < text.size()) {
            std::size_t consumed = 0;
            store.ParseObjectCounted(std::string_view(text).substr(position), consumed);
            // A consumed count of zero means no value starts here, as with an operator such as
            // "cm"; the loop skips to the next whitespace and one character past it, which works
            // because the text uses single separators.
            if (consumed == 0) {
                while (position < text.size() && !pdfcore::IsWhite(text[position])) {
                    ++position;
                }
                ++position;
            } else {
                // A parsed value moves the position by exactly the characters it used.
                position += consumed;
                ++values;
            }
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseContentLike)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_RegisterObjects(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TPDFStructure store;
        for (int i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(store.NewNumeric(i));
        }
    }
    // Items are the objects registered, so the rate reads as objects per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
// Called with no argument, Complexity() lets the library fit the curve itself over 100k, 200k,
// 400k, 800k and 1.6M objects.
BENCHMARK(BM_RegisterObjects)
    ->RangeMultiplier(2)
    ->Range(100000, 1600000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Removes every object of a store of n objects, in registration order.
void BM_RemoveObjects(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // Building the store and the pointer list is left out of the timing; only the removals are
        // measured.
        state.PauseTiming();
        TPDFStructure store;
        std::vector<pdfcore::TPDFObject*> objects;
        objects.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            objects.push_back(store.NewNumeric(static_cast<double>(i)));
        }
        state.ResumeTiming();
        for (pdfcore::TPDFObject* object : objects) {
            // Objects are removed in the order they were registered, first one first.
            store.RemoveObject(object);
        }
        benchmark::DoNotOptimize(store.ObjectCount());
        // Clearing the vector is not timed, but the store is destroyed at the end of the loop body
        // after timing resumes, so that cost is counted.
        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
// The sizes run at 10k, 40k, 160k and 640k objects.
BENCHMARK(BM_RemoveObjects)
    ->RangeMultiplier(4)
    ->Range(10000, 640000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
