/*
 * Compares two PDF content streams token by token, so that differences in how the same content is
 * written are ignored. Lexer turns a stream into canonical strings: numbers lose leading and
 * trailing zeros, and zero loses its sign. A string becomes "(" and its bytes, whether written as
 * literal or hex; a name keeps a leading "/", and an inline image stays one raw slice. Any token
 * that cannot be read makes the whole stream fail with std::nullopt. ContentTokenDifference
 * reports the first differing token, a count mismatch, or the side that fails.
 */
#include "testsupport/content_token_compare.h"

#include "pdf_syntax.h"

namespace testsupport {

namespace {

using syntax::IsDelimiter;
using syntax::IsWhite;

bool IsDigitByte(char c) {
    return c >= '0' && c <= '9';
}

// Canonical form of a number run: "007.50" gives "7.5", "+.5" gives "0.5" and "-0.0" gives "0"; a
// second point, any other byte, or a run with no digits, such as "-" or ".", gives std::nullopt.
std::optional<std::string> Number(std::string_view run) {
    std::size_t at = run[0] == '-' || run[0] == '+' ? 1 : 0;
    const bool negative = run[0] == '-';
    std::string whole;
    std::string fraction;
    bool point = false;
    for (; at < run.size(); ++at) {
        if (run[at] == '.' && !point) {
            point = true;
        } else if (IsDigitByte(run[at])) {
            (point ? fraction : whole) += run[at];
        } else {
            return std::nullopt;
        }
    }
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    // Drops leading zeros, or every digit when all of them are zeros.
    whole.erase(0, whole.find_first_not_of('0') == std::string::npos
                       ? whole.size()
                       : whole.find_first_not_of('0'));
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    // Zero has one form, so its sign is dropped.
    if (whole.empty() && fraction.empty()) {
        return "0";
    }
    return (negative ? "-" : "") + (whole.empty() ? "0" : whole) +
           (fraction.empty() ? "" : "." + fraction);
}

// A string as "(" and its bytes, however it was written.
std::optional<std::string> CanonicalString(const syntax::StringToken& token) {
    if (!token.WellFormed) {
        return std::nullopt;
    }
    // The "(" prefix keeps a string apart from an operator or name with the same text, and a
    // malformed string fails the whole stream.
    return "(" + token.Bytes;
}

// Holds the text and a read position, m_at, that each token read advances; Run calls Next until
// only blanks remain.
class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    // Empty content gives an empty list, and one unreadable token gives std::nullopt for the whole
    // stream.
    std::optional<std::vector<std::string>> Run() {
        std::vector<std::string> tokens;
        for (;;) {
            syntax::SkipBlanks(m_text, m_at);
            if (m_at >= m_text.size()) {
                return tokens;
            }
            std::optional<std::string> token = Next();
            if (!token) {
                return std::nullopt;
            }
            tokens.push_back(std::move(*token));
        }
    }

private:
    std::optional<std::string> Next() {
        const char c = m_text[m_at];
        // These checks come in this order so that "<<" is not taken for a hex string, and "(", "<"
        // and "/" are handled before the generic delimiter check below rejects them.
        if (c == '(') {
            return CanonicalString(syntax::ReadLiteralString(m_text, m_at));
        }
        if (c == '<' && m_text.substr(m_at, 2) != "<<") {
            return CanonicalString(syntax::ReadHexString(m_text, m_at));
        }
        if (c == '/') {
            return "/" + syntax::ReadName(m_text, m_at);
        }
        for (const std::string_view pair : {"<<", ">>"}) {
            if (m_text.substr(m_at, 2) == pair) {
                m_at += 2;
                return std::string(pair);
            }
        }
        if (c == '[' || c == ']') {
            ++m_at;
            return std::string(1, c);
        }
        // Any other delimiter cannot start a token, so the stream does not tokenise.
        if (IsDelimiter(c)) {
            return std::nullopt;
        }
        const std::size_t start = m_at;
        while (m_at < m_text.size() && !IsWhite(m_text[m_at]) && !IsDelimiter(m_text[m_at])) {
            ++m_at;
        }
        const std::string_view run = m_text.substr(start, m_at - start);
        // A run that starts like a number must parse as one, so "-x" fails rather than becoming an
        // operator.
        if (IsDigitByte(c) || c == '.' || c == '-' || c == '+') {
            return Number(run);
        }
        if (run == "BI") {
            return InlineImage(start);
        }
        // Operators and keywords are kept verbatim.
        return std::string(run);
    }

    // The image ends at the first "EI" after "ID" that white space precedes and white space,
    // a delimiter or the end follows.
    std::optional<std::string> InlineImage(std::size_t start) {
        // Searches from just after BI; EI is sought from three bytes past the start of ID, which
        // skips ID and the byte after it and keeps at - 1 inside the text.
        const std::size_t id = m_text.find("ID", m_at);
        if (id == std::string_view::npos) {
            return std::nullopt;
        }
        for (std::size_t at = m_text.find("EI", id + 3); at != std::string_view::npos;
             at = m_text.find("EI", at + 1)) {
            const bool before = IsWhite(m_text[at - 1]);
            const bool after =
                at + 2 == m_text.size() || IsWhite(m_text[at + 2]) || IsDelimiter(m_text[at + 2]);
            if (before && after) {
                m_at = at + 2;
                // The token is the raw text from BI through EI, so dictionary numbers and image
                // data are compared byte for byte.
                return std::string(m_text.substr(start, m_at - start));
            }
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

std::optional<std::vector<std::string>> CanonicalContentTokens(std::string_view content) {
    return Lexer(content).Run();
}

std::optional<std::string> ContentTokenDifference(std::string_view a, std::string_view b) {
    // Equal bytes need no tokenising, even when neither side would tokenise.
    if (a == b) {
        return std::nullopt;
    }
    const auto tokensA = CanonicalContentTokens(a);
    const auto tokensB = CanonicalContentTokens(b);
    if (!tokensA || !tokensB) {
        // a is named the source and b the output; when both fail, the source is named.
        return std::string(tokensA ? "output" : "source") +
               " does not tokenise and the bytes differ";
    }
    const std::size_t common = std::min(tokensA->size(), tokensB->size());
    for (std::size_t i = 0; i < common; ++i) {
        if ((*tokensA)[i] != (*tokensB)[i]) {
            // Each token is cut to 40 bytes to keep the message short.
            return "token " + std::to_string(i) + ": " + (*tokensA)[i].substr(0, 40) + " vs " +
                   (*tokensB)[i].substr(0, 40);
        }
    }
    // Here one list is a prefix of the other.
    if (tokensA->size() != tokensB->size()) {
        return std::to_string(tokensA->size()) + " tokens vs " + std::to_string(tokensB->size());
    }
    return std::nullopt;
}

} // namespace testsupport
