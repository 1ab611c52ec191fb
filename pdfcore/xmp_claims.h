#pragma once

#include <string>
#include <string_view>

namespace pdfcore {

// The identification properties an XMP packet holds for PDF/A (pdfaid:part,
// pdfaid:conformance) and PDF/X (pdfxid:GTS_PDFXVersion), each empty when absent.
struct TXmpClaims {
    std::string PdfaPart;
    std::string PdfaConformance;
    std::string PdfxVersion;
};

// Finds the properties in simple-element and attribute form, by namespace URI whatever the
// prefix. A packet that is not well-formed XML is searched as text under the usual prefixes,
// so that a damaged packet still counts as a claim.
TXmpClaims ReadXmpClaims(std::string_view packet);

} // namespace pdfcore
