#pragma once

// What a PDF file promises its readers beyond its pages: a digital signature, which covers
// the file's bytes so that any rewrite breaks it, and a claimed standard (PDF/A, PDF/X),
// which binds the file to a syntax a rewrite must keep. Also the parts of the file's own
// structure those standards restrict.

#include <string>

namespace pdfcore {

struct TDocumentClaims {
    // The file loaded (unencrypted, or opened with the empty password). Nothing below is
    // known otherwise.
    bool Readable = false;

    // Signed: a signature field (/FT /Sig, also inherited) with a value, /SigFlags with bit 1
    // set in the AcroForm, or /Perms with /DocMDP or /UR3 in the catalog. SignedBy names the
    // first of these found, e.g. "signature field Sig1".
    bool Signed = false;
    std::string SignedBy;

    // The claims as the file states them, empty when absent: the XMP packet's pdfaid:part and
    // pdfaid:conformance, pdfxid:GTS_PDFXVersion, and /Info's /GTS_PDFXVersion and
    // /GTS_PDFXConformance.
    std::string PdfaPart;
    std::string PdfaConformance;
    std::string XmpPdfxVersion;
    std::string InfoPdfxVersion;
    std::string InfoPdfxConformance;

    // The header's version ("1.4"), the catalog's /Version when it is a name (else empty),
    // whether any object lives in an object stream, and whether the cross-reference data is,
    // or includes, a cross-reference stream.
    std::string HeaderVersion;
    std::string CatalogVersion;
    bool ObjectStreams = false;
    bool XRefStream = false;

    bool ClaimsStandard() const {
        return !PdfaPart.empty() || !XmpPdfxVersion.empty() || !InfoPdfxVersion.empty() ||
               !InfoPdfxConformance.empty();
    }
};

// Reads the file at `path` (a native name) with this library's loader. Never throws: a file
// that cannot be read or loaded gives Readable false.
TDocumentClaims ReadDocumentClaims(const std::string& path);
// The same for a file already read into memory.
TDocumentClaims ReadDocumentClaimsData(std::string bytes);

} // namespace pdfcore
