#pragma once

// The shortest text of PDF values: tokens joined with a space only where two regular
// characters would otherwise run together, numbers with the fewest digits that read back to
// the same value, strings with the fewest escapes.

#include <cstdint>
#include <string>
#include <string_view>

namespace pdfcore {

// Appends tokens to a text and puts a single space between two tokens only when the first
// ends and the second starts with a regular character ("1 0 R", but "/Type/Page").
class TCompactText {
public:
    explicit TCompactText(std::string& text) : m_text(text) {}

    // Appends `token` (any PDF text, possibly several tokens already joined).
    void Token(std::string_view token);
    void Number(double value);
    void Integer(std::int64_t value);
    void Name(std::string_view name);
    void String(std::string_view bytes);
    // Forgets the last character, so that the next token needs no separator (after a line
    // break written by the caller, for example).
    void Separate() { m_needsSpace = false; }
    std::string& Text() { return m_text; }

private:
    std::string& m_text;
    bool m_needsSpace = false; // the text ends with a regular character
};

// The number text: an integer value without a point; otherwise the fewest decimals that the
// parser reads back to exactly `value`, without a leading zero (".5", "-.25").
std::string CompactNumberText(double value);

// The literal form "(...)" escaping only what must be escaped (backslash, carriage return and
// unbalanced parentheses); it is never longer than the hexadecimal form of the same bytes.
std::string CompactStringText(std::string_view bytes);

// "/" and the name, escaping as #XX only bytes outside "!" to "~", delimiters, and a "#" that
// two hexadecimal digits follow.
std::string CompactNameText(std::string_view name);

} // namespace pdfcore
