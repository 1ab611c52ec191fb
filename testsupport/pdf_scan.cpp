/*
 * Scans raw PDF bytes for objects without consulting cross-reference tables: each "obj" keyword
 * preceded by an "n g" header starts an object, and ValueReader parses that object's value
 * recursively. Stream data is cut out in a second pass, once every object is known, so that a
 * /Length given by reference can be resolved through ScannedPdf::Resolve. The trailer is assembled
 * separately by following startxref and the /Prev chain, and keys from newer sections take
 * precedence. When a number appears more than once, the last occurrence in the bytes replaces the
 * earlier ones.
 */
#include "testsupport/pdf_scan.h"

#include "pdf_syntax.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace testsupport {
namespace {

// Test files nest a few levels at most; the bound keeps a damaged file from exhausting the
// stack.
constexpr int kMaxNesting = 64;
// A /Prev chain longer than this is taken to loop.
constexpr int kMaxSections = 32;

using syntax::IsWhite;

bool EndsWord(char c) {
    return IsWhite(c) || syntax::IsDelimiter(c);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts only a complete integer that fits int: "12" gives 12, while "", "1.5" and digit runs out
// of int range give nullopt.
std::optional<int> IntegerOf(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// std::from_chars rejects a leading '+', so one is stripped first. "+3.5" gives 3.5, while a word
// with trailing bytes such as "3x" gives nullopt.
std::optional<double> NumberOf(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// Recursive-descent reader that holds a reference to the caller's position, so every byte it
// consumes is visible to the caller after ReadValue returns.
class ValueReader {
public:
    ValueReader(std::string_view text, std::size_t& pos) : m_text(text), m_pos(pos) {}

    void SkipBlanks() { syntax::SkipBlanks(m_text, m_pos); }

    ScanValue Value(int depth) {
        SkipBlanks();
        ScanValue value;
        // At the end of text, or past kMaxNesting levels, a default ScanValue is returned and
        // nothing is consumed.
        if (m_pos >= m_text.size() || depth > kMaxNesting) {
            return value;
        }
        const char c = m_text[m_pos];
        if (c == '/') {
            value.Kind = ScanValue::Type::Name;
            value.Text = syntax::ReadName(m_text, m_pos);
        } else if (c == '(') {
            value.Kind = ScanValue::Type::String;
            value.Text = syntax::ReadLiteralString(m_text, m_pos).Bytes;
        } else if (m_text.compare(m_pos, 2, "<<") == 0) {
            m_pos += 2;
            value.Kind = ScanValue::Type::Dictionary;
            for (SkipBlanks(); m_pos < m_text.size() && m_text.compare(m_pos, 2, ">>") != 0;
                 SkipBlanks()) {
                ScanValue key = Value(depth + 1);
                // A key that is not a name ends the dictionary early with the entries read so far.
                // The position is left just after that key, and the closing ">>" stays unread.
                if (key.Kind != ScanValue::Type::Name) {
                    return value;
                }
                value.Entries.emplace_back(std::move(key.Text), Value(depth + 1));
            }
            // Skips the closing ">>"; on unterminated input the position is clamped to the end of
            // text.
            m_pos = std::min(m_pos + 2, m_text.size());
        } else if (c == '<') {
            value.Kind = ScanValue::Type::String;
            value.HexForm = true;
            value.Text = syntax::ReadHexString(m_text, m_pos).Bytes;
        } else if (c == '[') {
            ++m_pos;
            value.Kind = ScanValue::Type::Array;
            for (SkipBlanks(); m_pos < m_text.size() && m_text[m_pos] != ']'; SkipBlanks()) {
                value.Items.push_back(Value(depth + 1));
            }
            m_pos = std::min(m_pos + 1, m_text.size());
        } else {
            value = Word();
        }
        return value;
    }

private:
    // Reads a bare word up to white space or a delimiter and classifies it as a boolean, null, a
    // number (which may turn into an indirect reference) or a keyword.
    ScanValue Word() {
        std::size_t end = m_pos;
        while (end < m_text.size() && !EndsWord(m_text[end])) {
            ++end;
        }
        if (end == m_pos) { // a stray delimiter such as ")" or ">"
            ++end;
        }
        const std::string_view word = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        ScanValue value;
        if (word == "true" || word == "false") {
            value.Kind = ScanValue::Type::Boolean;
            value.Boolean = word == "true";
        } else if (word == "null") {
            value.Kind = ScanValue::Type::Null;
        } else if (const auto number = NumberOf(word)) {
            value.Kind = ScanValue::Type::Number;
            value.Number = *number;
            ReadReferenceTail(word, value);
        } else {
            value.Kind = ScanValue::Type::Keyword;
            value.Text = word;
        }
        return value;
    }

    // Turns the number just read into a Reference when "g R" follows it.
    void ReadReferenceTail(std::string_view number, ScanValue& value) {
        // Only an integer can start a reference, so "1.5 0 R" stays a Number. The look-ahead uses
        // its own index and moves m_pos only on a full match: "12 0 obj" leaves the position after
        // "12", and in an array "3 4" still yields 4 as the next item.
        const auto objectNumber = IntegerOf(number);
        if (!objectNumber.has_value()) {
            return;
        }
        std::size_t at = m_pos;
        while (at < m_text.size() && IsWhite(m_text[at])) {
            ++at;
        }
        const std::size_t digits = at;
        while (at < m_text.size() && IsDigit(m_text[at])) {
            ++at;
        }
        const auto generation = IntegerOf(m_text.substr(digits, at - digits));
        while (at < m_text.size() && IsWhite(m_text[at])) {
            ++at;
        }
        // The R must stand alone: "12 0 Rx" is no reference, while an R as the very last byte of
        // the text is.
        if (!generation.has_value() || at >= m_text.size() || m_text[at] != 'R' ||
            (at + 1 < m_text.size() && !EndsWord(m_text[at + 1]))) {
            return;
        }
        value.Kind = ScanValue::Type::Reference;
        value.ObjectNumber = *objectNumber;
        value.Generation = *generation;
        m_pos = at + 1;
    }

    std::string_view m_text;
    std::size_t& m_pos;
};

// The integer written just before `end` after white space, as in "12 0 obj"; moves `end` to
// the integer's first digit.
std::optional<int> IntegerBefore(std::string_view text, std::size_t& end) {
    // Needs white space right before `end`. For "12 0 obj" with `end` at "obj", the first call
    // reads 0 and leaves `end` at the 0; the second reads 12 and leaves it at the 1. When no
    // digits are found, `end` is unchanged.
    std::size_t at = end;
    if (at == 0 || !IsWhite(text[at - 1])) {
        return std::nullopt;
    }
    while (at > 0 && IsWhite(text[at - 1])) {
        --at;
    }
    const std::size_t last = at;
    while (at > 0 && IsDigit(text[at - 1])) {
        --at;
    }
    const auto value = IntegerOf(text.substr(at, last - at));
    if (value.has_value()) {
        end = at;
    }
    return value;
}

// The object whose header "n g obj" ends at `keyword` (the position of "obj"); nullopt when
// the bytes before it are no such header.
std::optional<ScanObject> HeaderAt(std::string_view bytes, std::size_t keyword,
                                   std::size_t& headerStart) {
    std::size_t at = keyword;
    const auto generation = IntegerBefore(bytes, at);
    const auto number = generation.has_value() ? IntegerBefore(bytes, at) : std::nullopt;
    // The number must itself start the text or follow white space, which rejects "x12 0 obj".
    // "endobj" fails earlier, since no white space precedes its "obj".
    if (!number.has_value() || (at > 0 && !IsWhite(bytes[at - 1]))) {
        return std::nullopt;
    }
    headerStart = at;
    ScanObject object;
    object.Number = *number;
    object.Generation = *generation;
    return object;
}

// Each section's dictionary fills in what the newer ones lack.
ScanValue ReadTrailer(std::string_view bytes) {
    ScanValue trailer;
    // Starts from the last startxref in the bytes. Without one, pos is the end of text, the read
    // yields no Number, and a trailer with no entries comes back.
    const std::size_t startxref = bytes.rfind("startxref");
    std::size_t pos = startxref == std::string_view::npos ? bytes.size() : startxref + 9;
    ScanValue offset = ReadValue(bytes, pos);
    // The walk stops at kMaxSections, at a non-numeric or out-of-range offset, at a missing
    // keyword, at a value that is not a dictionary, or at a section without /Prev.
    for (int section = 0; section < kMaxSections && offset.Kind == ScanValue::Type::Number &&
                          offset.Number >= 0 && offset.Number < static_cast<double>(bytes.size());
         ++section) {
        std::size_t at = static_cast<std::size_t>(offset.Number);
        syntax::SkipBlanks(bytes, at);
        // A classic table ends in "trailer <<...>>"; a cross-reference stream is an object.
        const std::string_view keyword = bytes.compare(at, 4, "xref") == 0 ? "trailer" : "obj";
        // Searches forward from the offset, so the first "trailer" or "obj" after it is used
        // wherever it lies.
        std::size_t valueAt = bytes.find(keyword, at);
        if (valueAt == std::string_view::npos) {
            break;
        }
        valueAt += keyword.size();
        ScanValue dictionary = ReadValue(bytes, valueAt);
        if (dictionary.Kind != ScanValue::Type::Dictionary) {
            break;
        }
        trailer.Kind = ScanValue::Type::Dictionary;
        for (auto& entry : dictionary.Entries) {
            // Keys already taken from a newer section are kept, so the last section's /Size wins
            // over older ones; the newest section's /Prev also stays in the result.
            if (trailer.Get(entry.first) == nullptr) {
                trailer.Entries.push_back(entry);
            }
        }
        const ScanValue* prev = dictionary.Get("Prev");
        if (prev == nullptr) {
            break;
        }
        offset = *prev;
    }
    return trailer;
}

} // namespace

// Linear search; with a duplicate key the first entry wins.
const ScanValue* ScanValue::Get(std::string_view key) const {
    for (const auto& [name, value] : Entries) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

bool ScanValue::IsName(std::string_view name) const {
    return Kind == Type::Name && Text == name;
}

ScanValue ReadValue(std::string_view text, std::size_t& pos) {
    return ValueReader(text, pos).Value(0);
}

// Follows a single level only and ignores the reference's generation. It gives nullptr for an
// object the scan did not find, and any non-reference value, including nullptr, comes back
// unchanged.
const ScanValue* ScannedPdf::Resolve(const ScanValue* value) const {
    if (value == nullptr || value->Kind != ScanValue::Type::Reference) {
        return value;
    }
    const auto found = Objects.find(value->ObjectNumber);
    return found == Objects.end() ? nullptr : &found->second.Value;
}

ScannedPdf ScanPdf(std::string_view bytes) {
    ScannedPdf pdf;
    std::map<int, std::size_t> headerStarts;
    std::map<int, std::size_t> dataStarts;
    // Every occurrence of "obj" is tried, so bytes inside strings or stream data that form a
    // header are parsed as objects too.
    for (std::size_t keyword = bytes.find("obj"); keyword != std::string_view::npos;
         keyword = bytes.find("obj", keyword + 3)) {
        std::size_t headerStart = 0;
        std::optional<ScanObject> object = HeaderAt(bytes, keyword, headerStart);
        if (!object.has_value()) {
            continue;
        }
        std::size_t pos = keyword + 3;
        object->Value = ReadValue(bytes, pos);
        syntax::SkipBlanks(bytes, pos);
        if (object->Value.Kind == ScanValue::Type::Dictionary &&
            bytes.compare(pos, 6, "stream") == 0) {
            pos += 6;
            // The end of line after "stream" may be CR LF, CR or LF and is not part of the data;
            // any other byte starts the data directly.
            if (bytes.compare(pos, 2, "\r\n") == 0) {
                pos += 2;
            } else if (pos < bytes.size() && (bytes[pos] == '\n' || bytes[pos] == '\r')) {
                pos += 1;
            }
            object->IsStream = true;
            dataStarts[object->Number] = pos;
        } else {
            const std::size_t endobj = bytes.find("endobj", pos);
            if (endobj != std::string_view::npos) {
                // Text spans from the header through "endobj"; with no endobj after the value,
                // Text is left unset.
                object->Text = std::string(bytes.substr(headerStart, endobj + 6 - headerStart));
            }
            // A later non-stream object with this number drops the earlier stream's data start, so
            // the second pass never cuts data for it.
            dataStarts.erase(object->Number);
        }
        headerStarts[object->Number] = headerStart;
        pdf.Objects[object->Number] = std::move(*object);
    }
    // Stream data once every object is known, so that an indirect /Length can be followed.
    for (const auto& [number, dataStart] : dataStarts) {
        ScanObject& object = pdf.Objects[number];
        // The length may be a reference to an object found anywhere in the bytes. A missing,
        // non-numeric or negative length, or one running past the end, leaves Data and Text unset.
        const ScanValue* length = pdf.Resolve(object.Value.Get("Length"));
        if (length == nullptr || length->Kind != ScanValue::Type::Number || length->Number < 0 ||
            dataStart + static_cast<std::size_t>(length->Number) > bytes.size()) {
            continue;
        }
        object.Data =
            std::string(bytes.substr(dataStart, static_cast<std::size_t>(length->Number)));
        // Text then runs from the header to the first "endobj" after the data.
        const std::size_t endobj = bytes.find("endobj", dataStart + object.Data.size());
        if (endobj != std::string_view::npos) {
            const std::size_t headerStart = headerStarts[number];
            object.Text = std::string(bytes.substr(headerStart, endobj + 6 - headerStart));
        }
    }
    pdf.Trailer = ReadTrailer(bytes);
    return pdf;
}

} // namespace testsupport
