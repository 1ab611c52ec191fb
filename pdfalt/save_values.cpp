#include "save_values.h"

#include <charconv>
#include <cmath>

#include "crypt.h"
#include "pdfalt/errors.h"

namespace pdfalt {

std::string ReferenceText(std::int32_t number) {
    return std::to_string(number) + " 0 R";
}

std::string RealText(double value) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    // 309 integer digits, a sign, a point and ten decimals fit.
    char buffer[340];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 10);
    return std::string(buffer, result.ptr);
}

std::string HexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::string StringBytes(const TkvPDFStringObject& string) {
    return string.IsHex ? HexToBytes(string.Content()) : string.Content();
}

bool IsPageDictionary(const TkvPDFDictObject& dict) {
    const auto* type = As<TkvPDFNameObject>(dict.Find("/Type"));
    return type != nullptr && type->Name == "/Page";
}

TkvValueWriter::TkvValueWriter(const TkvPDFObjectStore& mainStore,
                               const TkvPDFObjectStore* saveStore,
                               const TkvPDFEncryption* encryptor)
    : m_main(mainStore), m_save(saveStore), m_encryptor(encryptor) {}

std::string TkvValueWriter::Text(const TkvPDFObject* value, std::int32_t objectNumber) const {
    std::string out;
    AppendAt(out, value, objectNumber, 0);
    return out;
}

void TkvValueWriter::Append(std::string& out, const TkvPDFObject* value,
                            std::int32_t objectNumber) const {
    AppendAt(out, value, objectNumber, 0);
}

std::int32_t TkvValueWriter::NewNumberOf(const TkvPDFIndirectReference& reference) const {
    if (const TkvPDFIndirectObject* target = m_main.Find(&reference);
        target != nullptr && target->NewNumber != 0) {
        return target->NewNumber;
    }
    if (m_save != nullptr) {
        if (const TkvPDFIndirectObject* target = m_save->Find(&reference);
            target != nullptr && target->NewNumber != 0) {
            return target->NewNumber;
        }
    }
    return 0;
}

void TkvValueWriter::AppendAt(std::string& out, const TkvPDFObject* value,
                              std::int32_t objectNumber, int depth) const {
    if (depth > kMaxNesting) {
        throw ENestingTooDeep("Objects nest too deeply");
    }
    if (value == nullptr) {
        out += "null";
        return;
    }
    switch (value->Kind) {
    case TkvObjectKind::Boolean: {
        const auto boolean = static_cast<const TkvPDFBooleanObject*>(value)->Value;
        out += boolean == 1 ? "true" : boolean == 0 ? "false" : "";
        return;
    }
    case TkvObjectKind::Integer:
        out += std::to_string(static_cast<const TkvPDFIntegerObject*>(value)->Value);
        return;
    case TkvObjectKind::Int64:
        out += std::to_string(static_cast<const TkvPDFInt64Object*>(value)->Value);
        return;
    case TkvObjectKind::Real:
        out += RealText(static_cast<const TkvPDFRealObject*>(value)->Value);
        return;
    case TkvObjectKind::String:
        AppendString(out, *static_cast<const TkvPDFStringObject*>(value), objectNumber);
        return;
    case TkvObjectKind::Name:
        out += static_cast<const TkvPDFNameObject*>(value)->Name;
        return;
    case TkvObjectKind::Array:
        out += "[ ";
        for (const auto& item : static_cast<const TkvPDFArrayObject*>(value)->Items) {
            AppendAt(out, item.get(), objectNumber, depth + 1);
            out += ' ';
        }
        out += ']';
        return;
    case TkvObjectKind::Dict:
        AppendDictionary(out, *static_cast<const TkvPDFDictObject*>(value), objectNumber, depth);
        return;
    case TkvObjectKind::Stream:
        // A stream is only ever the value of an indirect object, where the document writer
        // handles its data; nested anywhere else only its dictionary can be written.
        AppendDictionary(out, *static_cast<const TkvPDFStreamObject*>(value)->Dict, objectNumber,
                         depth);
        return;
    case TkvObjectKind::Null:
        out += "null";
        return;
    case TkvObjectKind::IndirectReference: {
        const std::int32_t number =
            NewNumberOf(*static_cast<const TkvPDFIndirectReference*>(value));
        out += number != 0 ? ReferenceText(number) : "null";
        return;
    }
    case TkvObjectKind::IndirectObject:
        AppendAt(out, static_cast<const TkvPDFIndirectObject*>(value)->Value.get(), objectNumber,
                 depth + 1);
        return;
    }
    out += "null";
}

void TkvValueWriter::AppendString(std::string& out, const TkvPDFStringObject& string,
                                  std::int32_t objectNumber) const {
    if (m_encryptor != nullptr && objectNumber != kNoEncryption) {
        // The string's own bytes are encrypted as they are: a detour through wide text and a
        // code page would corrupt binary strings and text outside the code page.
        std::string bytes = StringBytes(string);
        m_encryptor->EncryptBytes(bytes, objectNumber, 0);
        out += '<';
        out += HexText(bytes);
        out += '>';
        return;
    }
    if (string.IsHex) {
        out += string.Text;
        return;
    }
    out += '(';
    // TAB bytes stay: widening them into blanks would change text strings and corrupt
    // binary ones (UTF-16 text, encrypted bytes).
    out += EscapeLiteral(string.Content(), /*expandTabs=*/false);
    out += ')';
}

void TkvValueWriter::AppendDictionary(std::string& out, const TkvPDFDictObject& dict,
                                      std::int32_t objectNumber, int depth) const {
    const bool isPage = IsPageDictionary(dict);
    out += "<<\r\n";
    for (std::int32_t i = 0; i < dict.Count(); ++i) {
        const TkvPDFNameObject* key = dict.KeyAt(i);
        if (key == nullptr) {
            continue;
        }
        // A page is always a child of the flat root; a /Parent of its own (a page reached
        // through an annotation rather than the page tree) would be a second, stale entry.
        if (isPage && key->Name == "/Parent") {
            continue;
        }
        out += key->Name;
        out += ' ';
        AppendAt(out, dict.ValueAt(i), objectNumber, depth + 1);
        out += "\r\n";
    }
    if (isPage) {
        out += "/Parent ";
        out += ReferenceText(kPageRootNumber);
        out += "\r\n";
    }
    out += ">>";
}

} // namespace pdfalt
