/*
 * Provides the lexing helpers the scanner shares: character classes, blank and comment skipping,
 * and readers for literal strings, hex strings and names. Each reader takes `pos` on the opening
 * byte, advances it past the token and returns the decoded bytes without failing outright; the
 * string readers flag damaged input through WellFormed instead.
 */
#include "pdf_syntax.h"

namespace testsupport::syntax {

bool IsWhite(char c) {
    // The six PDF white-space bytes, NUL included.
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(char c) {
    return c != '\0' && std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A comment runs up to, but not including, CR or LF; the loop then skips that line end as white
// space.
void SkipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size()) {
        if (IsWhite(text[pos])) {
            ++pos;
        } else if (text[pos] == '%') {
            while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') {
                ++pos;
            }
        } else {
            return;
        }
    }
}

namespace {

// Moves `pos` past the LF of a CR LF pair whose CR was just read.
void SkipLineFeedAfterCarriageReturn(std::string_view text, std::size_t& pos) {
    if (pos < text.size() && text[pos] == '\n') {
        ++pos;
    }
}

// The escape whose backslash was just read; `pos` is on the escaped byte.
void AppendEscape(std::string_view text, std::size_t& pos, std::string& bytes) {
    // Octal escapes take up to three digits and keep the low 8 bits, so "\777" gives 0xFF. A
    // backslash before CR, CR LF or LF is a line continuation and adds nothing.
    const char e = text[pos++];
    if (const std::size_t named = std::string_view("nrtbf").find(e);
        named != std::string_view::npos) {
        bytes += "\n\r\t\b\f"[named];
    } else if (e >= '0' && e <= '7') {
        int value = e - '0';
        for (int more = 0; more < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7';
             ++more) {
            value = value * 8 + (text[pos++] - '0');
        }
        bytes += static_cast<char>(value & 0xFF);
    } else if (e == '\r') {
        SkipLineFeedAfterCarriageReturn(text, pos);
    } else if (e != '\n') {
        bytes += e; // "\(", "\)", "\\" and any other byte stand for the byte itself
    }
}

} // namespace

StringToken ReadLiteralString(std::string_view text, std::size_t& pos) {
    StringToken token;
    int depth = 1;
    // Nested unescaped parentheses are counted and kept in the bytes; only the one balancing the
    // opening '(' ends the string. An unescaped CR or CR LF is stored as a single LF.
    for (++pos; pos < text.size();) {
        const char c = text[pos++];
        if (c == '\\') {
            // A backslash as the last byte ends the read as unterminated.
            if (pos == text.size()) {
                break;
            }
            AppendEscape(text, pos, token.Bytes);
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return token;
        }
        if (c == '\r') {
            token.Bytes += '\n';
            SkipLineFeedAfterCarriageReturn(text, pos);
        } else {
            token.Bytes += c;
        }
    }
    // Reached only without a balancing ')', with pos at the end of text.
    token.WellFormed = false;
    return token;
}

StringToken ReadHexString(std::string_view text, std::size_t& pos) {
    StringToken token;
    int high = -1;
    for (++pos; pos < text.size() && text[pos] != '>'; ++pos) {
        const int digit = HexDigit(text[pos]);
        if (digit < 0) {
            // Bytes that are not hex digits are skipped; white space keeps the token well formed,
            // and anything else clears WellFormed.
            token.WellFormed = token.WellFormed && IsWhite(text[pos]);
        } else if (high < 0) {
            high = digit;
        } else {
            token.Bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    // An odd digit count pads the last digit with 0, so "<ABC>" yields 0xAB 0xC0.
    if (high >= 0) {
        token.Bytes += static_cast<char>(high * 16);
    }
    if (pos < text.size()) {
        ++pos;
    } else {
        token.WellFormed = false;
    }
    return token;
}

std::string ReadName(std::string_view text, std::size_t& pos) {
    std::string name;
    for (++pos; pos < text.size() && !IsWhite(text[pos]) && !IsDelimiter(text[pos]);) {
        // A '#' followed by two hex digits decodes to one byte, so "/A#42" reads "AB"; otherwise
        // the '#' is kept as is.
        if (text[pos] == '#' && pos + 2 < text.size() && HexDigit(text[pos + 1]) >= 0 &&
            HexDigit(text[pos + 2]) >= 0) {
            name += static_cast<char>(HexDigit(text[pos + 1]) * 16 + HexDigit(text[pos + 2]));
            pos += 3;
        } else {
            name += text[pos++];
        }
    }
    return name;
}

} // namespace testsupport::syntax
