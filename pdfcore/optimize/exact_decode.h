#pragma once

// Decoding a stream's filters only as far as every reader decodes them the same way. Our
// general decoders are tolerant (damaged data gives what could be read); here any doubt stops
// the decoding, so that re-encoding the result can never change what a reader sees.

#include "write/filters.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pdfcore {

// The row layout of predicted image data: the parameters of the last filter that used a
// predictor (2 TIFF or 10..15 PNG).
struct TPixelRows {
    std::int32_t Colors = 1;
    std::int32_t BitsPerComponent = 8;
    std::int32_t Columns = 1;
    // Bytes of one row without a PNG type byte; 0 when the parameters describe no row.
    std::size_t RowBytes() const;
    // Bytes per complete pixel, at least 1 (the PNG filters' distance to the left neighbour).
    std::size_t PixelBytes() const;
};

// The leading filters of a chain decoded exactly, and where decoding stopped.
struct TExactDecoding {
    std::string Data;
    std::size_t DecodedSteps = 0;   // filters removed from the front of the chain
    std::optional<TPixelRows> Rows; // set when the last removed filter used a predictor
};

// Decodes the chain from the front while each filter is one we decode exactly (Flate, LZW,
// ASCIIHex, ASCII85, RunLength) and its data is intact: complete zlib data, whole predictor
// rows with known PNG types, a RunLength end that lies inside the data, nothing cut at
// `maxOutput` bytes. DecodedSteps tells how far it got; 0 leaves Data empty.
TExactDecoding DecodeExactly(std::string_view stored, const TPDFFilterChain& chain,
                             std::size_t maxOutput);

// RunLength data: a length byte n below 128 copies the next n + 1 bytes, above 128 repeats the
// next byte 257 - n times, 128 ends the data. nullopt when the data ends inside a run or
// before the end byte.
std::optional<std::string> DecodeRunLengthExactly(std::string_view data, std::size_t maxOutput);

// PNG-filtered rows of `pixels` (whole rows of rows.RowBytes()), each row led by the filter
// that gives the smallest sum of absolute differences.
std::string ApplyBestPngFilters(std::string_view pixels, const TPixelRows& rows);

} // namespace pdfcore
