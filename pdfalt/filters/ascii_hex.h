#pragma once

#include "filters/filter.h"

namespace pdfalt {

// ASCIIHex filter. Encoding writes two upper-case digits per byte and ">", without line
// breaks; malformed data raises EAsciiHexDecodeError.
class TkvAsciiHexFilter final : public TkvFilter {
public:
    std::unique_ptr<TkvMemoryStream> EncodeStream(std::istream& source) override;
    std::string EncodeString(std::string_view data) override;
    std::unique_ptr<TkvMemoryStream> DecodeStream(std::istream& source) override;
    std::string DecodeString(std::string_view data) override;
};

} // namespace pdfalt
