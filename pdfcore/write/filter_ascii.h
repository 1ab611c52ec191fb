#pragma once

#include "write/filter_output.h"

#include <string>
#include <string_view>

namespace pdfcore {

// Decodes /ASCII85Decode data. Bytes "!" to "u" are digits of five-digit groups, "z" stands
// for five "!" digits, and every other byte (white space included) is skipped. The data ends
// at the first "~" (normally the "~>" end marker); data without one is decoded to its end,
// so a lost end marker costs nothing. A group worth more than 2^32 - 1 gives four zero bytes;
// a final group of n digits (2 to 4) gives n - 1 bytes, and a lone final digit nothing.
std::string DecodeASCII85(std::string_view data, TPDFDecodeContext* context = nullptr);

// Decodes /ASCIIHexDecode stream data (without the "<" ">" of a hexadecimal string). The data
// ends at the first ">". Letters and digits are read in pairs as hexadecimal numbers; a pair
// that is not one (for example "GZ") gives 0; every other byte is skipped; an odd final digit
// is completed with "0".
std::string DecodeASCIIHex(std::string_view data, TPDFDecodeContext* context = nullptr);

} // namespace pdfcore
