/*
 * Builds a fixed two-page Helvetica document that claims PDF/A-1b, or PDF/X-1a for any other
 * ClaimedStandard. The claim is made through its XMP packet and an output intent in the catalog
 * and, for PDF/X, through keys in the information dictionary. Object numbers are fixed: catalog 1,
 * page tree 2, metadata 3, output profile 4, pages 5 and 6 with contents 7 and 8 and fonts 9 and
 * 10, and Info 11.
 */
#include "testsupport/standard_claims_pdf.h"

#include "testsupport/pdf_builder.h"

namespace testsupport {
namespace {

// Forty text lines at 11 points step down 18 units from 760, so the last one sits at 760 - 39 × 18
// = 58.
std::string PageText(int page) {
    std::string content;
    for (int line = 0; line < 40; ++line) {
        content += "BT /F1 11 Tf 72 " + std::to_string(760 - line * 18) + " Td (Page " +
                   std::to_string(page) + ": the quick brown fox jumps over the lazy dog) Tj ET\n";
    }
    return content;
}

// Both packets share the dc:format description and differ only in the identification one.
std::string XmpPacket(ClaimedStandard standard) {
    const std::string identification =
        standard == ClaimedStandard::PdfA1b
            ? "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""
              " pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>\n"
            : "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">"
              "<pdfxid:GTS_PDFXVersion>PDF/X-1:2001</pdfxid:GTS_PDFXVersion>"
              "</rdf:Description>\n";
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:format>application/pdf</dc:format></rdf:Description>\n" +
           identification + "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

} // namespace

std::string StandardClaimingPdf(ClaimedStandard standard) {
    const bool pdfa = standard == ClaimedStandard::PdfA1b;
    const std::string info = pdfa ? "<< /Title (Archived report) /Producer (test builder) >>"
                                  : "<< /Title (Print job) /GTS_PDFXVersion (PDF/X-1:2001) "
                                    "/GTS_PDFXConformance (PDF/X-1a:2001) /Trapped /False >>";
    const std::string intent = pdfa ? "/GTS_PDFA1" : "/GTS_PDFX";
    // Each page gets its own copy of this font dictionary, as objects 9 and 10.
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // The header reads 1.4 for PDF/A and 1.3 for PDF/X, and the profile stream holds 600 bytes
    // with /N 4.
    return PdfBuilder()
        .Header(pdfa ? "%PDF-1.4" : "%PDF-1.3")
        .Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R /OutputIntents [<< /Type "
                   "/OutputIntent /S " +
                       intent +
                       " /OutputConditionIdentifier (CGATS TR 001) "
                       "/DestOutputProfile 4 0 R >>] >>")
        .Object(2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>")
        .Stream(3, "/Type /Metadata /Subtype /XML", XmpPacket(standard))
        .Stream(4, "/N 4", std::string(600, '\x11'))
        .Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R "
                   "/Resources << /Font << /F1 9 0 R >> >> >>")
        .Object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R "
                   "/Resources << /Font << /F1 10 0 R >> >> >>")
        .Stream(7, "", PageText(1))
        .Stream(8, "", PageText(2))
        .Object(9, font)
        .Object(10, font)
        .Object(11, info)
        .Trailer("/Root 1 0 R /Info 11 0 R")
        .Build();
}

} // namespace testsupport
