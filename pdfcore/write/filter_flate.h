#pragma once

#include "write/filter_output.h"
#include "write/filter_predictor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdfcore {

// Flate compression levels, as ordinals. The library itself always uses Default.
enum class TPDFCompressionLevel : std::uint8_t {
    None = 0,    // zlib level 0 (stored blocks)
    Fastest = 1, // zlib level 1
    Default = 2, // zlib's default level (6)
    Maximum = 3, // zlib level 9
};

// The zlib level an ordinal stands for.
int ZlibLevel(TPDFCompressionLevel level);

// A complete zlib stream (deflateInit2: deflated, window bits 15, memory level 8, default
// strategy) holding `data`; empty input gives empty output, without even a zlib header.
// nullopt when compression fails (zlib error or no memory): the caller keeps its old data.
std::optional<std::string> DeflateBytes(std::string_view data,
                                        TPDFCompressionLevel level = TPDFCompressionLevel::Default);

// Decompresses zlib-wrapped data. Never fails: corrupt data keeps every byte decoded before
// the damage, a truncated stream keeps what it held, and a zlib failure other than corrupt
// data (for example a failed initialisation) gives empty output; both set Damaged. Output
// stops at the context's MaxOutput (LimitReached). Bytes after the end of the zlib stream
// are ignored. `context` may be null.
std::string InflateBytes(std::string_view data, TPDFDecodeContext* context = nullptr);

// InflateBytes, then RemovePredictor with `parms`.
std::string InflatePredicted(std::string_view data, const TPDFFlateParms& parms,
                             TPDFDecodeContext* context = nullptr);

// zlib's allocation functions for our streams. Tests install failing ones to reach the paths
// where zlib runs out of memory; null functions restore zlib's own.
using TZlibAlloc = void* (*)(void* opaque, unsigned items, unsigned size);
using TZlibFree = void (*)(void* opaque, void* address);
void SetZlibAllocatorForTests(TZlibAlloc alloc, TZlibFree release);

} // namespace pdfcore
