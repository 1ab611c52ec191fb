/*
 * Classifies bytes and tokenizes PDF text for reading, adapts streams into a read-only in-memory
 * byte buffer or a write-only output, and undoes PNG and TIFF predictors. The reader takes the
 * whole input into m_bytes at construction, and every parse step moves the one cursor m_pos; when
 * parsing needs to look ahead, it saves a position and seeks back to it. Parsing "N G obj" sets
 * CurrentObjectNumber and CurrentGeneration. Later string reads use those fields for decryption,
 * so the object header must be parsed before its strings. Stream data is read by a separate
 * ReadStreamData call, made with the cursor before the "stream" keyword.
 */
#include "stream_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "crypt.h"
#include "pdfalt/errors.h"

namespace pdfalt {

namespace {

// Bit flags for kClasses. One byte can carry several flags at once, such as white space that is
// also a token delimiter.
enum : std::uint8_t {
    kWhite = 1,
    kTokenDelimiter = 2,
    kNameDelimiter = 4,
    kDigit = 8,
};

// NUL (0) is white space and a token delimiter but not a name delimiter, so a name can contain NUL
// bytes. '%', '{' and '}' are in no class, so they never end a token or a name.
constexpr std::array<std::uint8_t, 256> MakeClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (const unsigned char c : {0, 9, 10, 13, 32}) {
        classes[c] |= kWhite | kTokenDelimiter;
    }
    for (const unsigned char c : {9, 10, 13, 32}) {
        classes[c] |= kNameDelimiter;
    }
    for (const unsigned char c : {'(', ')', '/', '<', '>', '[', ']'}) {
        classes[c] |= kTokenDelimiter | kNameDelimiter;
    }
    for (unsigned char c = '0'; c <= '9'; ++c) {
        classes[c] |= kDigit;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

// The cast to unsigned char makes bytes 0x80 to 0xFF index entries 128 to 255 instead of going
// negative.
bool HasClass(char c, std::uint8_t mask) {
    return (kClasses[static_cast<unsigned char>(c)] & mask) != 0;
}

// Nine bytes long; the stream code compares PeekChars(9) and ReadChars(9) against it.
constexpr std::string_view kEndStream = "endstream";

// The literal-string escapes: \( \) \\, \b \f \n \r \t, one to three octal digits; any other
// backslash pair stays as written.
std::string UnescapeLiteral(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A lone backslash as the last byte has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        // The pre-increment consumes the escaped character, so the loop's own increment moves past
        // the whole pair.
        const char next = raw[++i];
        switch (next) {
        case '(':
        case ')':
        case '\\':
            out += next;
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
        default:
            if (next >= '0' && next <= '7') {
                int value = next - '0';
                // Reads at most three octal digits. "\101" gives 1*64+0*8+1 = 65, and "\0053"
                // reads "005" and leaves "3" as a literal byte.
                for (int digits = 1;
                     digits < 3 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7';
                     ++digits) {
                    value = value * 8 + (raw[++i] - '0');
                }
                // Masking keeps out-of-range codes in one byte: "\777" is 511, stored as 0xFF.
                out += static_cast<char>(value & 0xFF);
            } else {
                out += '\\';
                out += next;
            }
            break;
        }
    }
    return out;
}

std::int32_t ToObjectNumber(std::string_view token) {
    // ParseIntegerToken already rejects text that is not a number; this function adds the 32-bit
    // range check and uses the same error message.
    const std::int64_t value = ParseIntegerToken(token);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw EConvertError(FormatWithBytes("'%s' is not a valid integer value", token));
    }
    return static_cast<std::int32_t>(value);
}

std::uint16_t ToGeneration(std::string_view token) {
    // Generations accept 0 to 65535 only; "-1" or "70000" raises EConvertError.
    const std::int64_t value = ParseIntegerToken(token);
    if (value < 0 || value > 0xFFFF) {
        throw EConvertError(FormatWithBytes("'%s' is not a valid integer value", token));
    }
    return static_cast<std::uint16_t>(value);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Case folding covers ASCII letters only; all other bytes must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool IsAlphaNumeric(char c) {
    // ASCII only; FindStartXref uses it to require that "startxref" is a whole word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A token with a "." as a real; nullptr when it does not convert as a whole.
std::unique_ptr<TkvPDFObject> ToReal(std::string_view token) {
    std::string_view digits = token;
    // from_chars rejects a leading '+', so it is stripped first; "+1.5" converts as "1.5". The
    // token must convert completely, so "1.2.3" gives nullptr.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return nullptr;
    }
    return std::make_unique<TkvPDFRealObject>(value);
}

} // namespace

bool IsWhiteSpace(char c) {
    return HasClass(c, kWhite);
}
bool IsTokenDelimiter(char c) {
    return HasClass(c, kTokenDelimiter);
}
bool IsNameDelimiter(char c) {
    return HasClass(c, kNameDelimiter);
}
bool IsDigit(char c) {
    return HasClass(c, kDigit);
}

std::string FormatWithBytes(std::string_view format, std::string_view bytes) {
    // Only the first "%s" is replaced, and the bytes go in as they are. A format without "%s"
    // comes back unchanged.
    std::string text(format);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, bytes);
    }
    return text;
}

std::int64_t ParseIntegerToken(std::string_view token) {
    // Strips one leading '+'. "", "+" and "-" are rejected through signOnly. Trailing garbage
    // ("12a") and values beyond 64 bits fail through from_chars, and both raise EConvertError
    // quoting the original token.
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    const bool signOnly = digits.empty() || (digits.size() == 1 && digits.front() == '-');
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (signOnly || error != std::errc() || end != digits.data() + digits.size()) {
        throw EConvertError(FormatWithBytes("'%s' is not a valid integer value", token));
    }
    return value;
}

TkvReadOnlyFilter::TkvReadOnlyFilter(std::istream* stream) {
    // The whole stream is copied into m_bytes here, so later reads never touch the stream. The
    // kind is recorded from the buffer type: a stringbuf is Memory, a filebuf is File, and
    // anything else is Other, which FindStartXref refuses.
    if (stream == nullptr) {
        throw EInvalidStream("Invalid Stream! Cannot create with null stream");
    }
    std::streambuf* buffer = stream->rdbuf();
    if (dynamic_cast<std::stringbuf*>(buffer) != nullptr) {
        m_kind = TkvSourceKind::Memory;
    } else if (dynamic_cast<std::filebuf*>(buffer) != nullptr) {
        m_kind = TkvSourceKind::File;
    } else {
        m_kind = TkvSourceKind::Other;
    }
    m_bytes.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
}

TkvReadOnlyFilter::TkvReadOnlyFilter(std::string bytes, TkvSourceKind kind)
    : m_bytes(std::move(bytes)), m_kind(kind) {}

void TkvReadOnlyFilter::Seek(std::int64_t position) {
    // Clamps into [0, Size()]. Seek(-5) lands at 0, and Seek(Size()+10) lands at Size(), where
    // AtEnd holds.
    m_pos = static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, Size()));
}

std::string TkvReadOnlyFilter::ReadChars(std::int64_t n) {
    // Advances only by the bytes actually returned, which can be fewer than n near the end of the
    // input.
    std::string bytes(PeekChars(n));
    m_pos += bytes.size();
    return bytes;
}

std::string_view TkvReadOnlyFilter::PeekChars(std::int64_t n) const {
    // A zero or negative count gives an empty view. Otherwise substr returns at most the bytes
    // left after m_pos.
    if (n <= 0) {
        return {};
    }
    return std::string_view(m_bytes).substr(m_pos, static_cast<std::size_t>(n));
}

// Writing to this filter always throws EReadError.
void TkvReadOnlyFilter::Write(std::string_view) {
    throw EReadError("A write-only filter cannot read");
}

TkvWriteOnlyFilter::TkvWriteOnlyFilter(std::ostream* stream) : m_stream(stream) {
    // A null stream is refused at construction, so Write, Seek and Position can dereference
    // m_stream without a check.
    if (stream == nullptr) {
        throw EInvalidStream("Invalid Stream! Cannot create with null stream");
    }
}

void TkvWriteOnlyFilter::Write(std::string_view bytes) {
    m_stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TkvWriteOnlyFilter::Seek(std::int64_t position) {
    m_stream->seekp(position);
}

std::int64_t TkvWriteOnlyFilter::Position() {
    // tellp reports -1 when the stream has failed, and that value is returned as is.
    return static_cast<std::int64_t>(m_stream->tellp());
}

// Reading from this filter always throws EReadError.
std::string TkvWriteOnlyFilter::Read(std::int64_t) {
    throw EReadError("A write-only filter cannot read");
}

TkvPDFStreamReader::TkvPDFStreamReader(std::istream* stream, std::uint32_t owner)
    : TkvReadOnlyFilter(stream), Owner(owner) {}

TkvPDFStreamReader::TkvPDFStreamReader(std::string bytes, std::uint32_t owner, TkvSourceKind kind)
    : TkvReadOnlyFilter(std::move(bytes), kind), Owner(owner) {}

void TkvPDFStreamReader::SkipWhitespace() {
    while (m_pos < m_bytes.size()) {
        const char c = m_bytes[m_pos];
        // A comment runs to the end of its line. The CR or LF itself is left for the white-space
        // branch on the next pass.
        if (c == '%') {
            while (m_pos < m_bytes.size() && m_bytes[m_pos] != '\r' && m_bytes[m_pos] != '\n') {
                ++m_pos;
            }
        } else if (IsWhiteSpace(c)) {
            ++m_pos;
        } else {
            return;
        }
    }
}

std::string TkvPDFStreamReader::ReadToken() {
    // The first byte is always taken, even when it is a delimiter, so "[" or "R" on its own still
    // forms a one-byte token. Trailing white space is then skipped, so Position() afterwards is
    // the start of the next token. At end of input the token is empty.
    const std::size_t start = m_pos;
    if (m_pos < m_bytes.size()) {
        ++m_pos;
    }
    while (m_pos < m_bytes.size() && !IsTokenDelimiter(m_bytes[m_pos])) {
        ++m_pos;
    }
    std::string token = m_bytes.substr(start, m_pos - start);
    SkipWhitespace();
    return token;
}

std::string TkvPDFStreamReader::PeekToken() {
    // Consumes leading white space and comments but not the token itself. It stops at name
    // delimiters, so "stream" followed by a line end or by "<" still reads as "stream".
    SkipWhitespace();
    std::size_t end = m_pos;
    while (end < m_bytes.size() && !IsNameDelimiter(m_bytes[end])) {
        ++end;
    }
    return m_bytes.substr(m_pos, end - m_pos);
}

std::unique_ptr<TkvPDFNameObject> TkvPDFStreamReader::ReadName() {
    SkipWhitespace();
    if (AtEnd() || PeekChar() != '/') {
        throw ENameReadError(FormatWithBytes("Error reading PDF name string (%s)", PeekChars(1)));
    }
    // The stored name keeps its leading '/'. "#xx" sequences are not decoded.
    const std::size_t start = m_pos++;
    while (m_pos < m_bytes.size() && !IsNameDelimiter(m_bytes[m_pos])) {
        ++m_pos;
    }
    auto name = std::make_unique<TkvPDFNameObject>(m_bytes.substr(start, m_pos - start));
    // Exactly one white-space byte after the name is consumed; any further white space stays for
    // the next SkipWhitespace.
    if (m_pos < m_bytes.size()) {
        const char end = m_bytes[m_pos];
        if (end == '\t' || end == '\n' || end == '\r' || end == ' ') {
            ++m_pos;
        }
    }
    return name;
}

std::unique_ptr<TkvPDFStringObject> TkvPDFStreamReader::ReadString() {
    SkipWhitespace();
    const char open = PeekChar();
    if (AtEnd() || (open != '(' && open != '<')) {
        throw EStringReadError(FormatWithBytes("Error reading PDF string (%s)", PeekChars(1)));
    }
    ++m_pos;
    const char close = open == '(' ? ')' : '>';
    std::string raw;
    // Nesting is counted with the opening byte, so "(a(b)c)" is a single string. For hex strings
    // the count uses '<' and '>'.
    int depth = 1;
    while (true) {
        if (AtEnd()) {
            // An unterminated string: the input ends inside it.
            throw EStringReadError(
                FormatWithBytes("Error reading PDF string (%s)", std::string_view(&open, 1)));
        }
        const char c = m_bytes[m_pos++];
        // An escaped byte is kept with its backslash in raw, so "\)" never changes the depth;
        // UnescapeLiteral decodes it later. A backslash as the very last byte is treated as an
        // ordinary character.
        if (c == '\\' && m_pos < m_bytes.size()) {
            const char next = m_bytes[m_pos++];
            if (next == '\r') {
                // A backslash before an end of line joins the lines; CR LF counts as one end.
                if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n') {
                    ++m_pos;
                }
                continue;
            }
            if (next == '\n') {
                continue;
            }
            raw += c;
            raw += next;
            continue;
        }
        if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            break;
        }
        raw += c;
    }
    const bool isHex = open == '<';
    // When decrypting, the decoded and decrypted bytes are stored as a non-hex string between
    // parentheses, without re-escaping. Strings read before any object header has set non-negative
    // numbers raise EInvalidObjectNo.
    if (Decryptor != nullptr) {
        if (CurrentObjectNumber < 0 || CurrentGeneration < 0) {
            throw EInvalidObjectNo("Invalid object number");
        }
        std::string bytes = isHex ? HexToBytes(raw) : UnescapeLiteral(raw);
        Decrypt(bytes, CurrentObjectNumber, CurrentGeneration);
        return std::make_unique<TkvPDFStringObject>("(" + bytes + ")", false);
    }
    // Without decryption, a hex string keeps its digits and delimiters, and a literal is stored
    // already unescaped.
    if (isHex) {
        return std::make_unique<TkvPDFStringObject>("<" + raw + ">", true);
    }
    return std::make_unique<TkvPDFStringObject>("(" + UnescapeLiteral(raw) + ")", false);
}

std::unique_ptr<TkvPDFArrayObject> TkvPDFStreamReader::ReadArray() {
    return ReadArrayAt(0);
}

std::unique_ptr<TkvPDFDictObject> TkvPDFStreamReader::ReadDictionary() {
    return ReadDictionaryAt(0);
}

std::unique_ptr<TkvPDFObject> TkvPDFStreamReader::ParseObject() {
    return ParseObjectAt(0);
}

std::unique_ptr<TkvPDFArrayObject> TkvPDFStreamReader::ReadArrayAt(int depth) {
    SkipWhitespace();
    if (AtEnd() || PeekChar() != '[') {
        throw EArrayReadError(FormatWithBytes("Error reading PDF array (%s)", PeekChars(1)));
    }
    ++m_pos;
    auto array = std::make_unique<TkvPDFArrayObject>();
    // Items are parsed one level deeper. An unterminated array reaches ParseObjectAt at end of
    // input, which raises EConvertError on the empty token.
    while (true) {
        SkipWhitespace();
        if (!AtEnd() && PeekChar() == ']') {
            break;
        }
        auto item = ParseObjectAt(depth + 1);
        if (!item) {
            break; // a stray ")", ">" or "}" ends the array and is consumed like "]"
        }
        array->Add(std::move(item));
    }
    // Consumes the ']' or the stray closer that ended the loop.
    Skip(1);
    return array;
}

std::unique_ptr<TkvPDFDictObject> TkvPDFStreamReader::ReadDictionaryAt(int depth) {
    SkipWhitespace();
    // Both of the next two bytes must be '<'. Past the end the view is empty, so the error quotes
    // nothing.
    for (std::int64_t i = 0; i < 2; ++i) {
        const std::string_view byte = std::string_view(m_bytes).substr(
            std::min(m_pos + static_cast<std::size_t>(i), m_bytes.size()), 1);
        if (byte != "<") {
            throw EDictionaryReadError(FormatWithBytes("Error reading PDF dictionary (%s)", byte));
        }
    }
    m_pos += 2;
    auto dict = std::make_unique<TkvPDFDictObject>();
    while (true) {
        SkipWhitespace();
        if (PeekChars(2) == ">>") {
            m_pos += 2;
            break;
        }
        // Any key that is not a name raises ENameReadError. A closer other than ">>" returns
        // nullptr without being consumed, so a "]" in the key position fails here on the next
        // pass.
        auto key = ReadName();
        auto value = ParseObjectAt(depth + 1);
        if (!value) {
            // A key without a value ("<< /A >>"): keep the key with null, so that no
            // dictionary ever holds an empty slot.
            value = std::make_unique<TkvPDFNullObject>();
        }
        dict->Add(std::move(key), std::move(value));
    }
    return dict;
}

std::unique_ptr<TkvPDFObject> TkvPDFStreamReader::ParseObjectAt(int depth) {
    // Every container adds one level, and ReadArrayAt and ReadDictionaryAt pass depth+1, which
    // bounds recursion on hostile input.
    if (depth > kMaxNesting) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    SkipWhitespace();
    if (AtEnd()) {
        // This path throws: at end of input the first token is empty and ParseIntegerToken rejects
        // it.
        return ParseNumberOrReference(depth);
    }
    switch (PeekChar()) {
    case 't': {
        // Exactly four bytes are read, so "trueX" yields true and leaves "X" as the next input.
        const std::string word = ReadChars(4);
        if (word != "true") {
            throw EBooleanError(FormatWithBytes("Expected boolean (%s) object", word));
        }
        return std::make_unique<TkvPDFBooleanObject>(1);
    }
    case 'f': {
        const std::string word = ReadChars(5);
        if (word != "false") {
            throw EBooleanError(FormatWithBytes("Expected boolean (%s) object", word));
        }
        return std::make_unique<TkvPDFBooleanObject>(0);
    }
    case 'n':
        if (ReadChars(4) != "null") {
            throw ENullObjectError("Expected PDF null object");
        }
        return std::make_unique<TkvPDFNullObject>();
    case '[':
        return ReadArrayAt(depth);
    case '(':
        return ReadString();
    case '/':
        return ReadName();
    case '<':
        if (PeekChars(2) == "<<") {
            return ReadDictionaryAt(depth);
        }
        return ReadString();
    case ']':
    case ')':
    case '>':
    case '}':
        // Closers are not consumed; the enclosing array or dictionary decides what to do with
        // them.
        return nullptr;
    default:
        return ParseNumberOrReference(depth);
    }
}

std::unique_ptr<TkvPDFObject> TkvPDFStreamReader::ParseNumberOrReference(int depth) {
    // Up to three tokens are read to tell "N G R" and "N G obj" apart from a plain number. "5 0 R"
    // becomes a reference to 5 0 under Owner. For "612 792 ]" the third token "]" matches neither
    // form, so the position goes back to just after "612".
    const std::string first = ReadToken();
    const std::int64_t afterFirst = Position();
    const std::string second = ReadToken();
    const std::string third = ReadToken();
    if (third == "R") {
        return std::make_unique<TkvPDFIndirectReference>(Owner, ToObjectNumber(first),
                                                         ToGeneration(second));
    }
    // "obj" matches in any letter case, while "R" must match exactly.
    if (EqualsIgnoreCase(third, "obj")) {
        const std::int32_t number = ToObjectNumber(first);
        const std::uint16_t generation = ToGeneration(second);
        // These fields stay set after the object is returned and drive decryption of every string
        // read until the next header.
        CurrentObjectNumber = number;
        CurrentGeneration = generation;
        std::unique_ptr<TkvPDFObject> value = ParseObjectAt(depth + 1);
        if (!value) {
            value = std::make_unique<TkvPDFNullObject>(); // "N G obj" directly before ">" etc.
        }
        // A dictionary followed by "stream" becomes a stream object without data. Any other value
        // type before "stream" raises EStreamReadError.
        if (PeekToken() == "stream") {
            if (value->Kind != TkvObjectKind::Dict) {
                throw EStreamReadError("Error reading PDF stream");
            }
            value = std::make_unique<TkvPDFStreamObject>(
                std::unique_ptr<TkvPDFDictObject>(static_cast<TkvPDFDictObject*>(value.release())));
        }
        return std::make_unique<TkvPDFIndirectObject>(Owner, number, generation, std::move(value));
    }
    Seek(afterFirst);
    // A dotted token that is not a valid real, such as "1.2.3", becomes a string object holding
    // the token text with no delimiters.
    if (first.find('.') != std::string::npos) {
        if (auto real = ToReal(first)) {
            return real;
        }
        return std::make_unique<TkvPDFStringObject>(first, false);
    }
    const std::int64_t value = ParseIntegerToken(first);
    // Values inside the 32-bit range are Integer objects; 3000000000 becomes an Int64 object.
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return std::make_unique<TkvPDFIntegerObject>(static_cast<std::int32_t>(value));
    }
    return std::make_unique<TkvPDFInt64Object>(value);
}

void TkvPDFStreamReader::Decrypt(std::string& bytes, std::int32_t number,
                                 std::int32_t generation) const {
    // The generation is narrowed to 16 bits. ReadStreamData passes values of that type, which
    // ToGeneration produces in range.
    Decryptor->DecryptBytes(bytes, number, static_cast<std::uint16_t>(generation));
}

const std::vector<std::int64_t>& TkvPDFStreamReader::EndStreamOffsets() {
    if (!m_endStreamsScanned) {
        m_endStreamsScanned = true;
        // Searching from at+1 collects offsets in ascending order, which the upper_bound and
        // lower_bound calls in ReadStreamData depend on. The scan runs once per reader and is
        // cached.
        for (std::size_t at = m_bytes.find(kEndStream); at != std::string::npos;
             at = m_bytes.find(kEndStream, at + 1)) {
            m_endStreams.push_back(static_cast<std::int64_t>(at));
        }
    }
    return m_endStreams;
}

std::string TkvPDFStreamReader::ReadStreamData(std::int64_t length, std::int32_t objectNumber,
                                               std::uint16_t generation) {
    SkipWhitespace();
    if (ReadChars(6) != "stream") {
        throw EStreamReadError("Error reading PDF stream");
    }
    std::string data;
    // A zero length skips the data entirely and expects "endstream" right after white space.
    if (length != 0) {
        // Spaces or tabs, then an optional CR and an optional LF, are skipped, so both
        // "stream\r\n" and "stream\n" start the data on the next line.
        while (!AtEnd() && (PeekChar() == ' ' || PeekChar() == '\t')) {
            ++m_pos;
        }
        if (!AtEnd() && PeekChar() == '\r') {
            ++m_pos;
        }
        if (!AtEnd() && PeekChar() == '\n') {
            ++m_pos;
        }
        const std::int64_t start = Position();
        // A length past the input cannot be right; cap it so positions stay in range.
        std::int64_t size = std::min(length, Size() - start + 1);
        bool right = false;
        if (size >= 0) {
            Seek(start + size);
            SkipWhitespace();
            right = PeekChars(9) == kEndStream;
        }
        if (!right) {
            // Search the "endstream" offsets found once per input: backwards within the
            // declared range first, then forwards from just past it. A negative length
            // gives no backward range and a forward search from the data's start.
            const auto& offsets = EndStreamOffsets();
            // With start 100, size 50 and offsets {120, 400}, backFrom is 149 and the previous
            // offset 120 gives size 20. With offsets {400} alone, the forward search from 151
            // gives size 300. Data found by searching keeps any line end that precedes the
            // keyword.
            const std::int64_t backFrom = start + size - 1;
            auto after = std::upper_bound(offsets.begin(), offsets.end(), backFrom);
            if (size > 0 && after != offsets.begin() && *std::prev(after) >= start) {
                size = *std::prev(after) - start;
            } else {
                const std::int64_t forwardFrom = size < 0 ? start : start + size + 1;
                const auto next = std::lower_bound(offsets.begin(), offsets.end(), forwardFrom);
                if (next == offsets.end()) {
                    throw EEndStreamError("Expected PDF endstream");
                }
                size = *next - start;
            }
        }
        Seek(start);
        // A size of 0 or 1 with "endstream" directly at the start leaves the data empty.
        if (!(size < 2 && PeekChars(9) == kEndStream)) {
            data = ReadChars(size);
        }
        // The data is decrypted with the number and generation passed in. The check on
        // CurrentObjectNumber and CurrentGeneration only raises EInvalidObjectNo when they are
        // negative.
        if (Decryptor != nullptr && !data.empty()) {
            if (CurrentObjectNumber < 0 || CurrentGeneration < 0) {
                throw EInvalidObjectNo("Invalid object number");
            }
            Decrypt(data, objectNumber, generation);
        }
    }
    SkipWhitespace();
    // The keyword must follow the data after optional white space, otherwise EEndStreamError.
    if (ReadChars(9) != kEndStream) {
        throw EEndStreamError("Expected PDF endstream");
    }
    return data;
}

TkvPDFVersion TkvPDFStreamReader::ReadHeaderVersion() {
    Seek(0);
    // ReadToken does not skip leading white space, so the header must start at byte 0. '%' is no
    // delimiter, so "%PDF-1.7\n" yields the token "%PDF-1.7".
    const std::string token = ReadToken();
    const std::string_view head = std::string_view(token).substr(0, 7);
    if (head == "%PDF-2.") {
        return TkvPDFVersion::pvPDF20;
    }
    if (head != "%PDF-1.") {
        throw EInvalidHeader(FormatWithBytes("Invalid PDF Header (%s)", head));
    }
    // Only the first character after "%PDF-1." is checked. "%PDF-1.4" returns the digit value 4
    // cast to TkvPDFVersion, and "%PDF-1.9" raises EUnsupportedVersion.
    const char minor = token.size() > 7 ? token[7] : '\0';
    if (minor < '0' || minor > '7') {
        throw EUnsupportedVersion(FormatWithBytes("Unsupported PDF Version (%s)", token));
    }
    return static_cast<TkvPDFVersion>(minor - '0');
}

std::int64_t TkvPDFStreamReader::FindStartXref() {
    if (m_kind == TkvSourceKind::Other) {
        throw EUnexpectedStreamType("Unexpected Stream Type");
    }
    constexpr std::string_view kKeyword = "startxref";
    const std::string_view bytes = m_bytes;
    std::size_t found = std::string_view::npos;
    // The loop scans backwards and first tries position Size()-9, so the last whole-word
    // "startxref" in any letter case wins. Inputs shorter than nine bytes never enter the loop and
    // raise EInvalidPDFFile.
    for (std::size_t at = bytes.size() >= kKeyword.size() ? bytes.size() - kKeyword.size() + 1 : 0;
         at-- > 0;) {
        if (!EqualsIgnoreCase(bytes.substr(at, kKeyword.size()), kKeyword)) {
            continue;
        }
        const std::size_t end = at + kKeyword.size();
        const bool wordStart = at == 0 || !IsAlphaNumeric(bytes[at - 1]);
        const bool wordEnd = end >= bytes.size() || !IsAlphaNumeric(bytes[end]);
        if (wordStart && wordEnd) {
            found = end;
            break;
        }
    }
    if (found == std::string_view::npos) {
        throw EInvalidPDFFile("Invalid PDF File");
    }
    // Any non-digit bytes after the keyword are skipped, and then one run of digits is read.
    // "startxref\n1234\n%%EOF" gives 1234. A missing or overflowing number raises EOffsetError.
    while (found < bytes.size() && !IsDigit(bytes[found])) {
        ++found;
    }
    std::size_t end = found;
    while (end < bytes.size() && IsDigit(bytes[end])) {
        ++end;
    }
    std::int64_t offset = 0;
    const auto [stop, error] = std::from_chars(bytes.data() + found, bytes.data() + end, offset);
    if (end == found || error != std::errc() || stop != bytes.data() + end) {
        throw EOffsetError("Error reading document. Unable to read offset");
    }
    return offset;
}

std::unique_ptr<TkvPDFDictObject> TkvPDFStreamReader::ReadTrailer() {
    // The scan stops at the first 't' byte after the cursor, whatever it belongs to. If that byte
    // does not start "trailer", ETrailerError is raised.
    while (!AtEnd() && PeekChar() != 't') {
        ++m_pos;
    }
    if (ReadChars(7) != "trailer") {
        throw ETrailerError("Error reading PDF trailer");
    }
    auto object = ParseObject();
    if (!object || object->Kind != TkvObjectKind::Dict) {
        throw ETrailerError("Error reading PDF trailer");
    }
    return std::unique_ptr<TkvPDFDictObject>(static_cast<TkvPDFDictObject*>(object.release()));
}

std::string DecodePngPredictor(std::string_view data, std::int64_t columns) {
    // Columns counts bytes per row here, so the "left" neighbour is the previous byte. Each row is
    // one type byte followed by up to columns data bytes.
    if (columns < 1) {
        throw EImproperPNGAlgorithm("Improper PNG algorithm tag in stream");
    }
    // The previous row is never longer than the data, whatever /Columns claims.
    const std::size_t width = static_cast<std::size_t>(
        std::min<std::int64_t>(columns, static_cast<std::int64_t>(data.size())));
    std::vector<std::uint8_t> previous(width, 0);
    std::vector<std::uint8_t> current(width, 0);
    std::string out;
    out.reserve(data.size());
    const std::size_t rowSize = static_cast<std::size_t>(
        std::min<std::int64_t>(columns + 1, static_cast<std::int64_t>(data.size()) + 1));
    // With columns 2 and data {2,5,7,2,1,1}, both rows use "up". The first row predicts from zeros
    // and gives 5,7; the second gives 6,8. A short last row decodes only the bytes it has.
    for (std::size_t row = 0; row < data.size(); row += rowSize) {
        const auto type = static_cast<std::uint8_t>(data[row]);
        if (type > 4) {
            throw EImproperPNGAlgorithm("Improper PNG algorithm tag in stream");
        }
        const std::size_t count = std::min(width, data.size() - row - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const int raw = static_cast<std::uint8_t>(data[row + 1 + i]);
            const int left = i > 0 ? current[i - 1] : 0;
            const int up = previous[i];
            const int upLeft = i > 0 ? previous[i - 1] : 0;
            int predictor = 0;
            switch (type) {
            case 0:
                break;
            case 1:
                predictor = left;
                break;
            case 2:
                predictor = up;
                break;
            case 3:
                // All inputs are non-negative, so integer division takes the floor of the average.
                predictor = (left + up) / 2;
                break;
            case 4: {
                const int estimate = left + up - upLeft;
                const int toLeft = std::abs(estimate - left);
                const int toUp = std::abs(estimate - up);
                const int toUpLeft = std::abs(estimate - upLeft);
                // On ties the Paeth choice prefers left, then up, then upper-left.
                if (toLeft <= toUp && toLeft <= toUpLeft) {
                    predictor = left;
                } else if (toUp <= toUpLeft) {
                    predictor = up;
                } else {
                    predictor = upLeft;
                }
                break;
            }
            default:
                break;
            }
            // The sum wraps modulo 256, so 250 plus a predictor of 10 gives 4.
            current[i] = static_cast<std::uint8_t>(raw + predictor);
        }
        out.append(reinterpret_cast<const char*>(current.data()), count);
        // Only the decoded part is copied into previous. After a short row, bytes beyond count
        // keep the older row's values.
        std::copy(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(count),
                  previous.begin());
    }
    return out;
}

std::string DecodeTiffPredictor(std::string_view data, std::int64_t columns, std::int64_t colors) {
    // Columns may exceed the data length by at most one, and colors is capped at 32; violations
    // raise EImproperPNGAlgorithm.
    if (columns < 1 || colors < 1 || columns > static_cast<std::int64_t>(data.size()) + 1 ||
        colors > 32) {
        throw EImproperPNGAlgorithm("Improper PNG algorithm tag in stream");
    }
    std::string out(data);
    const auto rowSize = static_cast<std::size_t>(columns * colors);
    const auto step = static_cast<std::size_t>(colors);
    // Each row has columns*colors bytes. Every byte after the first `colors` adds the byte one
    // pixel to its left, modulo 256. With colors 1, columns 3 and {10,1,1}, the result is
    // {10,11,12}.
    for (std::size_t row = 0; row < out.size(); row += rowSize) {
        const std::size_t end = std::min(out.size(), row + rowSize);
        for (std::size_t i = row + step; i < end; ++i) {
            out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) +
                                       static_cast<std::uint8_t>(out[i - step]));
        }
    }
    return out;
}

} // namespace pdfalt
