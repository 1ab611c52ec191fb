// Stream filter throughput: Flate through our filters against zlib called directly on the
// same data, and the LZW and ASCII85 decoders. Figures in bytes of plain data per second.
#include "tests/filter_lzw_encoder.h"
#include "write/filter_ascii.h"
#include "write/filter_flate.h"
#include "write/filter_lzw.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// Page-content-like text: operators, numbers and strings, compressing about 4 to 1.
std::string ContentText(std::size_t size) {
    // The fixed seed 42 makes every run build the same text, so compressed sizes and timings stay
    // comparable between runs.
    std::mt19937 random(42);
    std::string text;
    while (text.size() < size) {
        // Each record is one text block, for example "BT /F2 11 Tf 512.7 340 Td (...) Tj ET", with
        // one of four font names, a size from 8 to 13 and two position numbers.
        text += "BT /F" + std::to_string(random() % 4) + " " + std::to_string(8 + random() % 6) +
                " Tf " + std::to_string(random() % 600) + "." + std::to_string(random() % 100) +
                " " + std::to_string(random() % 800) + " Td (";
        // The string holds 5 to 34 letters, and about one letter in six is followed by a space.
        for (int i = 0, n = 5 + random() % 30; i < n; ++i) {
            text += static_cast<char>('a' + random() % 26);
            if (random() % 6 == 0) {
                text += ' ';
            }
        }
        text += ") Tj ET\n";
    }
    // The loop can overshoot by up to one record, so the text is trimmed to exactly the requested
    // size.
    text.resize(size);
    return text;
}

const std::string& Plain() {
    // This is built once on first call, at 8 << 20 = 8,388,608 bytes, and every benchmark here
    // shares it.
    static const std::string plain = ContentText(8 << 20);
    return plain;
}

const std::string& Compressed() {
    // This is also built once, so the inflate benchmarks decode this file's own deflate output of
    // Plain().
    static const std::string compressed = *pdfcore::DeflateBytes(Plain());
    return compressed;
}

void BM_InflateFilter(benchmark::State& state) {
    Compressed(); // build the shared input before the timed loop
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdfcore::InflateBytes(Compressed()));
    }
    // Throughput is counted in plain bytes produced rather than compressed bytes read, so inflate
    // and deflate figures are on the same scale.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Plain().size()));
}

// zlib's best case: the plain size is known, so one buffer of exactly that size is used.
void BM_InflateZlibDirect(benchmark::State& state) {
    for (auto _ : state) {
        // The 8 MiB allocation and zero fill happen inside the timed loop on every iteration.
        std::string out(Plain().size(), '\0');
        // The size is passed in as the buffer's capacity and comes back as the number of bytes
        // actually written.
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(Compressed().data()),
                   static_cast<uLong>(Compressed().size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Plain().size()));
}

void BM_DeflateFilter(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdfcore::DeflateBytes(Plain()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Plain().size()));
}

void BM_DeflateZlibDirect(benchmark::State& state) {
    for (auto _ : state) {
        // compressBound gives the largest output compress2 can produce, so one buffer is always
        // big enough.
        std::string out(compressBound(static_cast<uLong>(Plain().size())), '\0');
        uLongf size = static_cast<uLongf>(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(Plain().data()),
                  static_cast<uLong>(Plain().size()), Z_DEFAULT_COMPRESSION);
        // The buffer shrinks to the compressed length that compress2 stored in size.
        out.resize(size);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Plain().size()));
}

void BM_LZWDecode(benchmark::State& state) {
    // The input is encoded once on first entry, so only decoding is timed.
    static const std::string encoded = pdfcore::LzwEncoder(true, 4094, true).Encode(Plain());
    for (auto _ : state) {
        // A new decompressor is built on each iteration, so its construction is part of the
        // figure.
        benchmark::DoNotOptimize(pdfcore::TPDFLZWDecompressor().Decompress(encoded, {}));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Plain().size()));
}

// This builds the ASCII85 test input: every 4 bytes become 5 characters, and "~>" is appended at
// the end.
std::string ASCII85(std::string_view data) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Bytes are packed big-endian into 32 bits; a short final group is padded with zero
            // bytes.
            value = (value << 8) |
                    (at + k < data.size() ? static_cast<unsigned char>(data[at + k]) : 0u);
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            // Digits are filled from the right, each as '!' plus a value from 0 to 84; an all-zero
            // group becomes "!!!!!" rather than "z".
            group[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        // A full group keeps 5 characters, and a final group of r bytes keeps r + 1; for example,
        // 2 leftover bytes give 3 characters.
        out.append(group, std::min<std::size_t>(5, data.size() - at + 1));
        // A newline goes in whenever the length modulo 80 drops below 5; for example, after 16
        // groups the length is 80, 80 % 80 = 0, so a newline is added.
        if (out.size() % 80 < 5) {
            out += '\n';
        }
    }
    return out + "~>";
}

void BM_ASCII85Decode(benchmark::State& state) {
    // Throughput is measured in decoded bytes, which is the size of Compressed().
    static const std::string encoded = ASCII85(Compressed());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdfcore::DecodeASCII85(encoded));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Compressed().size()));
}

// Benchmarks run in registration order, so the inflate filter builds the shared inputs first; when
// a filter picks another benchmark alone, its first iteration also pays for building them.
BENCHMARK(BM_InflateFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlibDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateZlibDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZWDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ASCII85Decode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
