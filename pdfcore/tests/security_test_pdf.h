#pragma once

// Test-side reading of encrypted PDF files, independent of the library's own parser: a small
// tokeniser for the values of a trailer, an encryption dictionary and stream dictionaries,
// and a scan that finds top-level objects and stream data. It understands just enough of
// the format for well-formed files written by other tools.

#include "security.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdfcore::testpdf {

struct ScanValue {
    enum class Type { Null, Boolean, Number, Name, String, Array, Dictionary, Ref };
    Type type = Type::Null;
    double number = 0;
    bool boolean = false;
    std::string text; // name (without slash) or string bytes
    std::vector<ScanValue> items;
    std::vector<std::pair<std::string, ScanValue>> entries;
    int refNumber = 0;

    const ScanValue* Get(std::string_view key) const {
        for (const auto& [name, value] : entries) {
            if (name == key) {
                return &value;
            }
        }
        return nullptr;
    }
    bool IsName(std::string_view name) const { return type == Type::Name && text == name; }
};

inline bool IsWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
inline bool IsDelimiter(char c) {
    return IsWhite(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' ||
           c == ')' || c == '%' || c == '{' || c == '}';
}

inline void SkipWhite(std::string_view text, std::size_t& pos) {
    while (pos < text.size()) {
        if (IsWhite(text[pos])) {
            ++pos;
        } else if (text[pos] == '%') {
            while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') {
                ++pos;
            }
        } else {
            return;
        }
    }
}

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

inline std::string ReadLiteral(std::string_view text, std::size_t& pos) {
    std::string out;
    int depth = 1;
    ++pos; // "("
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return out;
        } else if (c == '\\' && pos < text.size()) {
            const char e = text[pos++];
            switch (e) {
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
            case 'b':
                out += '\b';
                continue;
            case 'f':
                out += '\f';
                continue;
            case '\r':
                if (pos < text.size() && text[pos] == '\n') {
                    ++pos;
                }
                continue;
            case '\n':
                continue;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int i = 0;
                         i < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++i) {
                        value = value * 8 + (text[pos++] - '0');
                    }
                    out += static_cast<char>(value & 0xFF);
                } else {
                    out += e;
                }
                continue;
            }
        }
        out += c;
    }
    return out;
}

inline ScanValue ParseValue(std::string_view text, std::size_t& pos, int depth = 0) {
    ScanValue v;
    SkipWhite(text, pos);
    if (pos >= text.size() || depth > 50) {
        return v;
    }
    const char c = text[pos];
    if (c == '/') {
        v.type = ScanValue::Type::Name;
        ++pos;
        while (pos < text.size() && !IsDelimiter(text[pos])) {
            if (text[pos] == '#' && pos + 2 < text.size()) {
                v.text += static_cast<char>(HexDigit(text[pos + 1]) * 16 + HexDigit(text[pos + 2]));
                pos += 3;
            } else {
                v.text += text[pos++];
            }
        }
    } else if (c == '(') {
        v.type = ScanValue::Type::String;
        v.text = ReadLiteral(text, pos);
    } else if (c == '<' && pos + 1 < text.size() && text[pos + 1] == '<') {
        v.type = ScanValue::Type::Dictionary;
        pos += 2;
        for (;;) {
            SkipWhite(text, pos);
            if (pos >= text.size()) {
                break;
            }
            if (text.compare(pos, 2, ">>") == 0) {
                pos += 2;
                break;
            }
            ScanValue key = ParseValue(text, pos, depth + 1);
            if (key.type != ScanValue::Type::Name) {
                break;
            }
            v.entries.emplace_back(key.text, ParseValue(text, pos, depth + 1));
        }
    } else if (c == '<') {
        v.type = ScanValue::Type::String;
        ++pos;
        int high = -1;
        while (pos < text.size() && text[pos] != '>') {
            const int digit = HexDigit(text[pos++]);
            if (digit < 0) {
                continue;
            }
            if (high < 0) {
                high = digit;
            } else {
                v.text += static_cast<char>(high * 16 + digit);
                high = -1;
            }
        }
        if (high >= 0) {
            v.text += static_cast<char>(high * 16);
        }
        ++pos;
    } else if (c == '[') {
        v.type = ScanValue::Type::Array;
        ++pos;
        for (;;) {
            SkipWhite(text, pos);
            if (pos >= text.size()) {
                break;
            }
            if (text[pos] == ']') {
                ++pos;
                break;
            }
            v.items.push_back(ParseValue(text, pos, depth + 1));
        }
    } else {
        std::size_t end = pos;
        while (end < text.size() && !IsDelimiter(text[end])) {
            ++end;
        }
        const std::string word(text.substr(pos, end - pos));
        pos = end == pos ? pos + 1 : end;
        if (word == "true" || word == "false") {
            v.type = ScanValue::Type::Boolean;
            v.boolean = word == "true";
        } else if (!word.empty() && word != "null") {
            v.type = ScanValue::Type::Number;
            v.number = std::strtod(word.c_str(), nullptr);
            // "n g R" is a reference.
            std::size_t look = pos;
            SkipWhite(text, look);
            std::size_t genEnd = look;
            while (genEnd < text.size() && text[genEnd] >= '0' && text[genEnd] <= '9') {
                ++genEnd;
            }
            if (genEnd > look) {
                std::size_t r = genEnd;
                SkipWhite(text, r);
                if (r < text.size() && text[r] == 'R' &&
                    (r + 1 == text.size() || IsDelimiter(text[r + 1]))) {
                    v.type = ScanValue::Type::Ref;
                    v.refNumber = static_cast<int>(v.number);
                    pos = r + 1;
                }
            }
        }
    }
    return v;
}

// One top-level object: its value and, for streams, the raw data between "stream" and
// "endstream" as /Length gives it.
struct ScanObject {
    int number = 0;
    int generation = 0;
    ScanValue value;
    bool isStream = false;
    std::string data;
    std::size_t dataStart = 0;
    std::size_t headerStart = 0;
    std::string text; // "n g obj" up to and including "endobj"
};

struct ScannedPdf {
    std::map<int, ScanObject> objects; // the last definition of each number
    ScanValue trailer;                 // the newest trailer (or cross-reference stream) dictionary
    bool hasTrailer = false;
};

inline ScannedPdf ScanPdf(std::string_view bytes) {
    ScannedPdf pdf;
    std::vector<std::pair<std::size_t, std::size_t>> lengthRefs; // (object, Length ref) fixes
    for (std::size_t at = bytes.find("obj"); at != std::string_view::npos;
         at = bytes.find("obj", at + 3)) {
        // Digits, white space, digits, white space before "obj".
        std::size_t p = at;
        auto digitsBack = [&](std::size_t& q) {
            const std::size_t end = q;
            while (q > 0 && bytes[q - 1] >= '0' && bytes[q - 1] <= '9') {
                --q;
            }
            return end > q ? std::stoi(std::string(bytes.substr(q, end - q))) : -1;
        };
        if (p == 0 || !IsWhite(bytes[p - 1])) {
            continue;
        }
        while (p > 0 && IsWhite(bytes[p - 1])) {
            --p;
        }
        const int generation = digitsBack(p);
        if (generation < 0 || p == 0 || !IsWhite(bytes[p - 1])) {
            continue;
        }
        while (p > 0 && IsWhite(bytes[p - 1])) {
            --p;
        }
        const int number = digitsBack(p);
        if (number < 0 || (p > 0 && !IsWhite(bytes[p - 1]))) {
            continue;
        }
        ScanObject object;
        object.headerStart = p;
        object.number = number;
        object.generation = generation;
        std::size_t pos = at + 3;
        object.value = ParseValue(bytes, pos);
        SkipWhite(bytes, pos);
        if (object.value.type == ScanValue::Type::Dictionary &&
            bytes.compare(pos, 6, "stream") == 0) {
            pos += 6;
            if (pos < bytes.size() && bytes[pos] == '\r') {
                ++pos;
            }
            if (pos < bytes.size() && bytes[pos] == '\n') {
                ++pos;
            }
            object.isStream = true;
            object.dataStart = pos;
        }
        const std::size_t endobj = bytes.find("endobj", pos);
        if (!object.isStream && endobj != std::string_view::npos) {
            object.text =
                std::string(bytes.substr(object.headerStart, endobj + 6 - object.headerStart));
        }
        pdf.objects[number] = std::move(object);
    }
    // Stream data once every object is known, so that an indirect /Length can be followed.
    for (auto& [number, object] : pdf.objects) {
        if (!object.isStream) {
            continue;
        }
        const ScanValue* length = object.value.Get("Length");
        double count = -1;
        if (length != nullptr && length->type == ScanValue::Type::Number) {
            count = length->number;
        } else if (length != nullptr && length->type == ScanValue::Type::Ref &&
                   pdf.objects.count(length->refNumber) != 0) {
            count = pdf.objects[length->refNumber].value.number;
        }
        if (count >= 0 && object.dataStart + static_cast<std::size_t>(count) <= bytes.size()) {
            object.data =
                std::string(bytes.substr(object.dataStart, static_cast<std::size_t>(count)));
            const std::size_t endobj = bytes.find("endobj", object.dataStart + object.data.size());
            if (endobj != std::string_view::npos) {
                object.text =
                    std::string(bytes.substr(object.headerStart, endobj + 6 - object.headerStart));
            }
        }
    }
    // The newest trailer: the section that startxref names, with entries it lacks taken
    // from its /Prev sections (a linearized file keeps /Encrypt in its first-page trailer).
    const std::size_t startxref = bytes.rfind("startxref");
    std::size_t pos = startxref == std::string_view::npos ? bytes.size() : startxref + 9;
    ScanValue offset = ParseValue(bytes, pos);
    for (int section = 0; section < 32 && offset.type == ScanValue::Type::Number &&
                          offset.number >= 0 && offset.number < static_cast<double>(bytes.size());
         ++section) {
        std::size_t at = static_cast<std::size_t>(offset.number);
        SkipWhite(bytes, at);
        ScanValue dict;
        if (bytes.compare(at, 4, "xref") == 0) {
            const std::size_t keyword = bytes.find("trailer", at);
            if (keyword == std::string_view::npos) {
                break;
            }
            std::size_t valueAt = keyword + 7;
            dict = ParseValue(bytes, valueAt);
        } else {
            const std::size_t obj = bytes.find("obj", at);
            if (obj == std::string_view::npos) {
                break;
            }
            std::size_t valueAt = obj + 3;
            dict = ParseValue(bytes, valueAt);
        }
        if (dict.type != ScanValue::Type::Dictionary) {
            break;
        }
        for (const auto& entry : dict.entries) {
            if (pdf.trailer.Get(entry.first) == nullptr) {
                pdf.trailer.entries.push_back(entry);
            }
        }
        pdf.trailer.type = ScanValue::Type::Dictionary;
        pdf.hasTrailer = true;
        const ScanValue* prev = dict.Get("Prev");
        if (prev == nullptr) {
            break;
        }
        offset = *prev;
    }
    return pdf;
}

// The encryption values of a scanned file, read the way the format defines each entry.
inline TPDFEncryptValues EncryptValuesOf(const ScannedPdf& pdf, int* objectNumber = nullptr) {
    TPDFEncryptValues values;
    const ScanValue* encrypt = pdf.trailer.Get("Encrypt");
    if (encrypt != nullptr && encrypt->type == ScanValue::Type::Ref) {
        if (objectNumber != nullptr) {
            *objectNumber = encrypt->refNumber;
        }
        auto found = pdf.objects.find(encrypt->refNumber);
        encrypt = found == pdf.objects.end() ? nullptr : &found->second.value;
    }
    if (encrypt == nullptr) {
        return values;
    }
    auto number = [&](const ScanValue& dict, const char* key) {
        const ScanValue* v = dict.Get(key);
        return v != nullptr && v->type == ScanValue::Type::Number
                   ? static_cast<std::int32_t>(static_cast<std::int64_t>(v->number))
                   : 0;
    };
    auto text = [&](const ScanValue& dict, const char* key) {
        const ScanValue* v = dict.Get(key);
        return v != nullptr ? v->text : std::string();
    };
    values.Filter = text(*encrypt, "Filter");
    values.V = number(*encrypt, "V");
    values.R = number(*encrypt, "R");
    values.Length = number(*encrypt, "Length");
    values.P = number(*encrypt, "P");
    values.O = text(*encrypt, "O");
    values.U = text(*encrypt, "U");
    values.OE = text(*encrypt, "OE");
    values.UE = text(*encrypt, "UE");
    values.Perms = text(*encrypt, "Perms");
    if (const ScanValue* meta = encrypt->Get("EncryptMetadata");
        meta != nullptr && meta->type == ScanValue::Type::Boolean) {
        values.EncryptMetadata = meta->boolean;
    }
    values.StmF = text(*encrypt, "StmF");
    values.StrF = text(*encrypt, "StrF");
    if (const ScanValue* cf = encrypt->Get("CF")) {
        if (const ScanValue* stdCF = cf->Get("StdCF");
            stdCF != nullptr && stdCF->type == ScanValue::Type::Dictionary) {
            values.HasStdCF = true;
            values.StdCFMethod = text(*stdCF, "CFM");
            if (const ScanValue* length = stdCF->Get("Length");
                length != nullptr && length->type == ScanValue::Type::Number) {
                values.StdCFLength = static_cast<std::int32_t>(length->number);
            }
        }
    }
    if (const ScanValue* id = pdf.trailer.Get("ID");
        id != nullptr && id->type == ScanValue::Type::Array) {
        values.FirstID = id->items.empty() ? std::string() : id->items[0].text;
    }
    return values;
}

} // namespace pdfcore::testpdf
