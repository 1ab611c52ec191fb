#pragma once

#include "filters/filter.h"

namespace pdfalt {

// ASCII85 filter. Encoding writes "z" for a zero group and ends with "~>", without line
// breaks; malformed data raises EAscii85DecodeError.
class TkvAscii85Filter final : public TkvFilter {
public:
    std::unique_ptr<TkvMemoryStream> EncodeStream(std::istream& source) override;
    std::string EncodeString(std::string_view data) override;
    std::unique_ptr<TkvMemoryStream> DecodeStream(std::istream& source) override;
    std::string DecodeString(std::string_view data) override;
};

} // namespace pdfalt
