#pragma once

#include <string>

namespace app {

// What a source promises beyond its pages, as the primary library reads it: a digital
// signature (which covers the file's bytes, so any rewrite breaks it) and the PDF/A or PDF/X
// standard it claims (which binds it to a syntax). Texts are empty when absent.
struct DocumentClaims {
    bool Readable = false; // the library loaded the file; nothing below is known otherwise
    bool Signed = false;
    std::string SignedBy;        // the first sign of a signature found, e.g. "signature field Sig1"
    std::string PdfaPart;        // XMP pdfaid:part, "1"
    std::string PdfaConformance; // XMP pdfaid:conformance, "B"
    std::string XmpPdfxVersion;  // XMP pdfxid:GTS_PDFXVersion
    std::string InfoPdfxVersion; // /Info /GTS_PDFXVersion, "PDF/X-1:2001"
    std::string InfoPdfxConformance; // /Info /GTS_PDFXConformance, "PDF/X-1a:2001"
    std::string Version;             // the header's version, or the catalog's when higher
    bool ObjectStreams = false;      // an object lives in an object stream
    bool XRefStream = false;         // the cross-reference data is or holds a stream

    bool ClaimsStandard() const { return !Standard().empty(); }
    // The claims for people to read: "PDF/A-1B", "PDF/X-1a:2001", joined by ", ".
    std::string Standard() const;
};

// What the claimed standards allow a file that keeps claiming them.
struct StandardLimits {
    std::string MaxVersion;        // highest header (and catalog) version; empty: no limit
    bool ClassicStructure = false; // no object streams and no cross-reference stream
};

// The strictest limits of all the source's claims. PDF/A-1 allows PDF 1.4 and PDF/X-1a:2001
// and PDF/X-3:2002 PDF 1.3, all three without object streams or cross-reference streams;
// later parts allow what their base version allows. A claim we do not know holds the file to
// its own version and structure. A source already above its standard's version is held to
// its own version: a rewrite never makes it worse.
StandardLimits LimitsFor(const DocumentClaims& source);

// Empty when `candidate` still claims what `source` claims and stays within LimitsFor(source);
// otherwise the first breach, e.g. "PDF/A-1B allows PDF 1.4, not 1.5".
std::string BrokenClaim(const DocumentClaims& source, const DocumentClaims& candidate);

} // namespace app
