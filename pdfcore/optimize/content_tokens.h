#pragma once

// The tokens of a page description (a content stream, a form, a glyph procedure) in their
// shortest exact text, and the content rebuilt from them with only the white space the syntax
// needs. Content that does not tokenise cleanly has no tokens: the caller keeps it as it is.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

enum class TContentTokenKind : std::uint8_t {
    Number,
    String,
    Name,
    Keyword, // an operator, or true, false, null
    ArrayOpen,
    ArrayClose,
    DictionaryOpen,
    DictionaryClose,
    InlineImage, // "BI" through "EI", byte for byte
};

// One token. Two tokens mean the same to a reader exactly when kind and text are equal: the
// text is the shortest exact form (numbers with the same decimal value, strings and names with
// the same bytes), and an inline image is its bytes as they stand.
struct TContentToken {
    TContentTokenKind Kind = TContentTokenKind::Keyword;
    std::string Text;
    bool operator==(const TContentToken&) const = default;
};

// Receives each token in order; `text` is valid only during the call.
class TContentSink {
public:
    virtual ~TContentSink() = default;
    virtual void Token(TContentTokenKind kind, std::string_view text) = 0;
};

// Tokenises content given in parts that a reader joins in order (a page's /Contents array;
// a single stream is one part). False, after any number of tokens, when the content does not
// parse cleanly: a string, array, dictionary or inline image left open or closed without being
// opened, a number with stray characters, a byte that starts no token, an operator we do not
// know outside BX/EX, an operator inside an array or dictionary, or a part boundary that could
// fall inside a token (two regular characters meet, or a part ends inside a comment).
bool ScanContent(std::span<const std::string_view> parts, TContentSink& sink);

// The tokens of `content`, or nullopt when it does not parse cleanly.
std::optional<std::vector<TContentToken>> ContentTokens(std::string_view content);

// The parts joined into one content of the same tokens in the shortest text (comments
// dropped), or nullopt when they do not parse cleanly.
std::optional<std::string> CompactContent(std::span<const std::string_view> parts);

} // namespace pdfcore
