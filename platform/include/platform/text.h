#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system code page of the original desktop is Windows-1252. Every conversion between
// UTF-16 text and single bytes goes through it; characters it cannot map become '?'.
std::string Utf16ToCodePage(std::u16string_view text);
std::u16string CodePageToUtf16(std::string_view bytes);

// UTF-8 <-> UTF-16 for paths and texts that cross into the libraries. Malformed UTF-8
// sequences become U+FFFD; unpaired surrogates become U+FFFD when encoded.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Bytes of a file name or path (any bytes but "/" and NUL may occur) shown readably on one
// line: well-formed UTF-8 stays as it is, while every byte that is not part of it and every
// control character becomes an escape ("\xE9", "\n"), so that a name can neither break a
// line nor garble a terminal.
std::string DisplayText(std::string_view bytes);

} // namespace platform
