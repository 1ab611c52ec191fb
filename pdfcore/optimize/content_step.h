#pragma once

// Page descriptions in their shortest exact form: every content stream the document graph
// reaches (page contents, form XObjects, tiling patterns, Type 3 glyph procedures, annotation
// appearances) is decoded, tokenised and written back with the same tokens in the shortest
// text. A page whose /Contents is an array gets one stream when joining the parts is exact.
// Streams that do not decode exactly or do not tokenise cleanly stay as they are.

#include <cstdint>

namespace pdfcore {

class TDocumentGraph;

struct TContentStepResult {
    std::int64_t StreamsRewritten = 0; // content streams given new data
    std::int64_t PagesJoined = 0;      // content arrays that became one stream
    std::int64_t DecodedBytesBefore = 0;
    std::int64_t DecodedBytesAfter = 0;
};

// Rewrites the streams in place: new data, unfiltered (the stream recoder compresses it),
// and for a joined page a /Contents that refers to its first part, which holds the whole
// content. Works on up to `threads` threads; the result does not depend on their number.
TContentStepResult CompactContentStreams(TDocumentGraph& graph, unsigned threads);

} // namespace pdfcore
