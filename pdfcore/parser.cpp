/*
 * Turns PDF syntax into objects allocated in a TPDFStructure. TParser walks a string_view with one
 * byte position: Skip passes white space and comments, and ParseValue picks a reader from the
 * first byte, while dictionaries and arrays call ParseValue again for their items. Those two share
 * a depth counter and a flag that stops every open container once the nesting bound is hit.
 * ParseObjectCounted runs one parse and turns any failure into a new null. ParseIndirectObject
 * checks the "n g obj" header, parses the body and, when FindStreamData can delimit stream bytes
 * after a dictionary, turns that dictionary into a TPDFStream.
 */
#include "parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace pdfcore {

namespace {

constexpr std::string_view kEndStream = "endstream";

// Used only for header numbers, so a "-" or "+" never starts or continues one.
bool IsNumberByte(char c) {
    return IsDigit(c) || c == '.';
}

// Like IsWhite but without CR and LF, so callers can tell blanks apart from the line end that must
// follow "stream".
bool IsBlankNoLineEnd(char c) {
    return c == '\0' || c == '\t' || c == '\f' || c == ' ';
}

// Callers pass only bytes that IsHexDigit accepts; any byte that is not a digit or lower case
// falls to the upper-case formula.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c - 'A' + 10;
}

// Whole-text conversion; nullopt-like `false` when the text is not entirely an integer.
template <class T> bool ToInteger(std::string_view text, T& value) {
    if (text.empty()) {
        return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both an out-of-range value and leftover bytes fail, so "12a" and a 20-digit run give false.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A 64-bit conversion that keeps the magnitude of longer digit runs (as a double) instead of
// dropping them; "" and "-" give 0.
double IntegerTextValue(std::string_view text) {
    std::int64_t value = 0;
    if (ToInteger(text, value)) {
        return static_cast<double>(value);
    }
    // Reached when the run overflows 64 bits, e.g. "99999999999999999999", which then reads as
    // about 1e20.
    double approximate = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), approximate);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
        return approximate;
    }
    return 0;
}

// Holds no objects of its own: every value is created in m_store and the parser only moves m_pos,
// a byte offset into m_text. A parser is built for each ParseObjectCounted call, so its depth and
// flag start fresh each time.
class TParser {
public:
    TParser(TPDFStructure& store, std::string_view text) : m_store(store), m_text(text) {}

    // Counts the leading white space and comments that Skip passed, so the count is from the start
    // of m_text.
    std::size_t Position() const { return m_pos; }

    // A comment runs up to but not including its CR or LF, which the next pass then skips as white
    // space.
    void Skip() {
        while (m_pos < m_text.size()) {
            if (IsWhite(m_text[m_pos])) {
                ++m_pos;
            } else if (m_text[m_pos] == '%') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') {
                    ++m_pos;
                }
            } else {
                break;
            }
        }
    }

    // One value at the current position, or nullptr (position unchanged) when none.
    TPDFObject* ParseValue() {
        if (m_pos >= m_text.size()) {
            return nullptr;
        }
        const char c = m_text[m_pos];
        const std::size_t left = m_text.size() - m_pos;
        // "<<" needs four bytes left ("<<>>"); with fewer it falls to the hex-string reader below,
        // so "<<>" gives an empty hex string.
        if (c == '<' && left >= 4 && m_text[m_pos + 1] == '<') {
            return ParseDictionary();
        }
        // A "[" that is the text's last byte matches nothing and gives nullptr.
        if (c == '[' && left >= 2) {
            return ParseArray();
        }
        if (AtKeyword("true")) {
            return m_store.NewBoolean(true);
        }
        if (AtKeyword("false")) {
            return m_store.NewBoolean(false);
        }
        if (AtKeyword("null")) {
            return m_store.NewNull();
        }
        // A leading "+" is not accepted, so "+5" gives nullptr.
        if (c == '-' || c == '.' || IsDigit(c)) {
            return ParseNumber();
        }
        if (c == '(') {
            return ParseLiteralString();
        }
        if (c == '<') {
            return ParseHexString();
        }
        if (c == '/') {
            return ParseName();
        }
        // Bytes such as ">", "]", ")" or a bare keyword leave the position where it was; this is
        // how containers find their end.
        return nullptr;
    }

private:
    // A keyword matches at the end of the text or before white space or a delimiter; the
    // position moves past it when it matches.
    bool AtKeyword(std::string_view keyword) {
        if (m_text.substr(m_pos, keyword.size()) != keyword) {
            return false;
        }
        const std::size_t end = m_pos + keyword.size();
        // "trueX" does not match, while "true]" and "true" at the end of text do.
        if (end < m_text.size() && !IsWhite(m_text[end]) && !IsDelimiter(m_text[end])) {
            return false;
        }
        m_pos = end;
        return true;
    }

    TPDFObject* ParseDictionary() {
        // At the bound the position is not moved; the nullptr and the flag make each enclosing
        // container stop.
        if (m_depth >= kMaxNesting) {
            m_nestingBoundHit = true;
            return nullptr;
        }
        ++m_depth;
        m_pos += 2;
        TPDFDictionary* dictionary = m_store.NewDictionary();
        // A key and a value are read before either is checked, so the loop ends at the first pair
        // whose key is not a name or whose value is missing, with the position possibly already
        // past them.
        for (;;) {
            Skip();
            TPDFObject* key = ParseValue();
            Skip();
            TPDFObject* value = ParseValue();
            auto* name = As<TPDFName>(key);
            if (name == nullptr || value == nullptr) {
                break;
            }
            dictionary->SetEntry(name, value);
            if (m_nestingBoundHit) {
                break;
            }
        }
        // A missing ">>" still yields the entries read so far.
        if (m_text.substr(m_pos, 2) == ">>") {
            m_pos += 2;
        }
        --m_depth;
        return dictionary;
    }

    TPDFObject* ParseArray() {
        if (m_depth >= kMaxNesting) {
            m_nestingBoundHit = true;
            return nullptr;
        }
        ++m_depth;
        ++m_pos;
        TPDFArray* array = m_store.NewArray();
        bool first = true;
        for (;;) {
            Skip();
            TPDFObject* item = ParseValue();
            // When the flag is set, a non-null item is the truncated inner container and is kept
            // before stopping, so every level keeps what it had parsed.
            if (item == nullptr || m_nestingBoundHit) {
                if (item != nullptr) {
                    array->Add(item);
                }
                break;
            }
            array->Add(item);
            // Only the first item counts here. For "[1 0 R 2 0 R 3 0 R]" the text ahead up to "]"
            // is " 2 0 R 3 0 R", which holds 2 "R" bytes; with no "]" the rest of the text is
            // counted.
            if (first && item->Kind == TPDFKind::IndRef && m_pos < m_text.size() &&
                m_text[m_pos] != ']') {
                // Reference arrays (/Kids, /Annots) are sized once from the "R" bytes ahead.
                const std::size_t close = m_text.find(']', m_pos);
                const std::string_view ahead =
                    m_text.substr(m_pos, close == std::string_view::npos ? close : close - m_pos);
                array->Reserve(
                    static_cast<std::size_t>(std::count(ahead.begin(), ahead.end(), 'R')));
            }
            first = false;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
        }
        --m_depth;
        return array;
    }

    // Reads a number token at the position: the first byte, then digits and at most one ".".
    std::string_view NumberToken() {
        // ParseValue has checked that a byte is there; it is taken as is, so "--5" gives the token
        // "-", and "-12.5.3" gives "-12.5".
        const std::size_t start = m_pos;
        bool seenDot = m_text[m_pos] == '.';
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (IsDigit(c)) {
                ++m_pos;
            } else if (c == '.' && !seenDot) {
                seenDot = true;
                ++m_pos;
            } else {
                break;
            }
        }
        return m_text.substr(start, m_pos - start);
    }

    static double TokenValue(std::string_view raw) {
        std::string token(raw);
        // The padding makes "." read "0.0", ".5" read "0.5" and "3." read "3.0". "-.5" is left
        // alone and gives -0.5 through DecimalTextValue.
        if (token.front() == '.') {
            token.insert(0, 1, '0');
        }
        if (token.back() == '.') {
            token += '0';
        }
        // At most eight bytes, such as "-9999999", fit 32 bits; "12345678901" goes to
        // DecimalTextValue and keeps its magnitude, 1.2345678901e10.
        if (token.find('.') == std::string::npos && token.size() < 9) {
            std::int32_t value = 0;
            return ToInteger(std::string_view(token), value) ? value : 0;
        }
        return DecimalTextValue(token);
    }

    TPDFObject* ParseNumber() {
        const std::string_view firstToken = NumberToken();
        const double first = TokenValue(firstToken);
        // A real number never starts a reference.
        if (firstToken.find('.') != std::string_view::npos) {
            return m_store.NewNumeric(first);
        }
        // Kept so that when no "R" follows, the text after the first number is left for the next
        // read: "1 2 3" yields 1 and leaves " 2 3".
        const std::size_t afterFirst = m_pos;
        Skip();
        double second = 0;
        if (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
            second = TokenValue(NumberToken());
            Skip();
        }
        // The second number is optional, so "12 0 R" gives reference (12, 0) and "5 R" gives (5,
        // 0); both parts are rounded and clamped.
        if (m_pos < m_text.size() && m_text[m_pos] == 'R') {
            ++m_pos;
            return m_store.NewIndRef(RoundToInt32(first), RoundToInt32(second));
        }
        m_pos = afterFirst;
        return m_store.NewNumeric(first);
    }

    TPDFObject* ParseLiteralString() {
        // The opening "(" raises depth to 1 and the matching ")" ends the scan. An escaped "(",
        // ")" or backslash is passed over in pairs, so it neither opens nor closes; for "(a(b)c)"
        // the raw text is "a(b)c".
        std::size_t i = m_pos;
        int depth = 0;
        for (; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (c == '\\' && i + 1 < m_text.size() &&
                (m_text[i + 1] == '(' || m_text[i + 1] == ')' || m_text[i + 1] == '\\')) {
                ++i;
                continue;
            }
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
                if (depth == 0) {
                    break;
                }
            }
        }
        if (i >= m_text.size()) {
            return nullptr; // unbalanced: no value
        }
        const std::string_view raw = m_text.substr(m_pos + 1, i - m_pos - 1);
        m_pos = i + 1;
        return m_store.NewString(UnescapeLiteral(raw), TPDFStringMode::Literal);
    }

    static std::string UnescapeLiteral(std::string_view raw) {
        std::string out;
        out.reserve(raw.size());
        std::size_t j = 0;
        while (j < raw.size()) {
            const char c = raw[j];
            // A bare CR or a CRLF inside the string becomes one LF.
            if (c == '\r') {
                out += '\n';
                ++j;
                if (j < raw.size() && raw[j] == '\n') {
                    ++j;
                }
                continue;
            }
            // A backslash that is the last byte is kept as a plain byte.
            if (c != '\\' || j + 1 >= raw.size()) {
                out += c;
                ++j;
                continue;
            }
            const char d = raw[j + 1];
            // Up to three digit bytes are read in base 8 and masked to a byte: "\101" gives "A",
            // "\0053" gives byte 5 then "3", and "\777" gives 0xFF.
            if (IsDigit(d)) {
                int value = 0;
                std::size_t k = j + 1;
                while (k < raw.size() && k < j + 4 && IsDigit(raw[k])) {
                    value = value * 8 + (raw[k] - '0');
                    ++k;
                }
                out += static_cast<char>(value & 0xFF);
                j = k;
                continue;
            }
            // This consumes the backslash and the escape byte; a backslash before LF or CRLF
            // continues the line and adds nothing.
            j += 2;
            switch (d) {
            case '\n':
                break;
            case '\r':
                if (j < raw.size() && raw[j] == '\n') {
                    ++j;
                }
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '(':
            case ')':
            case '\\':
                out += d;
                break;
            // An unknown escape such as "\q" keeps both bytes.
            default:
                out += '\\';
                out += d;
                break;
            }
        }
        return out;
    }

    TPDFObject* ParseHexString() {
        // With no ">" the rest of the text is the string body and the position moves to the end.
        const std::size_t close = m_text.find('>', m_pos + 1);
        const std::size_t end = close == std::string_view::npos ? m_text.size() : close;
        const std::string_view inner = TrimBlanks(m_text.substr(m_pos + 1, end - m_pos - 1));
        m_pos = close == std::string_view::npos ? m_text.size() : close + 1;
        std::string digits;
        digits.reserve(inner.size() + 1);
        // White space and any other non-hex byte are dropped.
        for (const char c : inner) {
            if (IsHexDigit(c)) {
                digits += c;
            }
        }
        // An odd count is padded, so "<ABC>" gives the bytes 0xAB and 0xC0.
        if (digits.size() % 2 != 0) {
            digits += '0';
        }
        std::string value;
        value.reserve(digits.size() / 2);
        for (std::size_t k = 0; k < digits.size(); k += 2) {
            value += static_cast<char>(HexValue(digits[k]) * 16 + HexValue(digits[k + 1]));
        }
        return m_store.NewString(value, TPDFStringMode::Hex);
    }

    TPDFObject* ParseName() {
        // The name starts after "/" and ends at white space or a delimiter; a "/" followed by
        // either gives an empty name.
        std::size_t end = m_pos + 1;
        while (end < m_text.size() && !IsWhite(m_text[end]) && !IsDelimiter(m_text[end])) {
            ++end;
        }
        const std::string_view raw = m_text.substr(m_pos + 1, end - m_pos - 1);
        m_pos = end;
        std::string value;
        value.reserve(raw.size());
        for (std::size_t k = 0; k < raw.size(); ++k) {
            // Only "#" followed by two hex digits is decoded ("/A#20B" gives "A B"); any other "#"
            // stays as it is.
            if (raw[k] == '#' && k + 2 < raw.size() && IsHexDigit(raw[k + 1]) &&
                IsHexDigit(raw[k + 2])) {
                value += static_cast<char>(HexValue(raw[k + 1]) * 16 + HexValue(raw[k + 2]));
                k += 2;
            } else {
                value += raw[k];
            }
        }
        return m_store.NewName(value);
    }

    TPDFStructure& m_store;
    std::string_view m_text;
    std::size_t m_pos = 0;
    // The number of containers open on the current path, checked against kMaxNesting.
    int m_depth = 0;
    // Once a container lies deeper than kMaxNesting, every enclosing container ends where it
    // stands, as a truncated container does.
    bool m_nestingBoundHit = false;
};

// Takes the header number at the front of `text`: non-number bytes are dropped (while more
// than one byte is left), then the run of digits and points, never the text's last byte.
std::string_view TakeHeaderNumber(std::string_view& text) {
    while (text.size() > 1 && !IsNumberByte(text.front())) {
        text.remove_prefix(1);
    }
    // With at most one byte left the token is empty, which HeaderNumberValue reads as 0.
    if (text.size() <= 1) {
        return {};
    }
    std::size_t i = 0;
    // For "12 0 obj" the first call returns "12" and leaves " 0 obj", and the second returns "0"
    // and leaves " obj".
    while (i + 1 < text.size() && IsNumberByte(text[i])) {
        ++i;
    }
    const std::string_view number = text.substr(0, i);
    text.remove_prefix(i);
    return number;
}

std::int32_t HeaderNumberValue(std::string_view token) {
    std::int32_t value = 0;
    // A token with "." or one that overflows 32 bits gives 0.
    return ToInteger(token, value) ? value : 0;
}

// Takes the keyword after the header numbers and the white space after it.
std::string_view TakeKeyword(std::string_view& text) {
    while (!text.empty() && IsWhite(text.front())) {
        text.remove_prefix(1);
    }
    // Only three bytes are removed, so the "(", "<<", "[" or "/" stays for the body parser.
    for (const std::string_view glued : {"obj(", "obj<<", "obj[", "obj/"}) {
        if (text.substr(0, glued.size()) == glued) {
            text.remove_prefix(3);
            return "obj";
        }
    }
    std::size_t end = 0;
    while (end < text.size() && !IsWhite(text[end])) {
        ++end;
    }
    // A keyword with no white space after it runs to the end of the text and gives an empty
    // result, so it fails the "obj" check.
    if (end == text.size()) {
        return {};
    }
    const std::string_view keyword = text.substr(0, end);
    text.remove_prefix(end);
    while (!text.empty() && IsWhite(text.front())) {
        text.remove_prefix(1);
    }
    return keyword;
}

bool StartsWithAt(std::string_view text, std::size_t at, std::string_view word) {
    // The bound check matters because substr throws std::out_of_range when the start is past the
    // end.
    return at <= text.size() && text.substr(at, word.size()) == word;
}

} // namespace

TPDFObject* ParseObjectCounted(TPDFStructure& store, std::string_view text, std::size_t& consumed) {
    consumed = 0;
    if (!text.empty()) {
        // Parser errors do not throw; the catch covers library exceptions such as std::bad_alloc.
        try {
            TParser parser(store, text);
            parser.Skip();
            if (TPDFObject* value = parser.ParseValue()) {
                consumed = parser.Position();
                return value;
            }
        } catch (const std::exception&) {
            // Out of memory on a hostile size: no value, as for any unparsable text.
        }
    }
    return store.NewNull();
}

std::string_view TrimBlanks(std::string_view text) {
    // The unsigned cast keeps bytes of 128 and above from being trimmed.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

bool IsDecimalText(std::string_view text) {
    text = TrimBlanks(text);
    // The text "", "-", "." or "-." also passes; each reads as 0.
    bool dot = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-') {
            if (i != 0) {
                return false;
            }
        } else if (c == '.') {
            if (dot) {
                return false;
            }
            dot = true;
        } else if (!IsDigit(c)) {
            return false;
        }
    }
    return true;
}

double DecimalTextValue(std::string_view text) {
    if (!IsDecimalText(text)) {
        return 0;
    }
    text = TrimBlanks(text);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        return IntegerTextValue(text);
    }
    // The integer part's magnitude is taken and the sign comes back at the end from any "-", so
    // "-0.5" gives -0.5 although "-0" reads as 0.
    double value = std::fabs(IntegerTextValue(text.substr(0, point)));
    // Nine digits fit 64 bits; "1.1234567891" counts "123456789" and gives 1.123456789. An empty
    // fraction, as in "5.", fails ToInteger and adds nothing.
    const std::string_view fraction = text.substr(point + 1, 9);
    std::int64_t digits = 0;
    if (ToInteger(fraction, digits)) {
        value += static_cast<double>(digits) / std::pow(10.0, static_cast<double>(fraction.size()));
    }
    return text.find('-') != std::string_view::npos ? -value : value;
}

std::int32_t RoundToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // nearbyint follows the current rounding mode, which is to nearest with ties to even by
    // default.
    const double rounded = std::nearbyint(value);
    // Infinities and out-of-range values clamp, e.g. 3e9 gives 2147483647.
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

bool FindStreamData(std::string_view body, const TPDFStructure& owner, std::size_t& start,
                    std::size_t& length) {
    start = 0;
    length = 0;
    if (body.find("stream") == std::string_view::npos) {
        return false;
    }
    // The dictionary is parsed into a scratch store, so nothing is added to `owner` or to the
    // caller's store.
    TPDFStructure scratch;
    std::size_t consumed = 0;
    const auto* dictionary = As<TPDFDictionary>(scratch.ParseObjectCounted(body, consumed));
    const std::size_t size = body.size();
    if (dictionary == nullptr || size - consumed < 13) {
        return false;
    }
    // The keyword is searched for from the end of the dictionary, not just right after it.
    const std::size_t keyword = body.find("stream", consumed);
    if (keyword == std::string_view::npos) {
        return false;
    }
    // Blanks after "stream" are skipped, then exactly one line end (CR, CRLF or LF) must follow;
    // the data starts after it.
    std::size_t p = keyword + 6;
    while (p < size && IsBlankNoLineEnd(body[p])) {
        ++p;
    }
    if (p < size && body[p] == '\r') {
        ++p;
        if (p < size && body[p] == '\n') {
            ++p;
        }
    } else if (p < size && body[p] == '\n') {
        ++p;
    } else {
        return false;
    }

    const TPDFObject* declared = dictionary->GetValue("Length");
    if (const auto* reference = As<TPDFIndRef>(declared)) {
        declared = owner.Resolve(reference->RefNumber, reference->RefGeneration);
    }
    const auto* number = As<TPDFNumeric>(declared);
    if (number == nullptr) {
        return false;
    }
    double rounded = std::nearbyint(number->Value);
    if (!(rounded > 0)) {
        rounded = 0; // a negative or NaN /Length counts as none; "endstream" decides
    }
    // Any /Length beyond the body is as good as "to the end of the body".
    const std::size_t n =
        rounded >= static_cast<double>(size) ? size + 1 : static_cast<std::size_t>(rounded);
    std::size_t e = p + n;

    if (e > size) {
        // A /Length that overshoots the object is common in files edited by hand; we accept
        // it when "endstream" lies in the object's last 20 bytes.
        const std::size_t lowest = size >= 20 ? size - 20 : 0;
        // The scan checks positions from `size` down to lowest + 1; with no match e ends at
        // lowest.
        e = size;
        while (e > lowest && !StartsWithAt(body, e, kEndStream)) {
            --e;
        }
    }
    // Single-byte moves: past one blank, back one byte from an "n", which lands on the "e" when
    // /Length points one byte into "endstream", then past one CR and one LF.
    if (e < size && IsBlankNoLineEnd(body[e])) {
        ++e;
    }
    if (e < size && body[e] == 'n' && e > 0) {
        --e;
    }
    if (e < size && body[e] == '\r') {
        ++e;
    }
    if (e < size && body[e] == '\n') {
        ++e;
    }

    std::size_t endKeyword = body.find(kEndStream, std::min(e, size));
    if (endKeyword == std::string_view::npos) {
        // "endstream" may begin a few bytes before where /Length points.
        for (std::size_t back = 1; back <= 11 && back <= e; ++back) {
            if (StartsWithAt(body, e - back, kEndStream)) {
                endKeyword = e - back;
                break;
            }
        }
        if (endKeyword == std::string_view::npos) {
            return false;
        }
        e = endKeyword;
    }

    // A short /Length grows by the gap up to "endstream": with p = 10, n = 5, e = 15 and
    // "endstream" at 20, taken is 10.
    std::size_t taken = endKeyword > e ? n + (endKeyword - e) : n;
    if (p + taken > endKeyword) {
        // The declared length runs into "endstream": the data ends at the line end before it.
        taken = endKeyword >= p ? endKeyword - p : 0;
        if (taken > 0 && body[p + taken - 1] == '\n') {
            --taken;
        }
        if (taken > 0 && body[p + taken - 1] == '\r') {
            --taken;
        }
    }
    start = p;
    // The length is clamped so that it never reaches past the body.
    length = std::min(taken, size - p);
    return true;
}

void ParseIndirectObject(TPDFStructure& store, TPDFIndObj& record, std::string_view text,
                         const std::shared_ptr<const std::string>& backing) {
    // Set before any check, so a record whose header does not match is still marked loaded.
    record.Loaded = true;
    if (record.Compressed) {
        record.Decrypted = true;
    }
    std::string_view rest = text;
    const std::int32_t number = HeaderNumberValue(TakeHeaderNumber(rest));
    const std::int32_t generation = HeaderNumberValue(TakeHeaderNumber(rest));
    TPDFObject* object = nullptr;
    // Number, generation and the "obj" keyword must all match; otherwise the record gets a null
    // object that still carries the numbers read from the header.
    if (number == record.ObjectNumber && generation == record.Generation &&
        TakeKeyword(rest) == "obj") {
        object = store.ParseObject(rest);
        std::size_t start = 0;
        std::size_t length = 0;
        // FindStreamData gets the text after "obj" and its white space, as it expects.
        if (auto* dictionary = As<TPDFDictionary>(object);
            dictionary != nullptr && FindStreamData(rest, store, start, length)) {
            TPDFStream* stream = store.NewStream({}, false);
            TPDFDictionary* streamDictionary = stream->Dictionary();
            // Taken before the copy, so the /Length value the new stream's dictionary held can be
            // removed from the store together with the parsed dictionary.
            TPDFObject* placeholder = streamDictionary->GetValue("Length");
            streamDictionary->CopyFrom(*dictionary);
            store.RemoveObject(dictionary);
            store.RemoveObject(placeholder);
            TPDFObject* declared = streamDictionary->GetValue("Length");
            // A /Length that is not a number, such as a reference, is replaced by a numeric 0, and
            // the old value is removed.
            if (As<TPDFNumeric>(declared) == nullptr) {
                streamDictionary->SetValue("Length", store.NewNumeric(0));
                store.RemoveObject(declared);
            }
            // /Length now holds the length actually taken.
            const std::string_view data = rest.substr(start, length);
            // std::less_equal gives a total order on pointers, so the check is well defined even
            // when `text` does not point into `backing`. Data is shared only when it lies wholly
            // inside `backing` and is copied otherwise.
            const std::less_equal<const char*> notAfter;
            if (backing && notAfter(backing->data(), data.data()) &&
                notAfter(data.data() + data.size(), backing->data() + backing->size())) {
                stream->ShareData(backing, data);
            } else {
                stream->SetData(std::string(data));
            }
            object = stream;
        }
    }
    if (object == nullptr) {
        object = store.NewNull();
    }
    // These are the header's numbers, which equal the record's only when the header matched.
    object->IsIndirect = true;
    object->ObjectNumber = number;
    object->Generation = generation;
    record.Object = object;
}

} // namespace pdfcore
