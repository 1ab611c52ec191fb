#pragma once

// The lexical pieces of PDF syntax that the test-side readers share: byte classes, white
// space and comments, strings and names. Each reader puts them together in its own way.

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport::syntax {

bool IsWhite(char c);
// One of ( ) < > [ ] { } / %.
bool IsDelimiter(char c);
// The value of a hexadecimal digit in either letter case; -1 for any other byte.
int HexDigit(char c);

// Moves `pos` past white space and comments.
void SkipBlanks(std::string_view text, std::size_t& pos);

// The bytes of a string token and whether it was written correctly.
struct StringToken {
    std::string Bytes;
    bool WellFormed = true;
};

// The literal string whose "(" is at `pos`: escapes decoded, a line continuation dropped and
// a bare end of line (CR, LF or CR LF) read as LF. `pos` moves past the closing ")", or to the
// end of an unterminated string, which is not well formed.
StringToken ReadLiteralString(std::string_view text, std::size_t& pos);

// The hexadecimal string whose "<" is at `pos`; a final odd digit counts as if 0 followed.
// `pos` moves past the ">", or to the end of an unterminated string. A byte other than a digit
// or white space is passed over and makes the string not well formed.
StringToken ReadHexString(std::string_view text, std::size_t& pos);

// The name whose "/" is at `pos`, without the slash and with #xx escapes decoded; `pos` moves
// to the white space or delimiter that ends it.
std::string ReadName(std::string_view text, std::size_t& pos);

} // namespace testsupport::syntax
