/*
 * Finds where an inline image's data ends. TInlineImageSize is fed the dictionary's tokens one at
 * a time, keeping the pending key and the nesting depth of any array or dictionary value.
 * DataBytes then turns the recorded entries into a byte count. InlineImageEnd trusts that count
 * first and falls back to scanning for a stand-alone "EI" that the caller's callback accepts.
 */
#include "optimize/content_inline_image.h"

#include "parser.h"

#include <charconv>

namespace pdfcore {

namespace {

// Candidate "EI"s tried in one image. Real filtered data holds a stray "EI" that stands
// alone rarely; a run of them means binary data we should not guess our way through.
constexpr int kMaxCandidates = 64;

// Only a Number token whose whole text parses counts; "1.5" stops at the point, so it yields
// nullopt and leaves that entry unknown.
std::optional<std::int64_t> IntegerOf(TContentTokenKind kind, std::string_view text) {
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (kind != TContentTokenKind::Number || result.ec != std::errc() ||
        result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool IsKey(std::string_view key, std::string_view shortName, std::string_view longName) {
    return key == shortName || key == longName;
}

// Checks only the byte after "EI"; callers ensure both letters lie inside `text` and check the
// byte before themselves.
bool StandsAlone(std::string_view text, std::size_t at) {
    const std::size_t after = at + 2;
    return (after == text.size() || IsWhite(text[after]) || IsDelimiter(text[after]));
}

} // namespace

void TInlineImageSize::Token(TContentTokenKind kind, std::string_view text) {
    const bool opens =
        kind == TContentTokenKind::ArrayOpen || kind == TContentTokenKind::DictionaryOpen;
    const bool closes =
        kind == TContentTokenKind::ArrayClose || kind == TContentTokenKind::DictionaryClose;
    // With no value pending, a Name becomes the key and any other token is dropped.
    if (m_depth == 0 && m_key.empty()) {
        if (kind == TContentTokenKind::Name) {
            m_key = text;
        }
        return;
    }
    if (m_depth > 0) {
        // Inside a value: only the first item of a colour-space array and whether a filter
        // array holds anything matter.
        if (m_depth == 1 && !opens && !closes) {
            if (IsKey(m_key, "/CS", "/ColorSpace") && m_colorSpace.empty()) {
                m_colorSpace = text;
            }
            // Any item inside a filter array marks the data as filtered.
            m_filtered = m_filtered || IsKey(m_key, "/F", "/Filter");
        }
        m_depth += opens ? 1 : (closes ? -1 : 0);
        if (m_depth == 0) {
            // Closing the value's outermost bracket ends the value, so the next token is read as a
            // key again.
            m_key.clear();
        }
        return;
    }
    if (opens) {
        m_depth = 1;
        return;
    }
    // A scalar value; a non-integer width or height stays nullopt, and DataBytes then gives up.
    const std::optional<std::int64_t> number = IntegerOf(kind, text);
    if (IsKey(m_key, "/W", "/Width")) {
        m_width = number;
    } else if (IsKey(m_key, "/H", "/Height")) {
        m_height = number;
    } else if (IsKey(m_key, "/BPC", "/BitsPerComponent")) {
        m_bits = number;
    } else if (IsKey(m_key, "/CS", "/ColorSpace")) {
        m_colorSpace = text;
    } else if (IsKey(m_key, "/IM", "/ImageMask")) {
        m_imageMask = text == "true";
    } else if (IsKey(m_key, "/F", "/Filter")) {
        // Only the keyword null leaves the data unfiltered.
        m_filtered = kind != TContentTokenKind::Keyword || text != "null";
    }
    m_key.clear();
}

std::optional<std::uint64_t> TInlineImageSize::DataBytes() const {
    if (m_filtered || !m_width || !m_height) {
        return std::nullopt;
    }
    // Any other colour space, such as a resource name, leaves components at 0 and yields nullopt.
    std::int64_t components = 0;
    std::int64_t bits = m_bits.value_or(0);
    if (m_imageMask) {
        components = 1;
        bits = 1;
    } else if (m_colorSpace == "/G" || m_colorSpace == "/DeviceGray" || m_colorSpace == "/I" ||
               m_colorSpace == "/Indexed") {
        components = 1;
    } else if (m_colorSpace == "/RGB" || m_colorSpace == "/DeviceRGB") {
        components = 3;
    } else if (m_colorSpace == "/CMYK" || m_colorSpace == "/DeviceCMYK") {
        components = 4;
    }
    // Bounds that keep the product far from overflow; a real inline image is small.
    constexpr std::int64_t kMaxSide = 1 << 20;
    const bool validBits = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    if (components == 0 || !validBits || *m_width <= 0 || *m_height <= 0 || *m_width > kMaxSide ||
        *m_height > kMaxSide) {
        return std::nullopt;
    }
    // Rows are padded to whole bytes: width 10, RGB, 8 bits gives (240+7)/8 = 30 bytes per row,
    // and 150 for height 5.
    const auto rowBytes = static_cast<std::uint64_t>((*m_width * components * bits + 7) / 8);
    return rowBytes * static_cast<std::uint64_t>(*m_height);
}

std::optional<std::size_t> InlineImageEnd(std::string_view text, std::size_t dataStart,
                                          std::optional<std::uint64_t> dataBytes,
                                          const TFollowsCleanly& followsCleanly) {
    // The size path is taken only when the data fits in `text`; white space may pad the data
    // before its "EI".
    if (dataBytes && *dataBytes <= text.size() - dataStart) {
        std::size_t at = dataStart + static_cast<std::size_t>(*dataBytes);
        while (at < text.size() && IsWhite(text[at])) {
            ++at;
        }
        if (text.substr(at, 2) == "EI" && StandsAlone(text, at)) {
            return at + 2;
        }
    }
    int candidates = 0;
    // The fallback counts only stand-alone candidates toward kMaxCandidates. A hit at `dataStart`
    // itself needs no white space before it.
    for (std::size_t at = text.find("EI", dataStart); at != std::string_view::npos;
         at = text.find("EI", at + 1)) {
        const bool whiteBefore = at == dataStart || IsWhite(text[at - 1]);
        if (!whiteBefore || !StandsAlone(text, at)) {
            continue;
        }
        if (++candidates > kMaxCandidates) {
            return std::nullopt;
        }
        if (followsCleanly(text.substr(at + 2))) {
            return at + 2;
        }
    }
    return std::nullopt;
}

} // namespace pdfcore
