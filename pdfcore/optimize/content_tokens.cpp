#include "optimize/content_tokens.h"

#include "objects.h"
#include "optimize/compact_syntax.h"
#include "optimize/content_inline_image.h"
#include "parser.h"
#include "structure.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pdfcore {

namespace {

// The operators of the page description language, sorted for binary search.
constexpr std::array<std::string_view, 73> kOperators = {
    "\"", "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX",  "CS", "DP", "Do", "EI",  "EMC", "ET",
    "EX", "F",  "G",  "ID", "J",   "K",  "M",   "MP", "Q",   "RG", "S",  "SC", "SCN", "T*",  "TD",
    "TJ", "TL", "Tc", "Td", "Tf",  "Tj", "Tm",  "Tr", "Ts",  "Tw", "Tz", "W",  "W*",  "b",   "b*",
    "c",  "cm", "cs", "d",  "d0",  "d1", "f",   "f*", "g",   "gs", "h",  "i",  "j",   "k",   "l",
    "m",  "n",  "q",  "re", "rg",  "ri", "s",   "sc", "scn", "sh", "v",  "w",  "y",
};
static_assert(std::is_sorted(kOperators.begin(), kOperators.end()));

bool IsKnownOperator(std::string_view word) {
    return std::binary_search(kOperators.begin(), kOperators.end(), word);
}

bool IsRegularByte(char c) {
    return !IsWhite(c) && !IsDelimiter(c) && c != '}';
}

bool IsOperand(std::string_view keyword) {
    return keyword == "true" || keyword == "false" || keyword == "null";
}

// The shortest text with the same decimal value: no "+", no leading zeros, no trailing
// fraction zeros, no point without a fraction, and no sign on zero. nullopt unless `run` is
// a sign, digits and at most one point, with at least one digit.
std::optional<std::string> NumberText(std::string_view run) {
    std::size_t at = 0;
    const bool negative = run[0] == '-';
    if (run[0] == '-' || run[0] == '+') {
        ++at;
    }
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < run.size() && IsDigit(run[at])) {
            ++at;
        }
        return run.substr(start, at - start);
    };
    std::string_view whole = digits();
    std::string_view fraction;
    if (at < run.size() && run[at] == '.') {
        ++at;
        fraction = digits();
    }
    if (at != run.size() || (whole.empty() && fraction.empty())) {
        return std::nullopt;
    }
    while (!whole.empty() && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    if (whole.empty() && fraction.empty()) {
        return "0";
    }
    std::string text = negative ? "-" : "";
    text += whole;
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    return text;
}

// Escapes in a literal string that every reader decodes the same way, and that our parser
// decodes as they do: the named ones, a line end, and one to three octal digits with a value
// below 256. A backslash before any other byte (readers drop the backslash, we keep it) or an
// octal run with 8 or 9 in it makes us keep the string's text as it stands.
bool HasPortableEscapes(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            continue;
        }
        const char next = raw[i + 1];
        if (next >= '0' && next <= '9') {
            int value = 0;
            std::size_t k = i + 1;
            for (; k < raw.size() && k < i + 4 && IsDigit(raw[k]); ++k) {
                if (raw[k] > '7') {
                    return false;
                }
                value = value * 8 + (raw[k] - '0');
            }
            if (value > 255) {
                return false;
            }
            i = k - 1;
            continue;
        }
        if (std::string_view("nrtbf()\\\r\n").find(next) == std::string_view::npos) {
            return false;
        }
        ++i;
    }
    return true;
}

std::optional<std::string> HexStringBytes(std::string_view inner) {
    std::string digits;
    for (const char c : inner) {
        if (IsHexDigit(c)) {
            digits += c;
        } else if (!IsWhite(c)) {
            return std::nullopt;
        }
    }
    if (digits.size() % 2 != 0) {
        digits += '0';
    }
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    const auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1]));
    }
    return bytes;
}

class TNullSink final : public TContentSink {
public:
    void Token(TContentTokenKind, std::string_view) override {}
};

class TContentScanner {
public:
    explicit TContentScanner(TContentSink& sink) : m_sink(sink) {}

    // Scans one part; `maxTokens` stops early with success (a look-ahead).
    bool Part(std::string_view text, std::size_t maxTokens = SIZE_MAX);
    bool Finished() const { return m_open.empty(); }
    // The part ended inside a comment (no line end after it).
    bool EndedInComment() const { return m_endedInComment; }

private:
    enum class TStep { Token, End, Fail };
    TStep Read(TContentTokenKind& kind);
    TStep ReadRegular(TContentTokenKind& kind);
    TStep ReadLiteralString();
    bool Operator();
    bool InlineImage();
    void SkipBlanks();

    TContentSink& m_sink;
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_tokenStart = 0;
    std::string m_value; // the token's shortest text, when it differs from its bytes
    std::string_view m_tokenText;
    std::vector<char> m_open; // '[' and '<' for the arrays and dictionaries open
    std::int32_t m_compatibility = 0;
    bool m_endedInComment = false;
    TPDFStructure m_store;
};

void TContentScanner::SkipBlanks() {
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (IsWhite(c)) {
            ++m_pos;
        } else if (c == '%') {
            const std::size_t end = m_text.find_first_of("\r\n", m_pos);
            m_endedInComment = end == std::string_view::npos;
            m_pos = m_endedInComment ? m_text.size() : end;
        } else {
            return;
        }
    }
}

TContentScanner::TStep TContentScanner::ReadLiteralString() {
    // Most strings hold no backslash and no carriage return: their text is already the
    // shortest one (parentheses inside pair up), so the parser need not build a value.
    std::int32_t depth = 0;
    for (std::size_t at = m_pos; at < m_text.size(); ++at) {
        const char c = m_text[at];
        if (c == '\\' || c == '\r') {
            break;
        }
        depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
        if (depth == 0) {
            m_tokenText = m_text.substr(m_pos, at + 1 - m_pos);
            m_pos = at + 1;
            return TStep::Token;
        }
    }
    std::size_t consumed = 0;
    TPDFObject* value = ParseObjectCounted(m_store, m_text.substr(m_pos), consumed);
    const auto* string = As<TPDFString>(value);
    if (string == nullptr || consumed < 2) {
        m_store.RemoveObject(value);
        return TStep::Fail;
    }
    const std::string_view raw = m_text.substr(m_pos, consumed);
    if (HasPortableEscapes(raw.substr(1, raw.size() - 2))) {
        m_value = CompactStringText(string->Value);
        m_tokenText = m_value;
    } else {
        m_tokenText = raw;
    }
    m_store.RemoveObject(value);
    m_pos += consumed;
    return TStep::Token;
}

TContentScanner::TStep TContentScanner::ReadRegular(TContentTokenKind& kind) {
    std::size_t end = m_pos;
    while (end < m_text.size() && IsRegularByte(m_text[end])) {
        ++end;
    }
    if (end < m_text.size() && m_text[end] == '}') {
        return TStep::Fail;
    }
    const std::string_view run = m_text.substr(m_pos, end - m_pos);
    m_pos = end;
    const char first = run.front();
    if (IsDigit(first) || first == '.' || first == '-' || first == '+') {
        std::optional<std::string> number = NumberText(run);
        if (!number) {
            return TStep::Fail;
        }
        kind = TContentTokenKind::Number;
        m_value = std::move(*number);
        m_tokenText = m_value;
        return TStep::Token;
    }
    kind = TContentTokenKind::Keyword;
    m_tokenText = run;
    return TStep::Token;
}

TContentScanner::TStep TContentScanner::Read(TContentTokenKind& kind) {
    SkipBlanks();
    if (m_pos >= m_text.size()) {
        return TStep::End;
    }
    m_tokenStart = m_pos;
    const char c = m_text[m_pos];
    const bool twice = m_pos + 1 < m_text.size() && m_text[m_pos + 1] == c;
    switch (c) {
    case '(':
        kind = TContentTokenKind::String;
        return ReadLiteralString();
    case '/': {
        kind = TContentTokenKind::Name;
        // A name of printable bytes without "#" is its own shortest text.
        std::size_t end = m_pos + 1;
        while (end < m_text.size() && IsRegularByte(m_text[end]) && m_text[end] != '#' &&
               m_text[end] > ' ' && m_text[end] <= '~') {
            ++end;
        }
        if (end == m_text.size() || IsWhite(m_text[end]) || IsDelimiter(m_text[end])) {
            m_tokenText = m_text.substr(m_pos, end - m_pos);
            m_pos = end;
            return TStep::Token;
        }
        std::size_t consumed = 0;
        TPDFObject* value = ParseObjectCounted(m_store, m_text.substr(m_pos), consumed);
        const auto* name = As<TPDFName>(value);
        // A "}" ends a name for some readers and not for others.
        if (name == nullptr || m_text.substr(m_pos, consumed).find('}') != std::string_view::npos) {
            m_store.RemoveObject(value);
            return TStep::Fail;
        }
        m_value = CompactNameText(name->Value);
        m_tokenText = m_value;
        m_store.RemoveObject(value);
        m_pos += consumed;
        return TStep::Token;
    }
    case '[':
    case ']':
        kind = c == '[' ? TContentTokenKind::ArrayOpen : TContentTokenKind::ArrayClose;
        m_tokenText = m_text.substr(m_pos++, 1);
        return TStep::Token;
    case '<':
    case '>': {
        if (twice) {
            kind =
                c == '<' ? TContentTokenKind::DictionaryOpen : TContentTokenKind::DictionaryClose;
            m_tokenText = m_text.substr(m_pos, 2);
            m_pos += 2;
            return TStep::Token;
        }
        const std::size_t close = m_text.find('>', m_pos);
        if (c == '>' || close == std::string_view::npos) {
            return TStep::Fail;
        }
        std::optional<std::string> bytes =
            HexStringBytes(m_text.substr(m_pos + 1, close - m_pos - 1));
        if (!bytes) {
            return TStep::Fail;
        }
        kind = TContentTokenKind::String;
        m_value = CompactStringText(*bytes);
        m_tokenText = m_value;
        m_pos = close + 1;
        return TStep::Token;
    }
    case ')':
    case '{':
    case '}':
        return TStep::Fail;
    default:
        return ReadRegular(kind);
    }
}

// Checks the keyword just read as an operator and hands it on.
bool TContentScanner::Operator() {
    const std::string_view word = m_tokenText;
    if (!m_open.empty() || word == "ID" || word == "EI") {
        return false;
    }
    if (word == "BI") {
        return InlineImage();
    }
    if (word == "BX") {
        ++m_compatibility;
    } else if (word == "EX" && m_compatibility > 0) {
        --m_compatibility;
    }
    // Inside BX ... EX a reader skips operators it does not know, so they stay as they are.
    if (m_compatibility == 0 && !IsKnownOperator(word)) {
        return false;
    }
    m_sink.Token(TContentTokenKind::Keyword, word);
    return true;
}

// From "BI" through its "EI" as one token of the source's bytes. The dictionary is scanned
// only to find "ID" and the size of unfiltered data.
bool TContentScanner::InlineImage() {
    const std::size_t start = m_tokenStart;
    TInlineImageSize size;
    std::int32_t depth = 0;
    for (;;) {
        TContentTokenKind kind{};
        if (Read(kind) != TStep::Token) {
            return false;
        }
        if (kind == TContentTokenKind::Keyword && !IsOperand(m_tokenText)) {
            if (m_tokenText != "ID" || depth != 0) {
                return false;
            }
            break;
        }
        if (kind == TContentTokenKind::ArrayOpen || kind == TContentTokenKind::DictionaryOpen) {
            ++depth;
        } else if (kind == TContentTokenKind::ArrayClose ||
                   kind == TContentTokenKind::DictionaryClose) {
            if (--depth < 0) {
                return false;
            }
        }
        size.Token(kind, m_tokenText);
    }
    // One white-space byte separates "ID" from the data.
    const std::size_t dataStart =
        m_pos < m_text.size() && IsWhite(m_text[m_pos]) ? m_pos + 1 : m_pos;
    const auto followsCleanly = [](std::string_view rest) {
        // A few tokens are enough to tell content from image bytes.
        constexpr std::size_t kLookAhead = 8;
        TNullSink none;
        TContentScanner probe(none);
        return probe.Part(rest, kLookAhead);
    };
    const std::optional<std::size_t> end =
        InlineImageEnd(m_text, dataStart, size.DataBytes(), followsCleanly);
    if (!end) {
        return false;
    }
    m_sink.Token(TContentTokenKind::InlineImage, m_text.substr(start, *end - start));
    m_pos = *end;
    return true;
}

bool TContentScanner::Part(std::string_view text, std::size_t maxTokens) {
    m_text = text;
    m_pos = 0;
    m_endedInComment = false;
    for (std::size_t count = 0; count < maxTokens; ++count) {
        TContentTokenKind kind{};
        switch (Read(kind)) {
        case TStep::End:
            return true;
        case TStep::Fail:
            return false;
        case TStep::Token:
            break;
        }
        if (kind == TContentTokenKind::Keyword && !IsOperand(m_tokenText)) {
            if (maxTokens != SIZE_MAX && m_tokenText == "BI") {
                return true; // a look-ahead that reached the next image has seen enough
            }
            if (!Operator()) {
                return false;
            }
            continue;
        }
        if (kind == TContentTokenKind::ArrayOpen || kind == TContentTokenKind::DictionaryOpen) {
            m_open.push_back(kind == TContentTokenKind::ArrayOpen ? '[' : '<');
        } else if (kind == TContentTokenKind::ArrayClose ||
                   kind == TContentTokenKind::DictionaryClose) {
            const char opener = kind == TContentTokenKind::ArrayClose ? '[' : '<';
            if (m_open.empty() || m_open.back() != opener) {
                return false;
            }
            m_open.pop_back();
        }
        m_sink.Token(kind, m_tokenText);
    }
    return true;
}

class TCompactSink final : public TContentSink {
public:
    explicit TCompactSink(std::string& text) : m_out(text) {}
    void Token(TContentTokenKind kind, std::string_view text) override {
        if (kind == TContentTokenKind::Name && text.size() == 1) {
            m_out.Name(""); // "/" alone must not run into what follows
        } else {
            m_out.Token(text);
        }
    }

private:
    TCompactText m_out;
};

class TListSink final : public TContentSink {
public:
    void Token(TContentTokenKind kind, std::string_view text) override {
        Tokens.push_back(TContentToken{kind, std::string(text)});
    }
    std::vector<TContentToken> Tokens;
};

} // namespace

bool ScanContent(std::span<const std::string_view> parts, TContentSink& sink) {
    TContentScanner scanner(sink);
    char before = ' '; // the last byte of the parts so far
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (part.empty()) {
            continue;
        }
        if (IsRegularByte(before) && IsRegularByte(part.front())) {
            return false; // "10" and "0 0 m" could be one token or two
        }
        if (!scanner.Part(part) || (scanner.EndedInComment() && i + 1 < parts.size())) {
            return false;
        }
        before = part.back();
    }
    return scanner.Finished();
}

std::optional<std::vector<TContentToken>> ContentTokens(std::string_view content) {
    TListSink sink;
    if (!ScanContent(std::span<const std::string_view>(&content, 1), sink)) {
        return std::nullopt;
    }
    return std::move(sink.Tokens);
}

std::optional<std::string> CompactContent(std::span<const std::string_view> parts) {
    std::string text;
    TCompactSink sink(text);
    if (!ScanContent(parts, sink)) {
        return std::nullopt;
    }
    return text;
}

} // namespace pdfcore
