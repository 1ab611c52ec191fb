#pragma once

// Test-side reading of just enough PDF syntax to take the encryption dictionary, the /ID and
// single objects out of small files (qpdf output, corpus files), independent of the library's
// reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypt.h"

namespace pdfalt::testing {

// Walks PDF tokens in a buffer; strings come back as Text with delimiters, literal content
// unescaped the way the reader does it.
class TinyLexer {
public:
    TinyLexer(std::string_view text, std::size_t position) : m_text(text), m_pos(position) {}

    std::size_t Position() const { return m_pos; }
    bool AtEnd() {
        SkipBlanks();
        return m_pos >= m_text.size();
    }
    char Peek() {
        SkipBlanks();
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }
    bool StartsWith(std::string_view prefix) {
        SkipBlanks();
        return m_text.substr(m_pos, prefix.size()) == prefix;
    }
    void Skip(std::size_t count) { m_pos += count; }

    void SkipBlanks() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '%') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') {
                    ++m_pos;
                }
            } else if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0') {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    // A name, number or keyword.
    std::string Word() {
        SkipBlanks();
        const std::size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '/') {
            ++m_pos;
        }
        while (m_pos < m_text.size() && !IsDelimiter(m_text[m_pos])) {
            ++m_pos;
        }
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::string HexString() {
        SkipBlanks();
        const std::size_t end = m_text.find('>', m_pos);
        const std::string text(m_text.substr(m_pos, end + 1 - m_pos));
        m_pos = end + 1;
        return text;
    }

    std::string LiteralString() {
        SkipBlanks();
        std::string content;
        int depth = 1;
        ++m_pos; // "("
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '\\' && m_pos < m_text.size()) {
                AppendEscape(content);
                continue;
            }
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            }
            content.push_back(c);
        }
        return "(" + content + ")";
    }

    // Skips one value of any kind.
    void SkipValue() {
        const char c = Peek();
        if (StartsWith("<<")) {
            Skip(2);
            while (!AtEnd() && !StartsWith(">>")) {
                Word();
                SkipValue();
            }
            Skip(2);
        } else if (c == '[') {
            Skip(1);
            while (!AtEnd() && Peek() != ']') {
                SkipValue();
            }
            Skip(1);
        } else if (c == '(') {
            LiteralString();
        } else if (c == '<') {
            HexString();
        } else {
            const std::size_t before = m_pos;
            Word();
            // "n g R" is one value.
            const std::size_t afterFirst = m_pos;
            const std::string second = Word();
            const std::string third = Word();
            if (second.empty() || third != "R" ||
                second.find_first_not_of("0123456789") != std::string::npos) {
                m_pos = afterFirst;
            }
            if (m_pos == before) {
                ++m_pos;
            }
        }
    }

private:
    static bool IsDelimiter(char c) {
        return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0' ||
               c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '/' ||
               c == '%';
    }

    void AppendEscape(std::string& content) {
        const char e = m_text[m_pos++];
        switch (e) {
        case 'n':
            content.push_back('\n');
            return;
        case 'r':
            content.push_back('\r');
            return;
        case 't':
            content.push_back('\t');
            return;
        case 'b':
            content.push_back('\b');
            return;
        case 'f':
            content.push_back('\f');
            return;
        case '\r':
            if (m_pos < m_text.size() && m_text[m_pos] == '\n') {
                ++m_pos;
            }
            return;
        case '\n':
            return;
        default:
            break;
        }
        if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int k = 0;
                 k < 2 && m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '7';
                 ++k) {
                value = value * 8 + (m_text[m_pos++] - '0');
            }
            content.push_back(static_cast<char>(value));
            return;
        }
        content.push_back(e);
    }

    std::string_view m_text;
    std::size_t m_pos;
};

// Offset just after "n g obj" of the last definition of the object, or npos.
inline std::size_t FindObject(std::string_view pdf, int number, int generation) {
    const std::string header = std::to_string(number) + " " + std::to_string(generation) + " obj";
    std::size_t at = pdf.rfind(header);
    while (at != std::string_view::npos) {
        if (at == 0 || pdf[at - 1] == '\n' || pdf[at - 1] == '\r' || pdf[at - 1] == ' ') {
            return at + header.size();
        }
        at = at == 0 ? std::string_view::npos : pdf.rfind(header, at - 1);
    }
    return std::string_view::npos;
}

// A reference "n g R" read at the lexer's position.
inline bool ReadReference(TinyLexer& lexer, int& number, int& generation) {
    const std::string first = lexer.Word();
    const std::string second = lexer.Word();
    const std::string third = lexer.Word();
    if (third != "R" || first.empty() || second.empty()) {
        return false;
    }
    number = std::stoi(first);
    generation = std::stoi(second);
    return true;
}

// The encryption values of a file whose trailer names an indirect /Encrypt dictionary.
inline std::optional<TkvEncryptionValues> ReadEncryptionValues(std::string_view pdf) {
    const std::size_t encrypt = pdf.rfind("/Encrypt");
    if (encrypt == std::string_view::npos) {
        return std::nullopt;
    }
    TinyLexer refLexer(pdf, encrypt + 8);
    int number = 0;
    int generation = 0;
    if (!ReadReference(refLexer, number, generation)) {
        return std::nullopt;
    }
    const std::size_t body = FindObject(pdf, number, generation);
    if (body == std::string_view::npos) {
        return std::nullopt;
    }
    TkvEncryptionValues values;
    TinyLexer lexer(pdf, body);
    if (!lexer.StartsWith("<<")) {
        return std::nullopt;
    }
    lexer.Skip(2);
    while (!lexer.AtEnd() && !lexer.StartsWith(">>")) {
        const std::string key = lexer.Word();
        const char c = lexer.Peek();
        if (key == "/Filter" && c == '/') {
            values.Filter = lexer.Word();
        } else if ((key == "/O" || key == "/U") && (c == '(' || c == '<')) {
            (key == "/O" ? values.O : values.U) =
                c == '(' ? lexer.LiteralString() : lexer.HexString();
        } else if ((key == "/V" || key == "/R" || key == "/Length" || key == "/P") &&
                   (c == '-' || (c >= '0' && c <= '9'))) {
            const std::int64_t value = std::stoll(lexer.Word());
            (key == "/V"        ? values.V
             : key == "/R"      ? values.R
             : key == "/Length" ? values.Length
                                : values.P) = value;
        } else {
            lexer.SkipValue();
        }
    }
    const std::size_t id = pdf.rfind("/ID");
    if (id != std::string_view::npos) {
        TinyLexer idLexer(pdf, id + 3);
        if (idLexer.Peek() == '[') {
            idLexer.Skip(1);
            const std::string text =
                idLexer.Peek() == '(' ? idLexer.LiteralString() : idLexer.HexString();
            values.FileID = text.substr(1, text.size() - 2);
        }
    }
    return values;
}

// An object of the file as its number, generation and body text position.
struct RawObject {
    int Number = 0;
    int Generation = 0;
    std::size_t Body = 0;
};

// Start of the decimal digits that end just before `end` (== end when there are none).
inline std::size_t DigitsBefore(std::string_view text, std::size_t end) {
    while (end > 0 && text[end - 1] >= '0' && text[end - 1] <= '9') {
        --end;
    }
    return end;
}

// Every "n g obj" header of the file, in file order.
inline std::vector<RawObject> ListObjects(std::string_view pdf) {
    std::vector<RawObject> objects;
    for (std::size_t at = pdf.find(" obj"); at != std::string_view::npos;
         at = pdf.find(" obj", at + 1)) {
        const std::size_t generationStart = DigitsBefore(pdf, at);
        if (generationStart == at || generationStart == 0 || pdf[generationStart - 1] != ' ') {
            continue;
        }
        const std::size_t numberStart = DigitsBefore(pdf, generationStart - 1);
        if (numberStart == generationStart - 1) {
            continue;
        }
        if (numberStart > 0 && pdf[numberStart - 1] != '\n' && pdf[numberStart - 1] != '\r' &&
            pdf[numberStart - 1] != ' ') {
            continue;
        }
        objects.push_back(RawObject{std::stoi(std::string(pdf.substr(numberStart, 10))),
                                    std::stoi(std::string(pdf.substr(generationStart, 6))),
                                    at + 4});
    }
    return objects;
}

// A stream object with a direct /Length, its /Filter name (empty when none or not a name) and
// its raw data.
struct RawStream {
    RawObject Object;
    std::string Filter;
    std::string Data;
};

inline std::vector<RawStream> ListStreams(std::string_view pdf) {
    std::vector<RawStream> streams;
    for (const RawObject& object : ListObjects(pdf)) {
        TinyLexer lexer(pdf, object.Body);
        if (!lexer.StartsWith("<<")) {
            continue;
        }
        lexer.Skip(2);
        std::string filter;
        std::optional<std::size_t> length;
        while (!lexer.AtEnd() && !lexer.StartsWith(">>")) {
            const std::string key = lexer.Word();
            const std::size_t before = lexer.Position();
            if (key == "/Filter" && lexer.Peek() == '/') {
                filter = lexer.Word();
                continue;
            }
            if (key == "/Length") {
                // A direct length, or a reference to an object that holds it.
                std::size_t at = before;
                int number = 0;
                int generation = 0;
                TinyLexer probe(pdf, before);
                if (ReadReference(probe, number, generation)) {
                    at = FindObject(pdf, number, generation);
                }
                if (at != std::string_view::npos) {
                    TinyLexer digits(pdf, at);
                    const std::string word = digits.Word();
                    if (!word.empty() &&
                        word.find_first_not_of("0123456789") == std::string::npos) {
                        length = static_cast<std::size_t>(std::stoull(word));
                    }
                }
            }
            lexer.SkipValue();
        }
        lexer.Skip(2);
        if (!length.has_value() || !lexer.StartsWith("stream")) {
            continue;
        }
        std::size_t data = lexer.Position() + 6;
        if (pdf.substr(data, 2) == "\r\n") {
            data += 2;
        } else if (data < pdf.size() && (pdf[data] == '\n' || pdf[data] == '\r')) {
            data += 1;
        }
        if (data + *length <= pdf.size()) {
            streams.push_back(RawStream{object, filter, std::string(pdf.substr(data, *length))});
        }
    }
    return streams;
}

// Objects whose whole body is one string: their number, generation and Text with delimiters.
struct RawString {
    RawObject Object;
    std::string Text;
};

inline std::vector<RawString> ListStringObjects(std::string_view pdf) {
    std::vector<RawString> strings;
    for (const RawObject& object : ListObjects(pdf)) {
        TinyLexer lexer(pdf, object.Body);
        if (lexer.Peek() == '(') {
            strings.push_back(RawString{object, lexer.LiteralString()});
        } else if (lexer.Peek() == '<' && !lexer.StartsWith("<<")) {
            strings.push_back(RawString{object, lexer.HexString()});
        }
    }
    return strings;
}

} // namespace pdfalt::testing
