#pragma once

// The compact PDF 1.5 writer of the primary library: what the trailer's /Root and /Info reach,
// renumbered densely, equal objects merged, every non-stream object packed into compressed
// object streams, a cross-reference stream, every value in its shortest exact text, and every
// stream in the smallest exact encoding found. Values and decoded stream data stay as the
// source has them; /Info and the XMP packet are not touched. The output needs a reader of
// PDF 1.5 or later.

#include <cstdint>
#include <string>

namespace pdfcore {

enum class TOptimizeEffort {
    Normal, // libdeflate at its highest level
    Max,    // also Zopfli on every stream, keeping the smaller
};

// The steps can be switched off one by one so that a benchmark can show what each gives; the
// defaults give the smallest file.
struct TOptimizeOptions {
    TOptimizeEffort Effort = TOptimizeEffort::Normal;
    // Threads for stream compression; 0 means one per core. The output is the same for any
    // number.
    unsigned Threads = 0;
    bool UseObjectStreams = true;
    // A classic cross-reference table and trailer in place of the cross-reference stream, no
    // object streams, and the header keeps the document's version: the file stays readable
    // by PDF 1.4 readers and within standards that forbid those structures (PDF/A-1,
    // PDF/X-1a, PDF/X-3). Merging, dropping what is unreachable and recompression still
    // apply.
    bool ClassicCrossReference = false;
    bool MergeDuplicates = true;
    bool RecompressStreams = true;
    bool ChoosePredictors = true;
    // Page descriptions (page contents, forms, patterns, glyph procedures, appearances) with
    // the same operators and operand values in the shortest text, a page's content array
    // joined into one stream where that is exact. Takes effect with RecompressStreams, which
    // compresses the new text.
    bool CompactContent = true;
};

// Results of OptimizeBytes and OptimizeFile.
enum class TOptimizeStatus {
    Written,     // the output holds the compact file
    NotReadable, // the source is not a PDF file the library can load
    Encrypted,   // encrypted sources are not rewritten
    Failed,      // an error while writing (no memory, a file that cannot be written)
};

struct TOptimizeResult {
    TOptimizeStatus Status = TOptimizeStatus::Failed;
    std::string Message;                      // why nothing was written; empty when written
    std::int64_t ObjectsWritten = 0;          // indirect objects in the output, structure included
    std::int64_t ObjectsMerged = 0;           // objects dropped as equal to another
    std::int64_t StreamsRecoded = 0;          // streams written in a new encoding
    std::int64_t ContentStreamsCompacted = 0; // content streams given their shortest text
    std::int64_t OutputSize = 0;              // bytes
};

// Writes the compact form of the PDF file held in `source` to `output` (replaced). Never
// throws; the status says what happened and `output` is empty unless Written.
TOptimizeResult OptimizeBytes(std::string source, const TOptimizeOptions& options,
                              std::string& output);

// The same from the file at `sourcePath` (UTF-8) to a new file at `outputPath`. A file left
// by a failed write is deleted.
TOptimizeResult OptimizeFile(const std::string& sourcePath, const std::string& outputPath,
                             const TOptimizeOptions& options);

} // namespace pdfcore
