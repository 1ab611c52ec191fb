#pragma once

#include <string>
#include <string_view>

namespace pdfcore {

// A PDF text string for `text`: one byte per character when every character has a code in
// PDFDocEncoding, otherwise the bytes FE FF followed by the UTF-16 big-endian code units.
// Empty text gives an empty string.
std::string PDFTextString(std::u16string_view text);

} // namespace pdfcore
