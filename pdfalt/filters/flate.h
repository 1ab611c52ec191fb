#pragma once

#include "filters/filter.h"

namespace pdfalt {

// Flate (zlib) filter. Decoding inflates zlib-wrapped data; encoding deflates with the zlib
// wrapper (window bits 15, memory level 8, default strategy) at a level code mapped 0 -> 0,
// 1 -> 1, 2 -> zlib's default (-1), 3 -> 9. Only the level forms encode; the level-less encode
// forms keep the base behaviour (nullptr / empty string). zlib failures raise EZDecompressionError
// or EZCompressionError; output past MaxDecodedSize() raises EDecodeMemoryLimitError.
class TkvFlateFilter final : public TkvFilter {
public:
    std::unique_ptr<TkvMemoryStream> EncodeStreamLevel(std::istream& source, int level) override;
    std::string EncodeStringLevel(std::string_view data, int level) override;
    std::unique_ptr<TkvMemoryStream> DecodeStream(std::istream& source) override;
    std::string DecodeString(std::string_view data) override;
};

} // namespace pdfalt
