#include "optimize/strong_deflate.h"

#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <cstdlib>
#include <memory>

namespace pdfcore {

namespace {

struct TCompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

std::string LibdeflateZlib(std::string_view data, int level) {
    std::unique_ptr<libdeflate_compressor, TCompressorFree> compressor(
        libdeflate_alloc_compressor(level));
    if (!compressor) {
        return {};
    }
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), data.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(),
                                                      out.data(), out.size());
    out.resize(size);
    // The buffer was sized for the worst case, about the input's size; the writer keeps every
    // recoded stream until the file is written, so only the compressed bytes may stay held.
    out.shrink_to_fit();
    return out;
}

// Zopfli's iteration count trades time for a few bytes; on large streams fewer iterations
// keep maximum effort within minutes while taking most of the gain.
int ZopfliIterations(std::size_t size) {
    constexpr std::size_t kLarge = std::size_t{1} << 20;
    constexpr std::size_t kHuge = std::size_t{8} << 20;
    if (size >= kHuge) {
        return 1;
    }
    return size >= kLarge ? 5 : 15;
}

std::string ZopfliZlib(std::string_view data) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = ZopfliIterations(data.size());
    unsigned char* out = nullptr;
    std::size_t outSize = 0;
    ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size(), &out,
                   &outSize);
    std::string result(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    return result;
}

} // namespace

std::string StrongDeflate(std::string_view data, TDeflateStrength strength) {
    constexpr int kQuickLevel = 6;
    constexpr int kStrongestLevel = 12;
    std::string result =
        LibdeflateZlib(data, strength == TDeflateStrength::Quick ? kQuickLevel : kStrongestLevel);
    if (result.empty()) {
        result = LibdeflateZlib(data, 0);
    }
    if (strength == TDeflateStrength::Exhaustive) {
        std::string zopfli = ZopfliZlib(data);
        if (!zopfli.empty() && (result.empty() || zopfli.size() < result.size())) {
            result = std::move(zopfli);
        }
    }
    return result;
}

} // namespace pdfcore
