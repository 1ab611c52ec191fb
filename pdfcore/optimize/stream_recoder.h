#pragma once

// The smallest exact encoding of one stream's data. Works on plain values only (no document
// access), so that many streams can be recoded at once on several threads.

#include "optimize/exact_decode.h"
#include "optimize/strong_deflate.h"
#include "write/filters.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

struct TRecodeOptions {
    bool Recompress = true;       // decode exactly-decodable filters and deflate again
    bool ChoosePredictors = true; // for predicted images, also try other PNG filters
    TDeflateStrength Strength = TDeflateStrength::Strong;
    // Streams that decode to more than this are kept as stored (memory bound per thread).
    std::size_t MaxDecodedBytes = std::size_t{256} << 20;
};

struct TStreamInput {
    std::string_view Stored;
    TPDFFilterChain Chain;
    // Bytes the stored /Filter and /DecodeParms entries take in the written dictionary.
    std::size_t StoredFilterTextSize = 0;
    bool KeepAsStored = false; // the data must stay as the source holds it
    // The row layout of an image's samples, for trying PNG rows on data stored without a
    // predictor.
    std::optional<TPixelRows> ImageRows;
};

// One filter of the new chain: its name and where its parameters come from.
struct TRecodedFilter {
    std::string Name;
    std::int32_t SourceIndex = -1; // the source chain's parameters of this filter, or -1
    std::string ParmsText;         // our own parameter dictionary when SourceIndex is -1
};

struct TStreamOutput {
    bool Changed = false; // false: the stored data and filter entries stay as they are
    std::string Data;
    std::vector<TRecodedFilter> Filters;
    bool PredictorChosen = false; // the winning encoding uses a predictor we picked
};

// Tries every encoding the options allow and returns the one whose data plus filter entries
// are smallest; the stored form wins ties.
TStreamOutput RecodeStream(const TStreamInput& input, const TRecodeOptions& options);

// Bytes that the /Filter and /DecodeParms entries of `filters` take when written compactly.
std::size_t FilterTextSize(const std::vector<TRecodedFilter>& filters);

} // namespace pdfcore
