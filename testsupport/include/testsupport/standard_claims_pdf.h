#pragma once

// Small documents that claim a PDF standard the way real ones do, for the tests that check a
// rewrite keeps the claim true.

#include <string>

namespace testsupport {

enum class ClaimedStandard {
    PdfA1b,     // header 1.4; XMP pdfaid:part 1 and pdfaid:conformance B as attributes
    PdfX1a2001, // header 1.3; /Info /GTS_PDFXVersion and /GTS_PDFXConformance, XMP pdfxid
};

// Two pages of uncompressed, repetitive text whose fonts are equal dictionaries in separate
// objects, an output intent with its profile stream, /Info and the XMP packet: every road
// finds something to shrink, and a compact writer something to merge.
std::string StandardClaimingPdf(ClaimedStandard standard);

} // namespace testsupport
