#include "optimize/compact_syntax.h"

#include "objects.h"
#include "parser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace pdfcore {

namespace {

bool IsRegular(char c) {
    return !IsWhite(c) && !IsDelimiter(c) && c != '}';
}

// Integers up to 2^53 are exact in a double; beyond that the decimal search below applies.
constexpr double kLargestExactInteger = 9007199254740992.0;
// The parser reads at most nine decimals, so more never reads back to a different value.
constexpr int kParserDecimals = 9;

std::string FixedText(double value, int decimals) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// The parser's value of a number token (the same rules as for a token in a file).
double ReadBack(const std::string& text) {
    return DecimalTextValue(text);
}

std::string DropLeadingZero(std::string text) {
    if (text.rfind("0.", 0) == 0) {
        text.erase(0, 1);
    } else if (text.rfind("-0.", 0) == 0) {
        text.erase(1, 1);
    }
    return text == "-0" ? "0" : text;
}

} // namespace

std::string CompactNumberText(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    if (value == std::nearbyint(value) && std::fabs(value) <= kLargestExactInteger) {
        return DropLeadingZero(FixedText(value, 0));
    }
    for (int decimals = 1; decimals <= kParserDecimals; ++decimals) {
        std::string text = FixedText(value, decimals);
        if (ReadBack(text) == value) {
            return DropLeadingZero(std::move(text));
        }
    }
    // A value no nine-decimal text gives (it did not come from the parser): the shortest text
    // that an exact reader reads back to it.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return FixedText(value, kParserDecimals);
    }
    return DropLeadingZero(std::string(buffer, result.ptr));
}

std::string CompactStringText(std::string_view bytes) {
    // Parentheses that pair up inside the string need no backslash; the rest do.
    std::vector<bool> escape(bytes.size(), false);
    std::vector<std::size_t> open;
    std::size_t escapes = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '(') {
            open.push_back(i);
        } else if (c == ')') {
            if (open.empty()) {
                escape[i] = true;
                ++escapes;
            } else {
                open.pop_back();
            }
        } else if (c == '\\' || c == '\r') {
            // A bare carriage return would read back as a line feed.
            escape[i] = true;
            ++escapes;
        }
    }
    for (const std::size_t i : open) {
        escape[i] = true;
        ++escapes;
    }
    // With only these escapes a byte costs at most two characters, as in the hexadecimal
    // form, so the literal form is never the longer one.
    const std::size_t literalSize = bytes.size() + escapes + 2;
    std::string text;
    text.reserve(literalSize);
    text += '(';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (escape[i]) {
            text += '\\';
            text += bytes[i] == '\r' ? 'r' : bytes[i];
        } else {
            text += bytes[i];
        }
    }
    text += ')';
    return text;
}

std::string CompactNameText(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string text = "/";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A "#" needs its escape only where two hexadecimal digits follow; elsewhere every
        // reader takes it as it stands.
        const bool hashAmbiguous =
            c == '#' && i + 2 < name.size() && isHex(name[i + 1]) && isHex(name[i + 2]);
        const bool escape =
            c < 33 || c > 126 || hashAmbiguous || (c != '#' && !IsRegular(static_cast<char>(c)));
        if (escape) {
            text += '#';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

void TCompactText::Token(std::string_view token) {
    if (token.empty()) {
        return;
    }
    if (m_needsSpace && IsRegular(token.front())) {
        m_text += ' ';
    }
    m_text += token;
    m_needsSpace = IsRegular(token.back());
}

void TCompactText::Number(double value) {
    Token(CompactNumberText(value));
}

void TCompactText::Integer(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    Token(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void TCompactText::Name(std::string_view name) {
    Token(CompactNameText(name));
    // "/" alone must not run into a following regular token, which would extend the name.
    m_needsSpace = m_needsSpace || name.empty();
}

void TCompactText::String(std::string_view bytes) {
    Token(CompactStringText(bytes));
}

} // namespace pdfcore
