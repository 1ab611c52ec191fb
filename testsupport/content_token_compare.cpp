#include "testsupport/content_token_compare.h"

#include "testsupport/hex.h"

namespace testsupport {

namespace {

bool IsWhiteByte(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiterByte(char c) {
    return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}

bool IsDigitByte(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexByte(char c) {
    return c != '\0' &&
           std::string_view("0123456789abcdefABCDEF").find(c) != std::string_view::npos;
}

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
    whole.erase(0, whole.find_first_not_of('0') == std::string::npos
                       ? whole.size()
                       : whole.find_first_not_of('0'));
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (whole.empty() && fraction.empty()) {
        return "0";
    }
    return (negative ? "-" : "") + (whole.empty() ? "0" : whole) +
           (fraction.empty() ? "" : "." + fraction);
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    std::optional<std::vector<std::string>> Run() {
        std::vector<std::string> tokens;
        for (;;) {
            Skip();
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
    void Skip() {
        while (m_at < m_text.size()) {
            if (IsWhiteByte(m_text[m_at])) {
                ++m_at;
            } else if (m_text[m_at] == '%') {
                while (m_at < m_text.size() && m_text[m_at] != '\n' && m_text[m_at] != '\r') {
                    ++m_at;
                }
            } else {
                return;
            }
        }
    }

    std::optional<std::string> Next() {
        const char c = m_text[m_at];
        if (c == '(') {
            return Literal();
        }
        if (c == '<' && m_text.substr(m_at, 2) != "<<") {
            return Hex();
        }
        if (c == '/') {
            ++m_at;
            std::string name = "/";
            while (m_at < m_text.size() && !IsWhiteByte(m_text[m_at]) &&
                   !IsDelimiterByte(m_text[m_at])) {
                if (m_text[m_at] == '#' && m_at + 2 < m_text.size() &&
                    IsHexByte(m_text[m_at + 1]) && IsHexByte(m_text[m_at + 2])) {
                    name += Unhex(m_text.substr(m_at + 1, 2));
                    m_at += 3;
                } else {
                    name += m_text[m_at++];
                }
            }
            return name;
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
        if (IsDelimiterByte(c)) {
            return std::nullopt;
        }
        const std::size_t start = m_at;
        while (m_at < m_text.size() && !IsWhiteByte(m_text[m_at]) &&
               !IsDelimiterByte(m_text[m_at])) {
            ++m_at;
        }
        const std::string_view run = m_text.substr(start, m_at - start);
        if (IsDigitByte(c) || c == '.' || c == '-' || c == '+') {
            return Number(run);
        }
        if (run == "BI") {
            return InlineImage(start);
        }
        return std::string(run);
    }

    std::optional<std::string> Literal() {
        std::string bytes = "(";
        int depth = 1;
        ++m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return bytes;
            }
            if (c == '\r') {
                bytes += '\n';
                if (m_at < m_text.size() && m_text[m_at] == '\n') {
                    ++m_at;
                }
                continue;
            }
            if (c != '\\') {
                bytes += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                return std::nullopt;
            }
            const char e = m_text[m_at++];
            const std::string_view named = "nrtbf";
            if (const std::size_t n = named.find(e); n != std::string_view::npos) {
                bytes += "\n\r\t\b\f"[n];
            } else if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int more = 0;
                     more < 2 && m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '7';
                     ++more) {
                    value = value * 8 + (m_text[m_at++] - '0');
                }
                bytes += static_cast<char>(value & 0xFF);
            } else if (e == '\r') {
                if (m_at < m_text.size() && m_text[m_at] == '\n') {
                    ++m_at;
                }
            } else if (e != '\n') {
                bytes += e; // "\(", "\)", "\\" and any other byte stand for the byte itself
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> Hex() {
        const std::size_t close = m_text.find('>', m_at);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        std::string digits;
        for (std::size_t i = m_at + 1; i < close; ++i) {
            if (IsHexByte(m_text[i])) {
                digits += m_text[i];
            } else if (!IsWhiteByte(m_text[i])) {
                return std::nullopt;
            }
        }
        m_at = close + 1;
        if (digits.size() % 2 != 0) {
            digits += '0';
        }
        return "(" + Unhex(digits);
    }

    // The image ends at the first "EI" after "ID" that white space precedes and white space,
    // a delimiter or the end follows.
    std::optional<std::string> InlineImage(std::size_t start) {
        const std::size_t id = m_text.find("ID", m_at);
        if (id == std::string_view::npos) {
            return std::nullopt;
        }
        for (std::size_t at = m_text.find("EI", id + 3); at != std::string_view::npos;
             at = m_text.find("EI", at + 1)) {
            const bool before = IsWhiteByte(m_text[at - 1]);
            const bool after = at + 2 == m_text.size() || IsWhiteByte(m_text[at + 2]) ||
                               IsDelimiterByte(m_text[at + 2]);
            if (before && after) {
                m_at = at + 2;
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
    if (a == b) {
        return std::nullopt;
    }
    const auto tokensA = CanonicalContentTokens(a);
    const auto tokensB = CanonicalContentTokens(b);
    if (!tokensA || !tokensB) {
        return std::string(tokensA ? "output" : "source") +
               " does not tokenise and the bytes differ";
    }
    const std::size_t common = std::min(tokensA->size(), tokensB->size());
    for (std::size_t i = 0; i < common; ++i) {
        if ((*tokensA)[i] != (*tokensB)[i]) {
            return "token " + std::to_string(i) + ": " + (*tokensA)[i].substr(0, 40) + " vs " +
                   (*tokensB)[i].substr(0, 40);
        }
    }
    if (tokensA->size() != tokensB->size()) {
        return std::to_string(tokensA->size()) + " tokens vs " + std::to_string(tokensB->size());
    }
    return std::nullopt;
}

} // namespace testsupport
