/*
 * Loads a PDF from its bytes with the empty password and reads what the file says about itself:
 * its header and catalog versions, whether it uses object streams or cross-reference streams,
 * whether it carries a signature, and the PDF/A and PDF/X identifiers from its XMP packet and Info
 * dictionary. ReadDocumentClaims reads a file from disk and passes the bytes to
 * ReadDocumentClaimsData. That function runs the helpers below over the loaded document and its
 * catalog. A load that does not give kLoaded, or any exception, returns a default TDocumentClaims,
 * and Readable is set only after every step has run.
 */
#include "pdfcore/document_claims.h"

#include "document.h"
#include "objects.h"
#include "parser.h"
#include "platform/files.h"
#include "write/filter_output.h"
#include "xmp_claims.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pdfcore {
namespace {

// Field trees and XMP packets are small; these bounds only stop a hostile file.
constexpr std::size_t kMaxFields = 100000;
// The decode limit for the catalog's /Metadata stream.
constexpr std::size_t kMaxPacketBytes = 16 * 1024 * 1024;

// Follows at most one indirect reference before checking for a dictionary.
TPDFDictionary* DictionaryOf(TPDFObject* value) {
    if (auto* reference = As<TPDFIndRef>(value)) {
        value = reference->Resolve();
    }
    return As<TPDFDictionary>(value);
}

TPDFObject* Resolved(TPDFObject* value) {
    if (auto* reference = As<TPDFIndRef>(value)) {
        return reference->Resolve();
    }
    return value;
}

std::string NameOf(TPDFObject* value) {
    const auto* name = As<TPDFName>(Resolved(value));
    return name != nullptr ? name->Value : std::string();
}

// A text string as plain bytes; UTF-16 with a byte-order mark keeps the low bytes, which
// holds for the ASCII identifiers the standards use.
std::string TextOf(TPDFObject* value) {
    const auto* text = As<TPDFString>(Resolved(value));
    if (text == nullptr) {
        return {};
    }
    const std::string& bytes = text->Value;
    if (bytes.size() < 2 || bytes[0] != '\xFE' || bytes[1] != '\xFF') {
        return bytes;
    }
    std::string narrow;
    // Skips the two mark bytes and keeps the second byte of each big-endian unit, so FE FF 00 41
    // 00 42 gives "AB".
    for (std::size_t i = 3; i < bytes.size(); i += 2) {
        narrow += bytes[i];
    }
    return narrow;
}

// The field tree under /Fields, /FT and /V inherited from a field's ancestors.
std::optional<std::string> SignedField(TPDFDictionary& form) {
    // A field waiting to be visited, with the /FT, the valued flag and the dotted name it inherits
    // from its ancestors.
    struct TPending {
        TPDFObject* Field;
        std::string Type;
        bool Valued;
        std::string Name;
    };
    std::vector<TPending> pending;
    if (const auto* fields = As<TPDFArray>(Resolved(form.GetValue("Fields")))) {
        for (TPDFObject* field : fields->Items()) {
            pending.push_back({field, {}, false, {}});
        }
    }
    std::set<const TPDFDictionary*> seen;
    // Depth-first walk taken from the back of the stack; `seen` stops cycles and shared kids, and
    // its size caps the work at kMaxFields distinct dictionaries.
    while (!pending.empty() && seen.size() < kMaxFields) {
        TPending item = std::move(pending.back());
        pending.pop_back();
        TPDFDictionary* field = DictionaryOf(item.Field);
        if (field == nullptr || !seen.insert(field).second) {
            continue;
        }
        // A field's own /FT replaces the inherited type only when it is present.
        if (const std::string type = NameOf(field->GetValue("FT")); !type.empty()) {
            item.Type = type;
        }
        const TPDFObject* value = Resolved(field->GetValue("V"));
        // Once an ancestor has a non-null /V, every descendant counts as valued.
        item.Valued = item.Valued || (value != nullptr && value->Kind != TPDFKind::Null);
        const std::string partial = TextOf(field->GetValue("T"));
        // Joins partial names with dots: a parent "form" and a kid "sig1" give "form.sig1"; an
        // empty /T keeps the parent's name.
        item.Name =
            item.Name.empty() ? partial : (partial.empty() ? item.Name : item.Name + "." + partial);
        if (item.Type == "Sig" && item.Valued) {
            return "signature field " + item.Name;
        }
        if (const auto* kids = As<TPDFArray>(Resolved(field->GetValue("Kids")))) {
            for (TPDFObject* kid : kids->Items()) {
                pending.push_back({kid, item.Type, item.Valued, item.Name});
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> SignatureOf(TPDFDictionary& catalog) {
    if (TPDFDictionary* form = DictionaryOf(catalog.GetValue("AcroForm"))) {
        if (auto field = SignedField(*form)) {
            return field;
        }
        // Without a valued signature field, the lowest bit of /SigFlags still counts as a
        // signature.
        if ((form->GetInteger("SigFlags", 0) & 1) != 0) {
            return std::string("/SigFlags");
        }
    }
    // Checked after /AcroForm, so a named field is reported in preference to these keys.
    if (TPDFDictionary* permissions = DictionaryOf(catalog.GetValue("Perms"))) {
        for (const char* key : {"DocMDP", "UR3"}) {
            if (permissions->IndexOf(key) >= 0) {
                return "/Perms /" + std::string(key);
            }
        }
    }
    return std::nullopt;
}

void ReadStandardClaims(TPDFDocument& document, TPDFDictionary& catalog, TDocumentClaims& claims) {
    // The XMP fields are copied only when /Metadata resolves to a stream.
    if (const auto* metadata = As<TPDFStream>(Resolved(catalog.GetValue("Metadata")))) {
        TPDFDecodeContext context;
        context.MaxOutput = kMaxPacketBytes;
        const TXmpClaims xmp = ReadXmpClaims(metadata->Decode(&context));
        claims.PdfaPart = xmp.PdfaPart;
        claims.PdfaConformance = xmp.PdfaConformance;
        claims.XmpPdfxVersion = xmp.PdfxVersion;
    }
    // Missing Info keys leave empty strings.
    if (TPDFDictionary* info = DictionaryOf(document.Trailer()->GetValue("Info"))) {
        claims.InfoPdfxVersion = TextOf(info->GetValue("GTS_PDFXVersion"));
        claims.InfoPdfxConformance = TextOf(info->GetValue("GTS_PDFXConformance"));
    }
}

// A cross-reference section that does not start with the keyword "xref" is a stream; a
// trailer's /XRefStm adds one to a classic table.
bool UsesXRefStream(const TPDFDocument& document) {
    // A hybrid file (/XRefStm) or a trailer taken from a stream's dictionary (/Type /XRef).
    if (document.Trailer()->IndexOf("XRefStm") >= 0 ||
        document.Trailer()->GetTypeName() == "XRef") {
        return true;
    }
    const std::string& buffer = document.Buffer();
    // Offsets at or past the end of the buffer are skipped.
    for (const std::int64_t offset : document.SectionOffsets()) {
        std::size_t at = static_cast<std::size_t>(offset);
        while (at < buffer.size() && IsWhite(buffer[at])) {
            ++at;
        }
        if (at < buffer.size() && buffer.compare(at, 4, "xref") != 0) {
            return true;
        }
    }
    return false;
}

// A record marked Compressed lives inside an object stream.
bool UsesObjectStreams(const TPDFDocument& document) {
    for (const auto& record : document.Objects()) {
        if (record->Compressed) {
            return true;
        }
    }
    return false;
}

} // namespace

TDocumentClaims ReadDocumentClaimsData(std::string bytes) {
    TDocumentClaims claims;
    try {
        TPDFDocument document;
        // An encrypted file that the empty password does not open returns the default claims here.
        if (document.LoadFromBytes(std::move(bytes), u"") != TPDFDocument::kLoaded) {
            return claims;
        }
        claims.HeaderVersion = document.Version();
        claims.ObjectStreams = UsesObjectStreams(document);
        claims.XRefStream = UsesXRefStream(document);
        // Not null: GetCatalog makes an empty catalog when /Root is not a dictionary.
        TPDFDictionary* catalog = document.GetCatalog();
        claims.CatalogVersion = NameOf(catalog->GetValue("Version"));
        if (auto signature = SignatureOf(*catalog)) {
            claims.Signed = true;
            claims.SignedBy = std::move(*signature);
        }
        ReadStandardClaims(document, *catalog, claims);
        claims.Readable = true;
        return claims;
    } catch (...) {
        return TDocumentClaims{};
    }
}

TDocumentClaims ReadDocumentClaims(const std::string& path) {
    try {
        // A file that cannot be read gives the default claims.
        std::optional<std::string> bytes = platform::ReadWholeFile(path);
        return bytes ? ReadDocumentClaimsData(std::move(*bytes)) : TDocumentClaims{};
    } catch (...) {
        return TDocumentClaims{};
    }
}

} // namespace pdfcore
