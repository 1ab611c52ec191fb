#pragma once

#include "filters/filter.h"

namespace pdfalt {

// RunLength filter. Encoded data ends with the marker byte 128; malformed data raises
// ERunLengthDecodeError.
class TkvRLEFilter final : public TkvFilter {
public:
    std::unique_ptr<TkvMemoryStream> EncodeStream(std::istream& source) override;
    std::string EncodeString(std::string_view data) override;
    std::unique_ptr<TkvMemoryStream> DecodeStream(std::istream& source) override;
    std::string DecodeString(std::string_view data) override;
};

} // namespace pdfalt
