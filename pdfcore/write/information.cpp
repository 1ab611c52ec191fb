/*
 * Writes document information entries and keeps the XMP metadata packet in step with them.
 * PDFTextString encodes UTF-16 text as PDFDocEncoding bytes when every character has a code, and
 * as marked UTF-16BE otherwise, using a table built at compile time. SetInformation stores the
 * encoded text in the trailer's /Info dictionary, making one when needed. It also forwards the
 * mapped keys to the XMP object, which it creates on first use from the packet ReadMetadataPacket
 * returns. StoreMetadataPacket writes a packet back into the catalog's /Metadata stream.
 */
#include "write/information.h"

#include "document.h"
#include "write/filter_output.h"
#include "write/metadata.h"

#include <array>
#include <optional>

namespace pdfcore {
namespace {

// PDFDocEncoding (ISO 32000-1, Annex D): the Unicode value of every code; 0 marks codes that
// have no character (most controls, 0x7F, 0x9F and 0xAD).
constexpr std::array<char16_t, 256> MakePDFDocEncoding() {
    // The array is value-initialised, so every code not set below stays 0, which PDFDocCode reads
    // as having no character.
    std::array<char16_t, 256> table{};
    table[0x09] = 0x09;
    table[0x0A] = 0x0A;
    table[0x0D] = 0x0D;
    constexpr char16_t k18[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (int i = 0; i < 8; ++i) {
        table[0x18 + i] = k18[i];
    }
    for (int c = 0x20; c < 0x7F; ++c) {
        table[c] = static_cast<char16_t>(c);
    }
    constexpr char16_t k80[] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
    for (int i = 0; i < 33; ++i) {
        table[0x80 + i] = k80[i];
    }
    for (int c = 0xA1; c <= 0xFF; ++c) {
        table[c] = c == 0xAD ? 0 : static_cast<char16_t>(c);
    }
    return table;
}

constexpr std::array<char16_t, 256> kPDFDocEncoding = MakePDFDocEncoding();

std::optional<char> PDFDocCode(char16_t c) {
    // Zero marks empty slots, so a NUL character would otherwise be found at code 0; it is
    // reported as having no code.
    if (c == 0) {
        return std::nullopt;
    }
    // Most characters sit at their own low byte; the others need a search.
    if (kPDFDocEncoding[c & 0xFF] == c) {
        return static_cast<char>(c & 0xFF);
    }
    // This scan is reached when the slot at the low byte holds another character, as for every
    // character above 0xFF. It checks all 256 entries.
    for (std::size_t code = 0; code < kPDFDocEncoding.size(); ++code) {
        if (kPDFDocEncoding[code] == c) {
            return static_cast<char>(code);
        }
    }
    return std::nullopt;
}

} // namespace

std::string PDFTextString(std::u16string_view text) {
    std::string single;
    single.reserve(text.size());
    for (const char16_t c : text) {
        const std::optional<char> code = PDFDocCode(c);
        // One character without a code switches the whole string to UTF-16. The bytes gathered so
        // far are dropped, and every unit of `text` from the start is written high byte first
        // after FE FF.
        if (!code) {
            std::string wide = "\xFE\xFF";
            wide.reserve(2 + 2 * text.size());
            for (const char16_t unit : text) {
                wide += static_cast<char>(unit >> 8);
                wide += static_cast<char>(unit & 0xFF);
            }
            return wide;
        }
        single += *code;
    }
    return single;
}

namespace {

using TSetter = void (TVeltranPDFLibraryXMP::*)(std::u16string_view);

struct TMappedKey {
    std::string_view Key;
    TSetter Setter;
};

constexpr TMappedKey kMappedKeys[] = {
    {"Title", &TVeltranPDFLibraryXMP::SetTitle},
    {"Author", &TVeltranPDFLibraryXMP::SetAuthor},
    {"Subject", &TVeltranPDFLibraryXMP::SetSubject},
    {"Keywords", &TVeltranPDFLibraryXMP::SetKeywords},
    {"Creator", &TVeltranPDFLibraryXMP::SetCreator},
    {"Producer", &TVeltranPDFLibraryXMP::SetProducer},
    {"CreationDate", &TVeltranPDFLibraryXMP::SetCreationDate},
    {"ModDate", &TVeltranPDFLibraryXMP::SetModDate},
};

TPDFDictionary* InformationDictionary(TPDFDocument& document) {
    TPDFDictionary* trailer = document.Trailer();
    // GetValue resolves, so an /Info given by reference is found as the dictionary it points to. A
    // missing or non-dictionary value falls through and is replaced.
    if (auto* info = As<TPDFDictionary>(trailer->GetValue("Info", true))) {
        return info;
    }
    TPDFStructure& store = document.Structure();
    TPDFDictionary* info = store.NewDictionary();
    const TPDFIndObj* record = document.NewIndirectObject(info);
    // The trailer gets a reference to the new indirect object rather than the dictionary itself.
    trailer->SetValue("Info", store.NewIndRef(record->ObjectNumber, record->Generation));
    return info;
}

bool IsNamed(const TPDFDictionary& dictionary, std::string_view key, std::string_view value) {
    const auto* name = As<TPDFName>(dictionary.GetValue(key, true));
    return name != nullptr && name->Value == value;
}

} // namespace

std::optional<std::string> ReadMetadataPacket(TPDFDocument& document) {
    auto* stream = As<TPDFStream>(document.GetCatalog()->GetValue("Metadata", true));
    if (stream == nullptr) {
        return std::string();
    }
    const TPDFDictionary& dictionary = *stream->Dictionary();
    if (!IsNamed(dictionary, "Type", "Metadata") ||
        !(IsNamed(dictionary, "Subtype", "XML") || IsNamed(dictionary, "SubType", "XML"))) {
        return std::nullopt;
    }
    TPDFDecodeContext context;
    std::string packet = stream->Decode(&context);
    if (!context.Faithful()) {
        return std::nullopt;
    }
    return packet;
}

void StoreMetadataPacket(TPDFDocument& document, std::string_view packet) {
    if (document.Security().EncryptionStatus(*document.Trailer()) != 0) {
        return;
    }
    TPDFDictionary* catalog = document.GetCatalog();
    TPDFStructure& store = document.Structure();
    // An existing /Metadata stream is reused with its other dictionary entries. Only /Type,
    // /Subtype and the content are overwritten.
    auto* stream = As<TPDFStream>(catalog->GetValue("Metadata", true));
    if (stream == nullptr) {
        stream = store.NewStream({}, false);
        const TPDFIndObj* record = document.NewIndirectObject(stream);
        catalog->SetValue("Metadata", store.NewIndRef(record->ObjectNumber, record->Generation));
    }
    stream->Dictionary()->SetValue("Type", store.InternName("Metadata"));
    stream->Dictionary()->SetValue("Subtype", store.InternName("XML"));
    stream->SetContent(packet, false);
}

void SetInformation(TPDFDocument& document, std::unique_ptr<TVeltranPDFLibraryXMP>& xmp,
                    std::string_view key, std::u16string_view text) {
    if (!xmp) {
        xmp = std::make_unique<TVeltranPDFLibraryXMP>();
        if (const std::optional<std::string> packet = ReadMetadataPacket(document)) {
            xmp->Load(*packet);
        } else {
            // A stored packet that cannot be used as it stands stays in the file. The XMP object
            // then records property values but yields no packet text.
            xmp->KeepStoredPacket();
        }
    }
    const std::string bytes = PDFTextString(text);
    TPDFStructure& store = document.Structure();
    TPDFDictionary* info = InformationDictionary(document);
    TPDFObject* value = info->GetValue(key, true);
    if (auto* string = As<TPDFString>(value)) {
        // Assigning only the bytes keeps the existing string object, and with it its literal or
        // hexadecimal form.
        string->Value = bytes;
    } else {
        if (auto* stream = As<TPDFStream>(value)) {
            stream->SetContent({}, false);
        }
        info->SetValue(key, store.NewString(bytes, TPDFStringMode::Literal));
    }
    for (const TMappedKey& mapped : kMappedKeys) {
        // The setter receives the original UTF-16 text, not the encoded bytes. Keys outside the
        // table change only /Info.
        if (mapped.Key == key) {
            ((*xmp).*mapped.Setter)(text);
        }
    }
}

} // namespace pdfcore
