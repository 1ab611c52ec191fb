// Reading what a file promises beyond its pages: signatures, claimed standards and the
// structures those standards restrict.

#include "pdfcore/document_claims.h"

#include "xmp_claims.h"

#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"
#include "testsupport/standard_claims_pdf.h"

#include <gtest/gtest.h>

namespace pdfcore {
namespace {

// One page; the catalog gets `catalogExtra`, and `objects` are numbered from 5.
std::string DocumentWith(const std::string& catalogExtra,
                         const std::vector<std::string>& objects = {}) {
    // Objects 1 to 4 always form a one-page document with a line drawing; only the catalog's extra
    // entries and the added objects vary.
    testsupport::PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Stream(4, "", "0 0 m 10 10 l S");
    // Numbering starts after the four fixed objects, so the catalog text in each case can refer to
    // "5 0 R", "6 0 R" and so on.
    int number = 5;
    for (const std::string& object : objects) {
        builder.Object(number++, object);
    }
    return builder.Trailer("/Root 1 0 R").Build();
}

TEST(DocumentClaims, SignaturesAreFoundWhereverAFileRecordsThem) {
    struct Case {
        const char* Name;
        std::string Catalog;
        std::vector<std::string> Objects;
        bool Signed;
        // The label expected for where the signature was found; it is empty when the file is
        // unsigned.
        const char* SignedBy;
    };
    // A field's /FT and /V may come from its parent, and the name joins partial names with a dot
    // ("Top.Kid"). /SigFlags 3 has bit 1 set and 2 does not. A /V of null counts as unsigned. The
    // looping field tree must end, reporting no signature.
    const Case cases[] = {
        {"valued signature field",
         "/AcroForm << /Fields [5 0 R] >>",
         {"<< /FT /Sig /T (Sig1) /V 6 0 R >>", "<< /Type /Sig /ByteRange [0 1 2 3] >>"},
         true,
         "signature field Sig1"},
        {"type and value inherited through the tree",
         "/AcroForm 5 0 R",
         {"<< /Fields [6 0 R] >>", "<< /FT /Sig /T (Top) /Kids [7 0 R] >>",
          "<< /T (Kid) /Parent 6 0 R /V << /Type /Sig >> >>"},
         true,
         "signature field Top.Kid"},
        {"empty signature field",
         "/AcroForm << /Fields [5 0 R] >>",
         {"<< /FT /Sig /T (Empty) >>"},
         false,
         ""},
        {"signature field with a null value",
         "/AcroForm << /Fields [5 0 R] >>",
         {"<< /FT /Sig /T (Null) /V null >>"},
         false,
         ""},
        {"text field with a value",
         "/AcroForm << /Fields [5 0 R] >>",
         {"<< /FT /Tx /T (Name) /V (Ann) >>"},
         false,
         ""},
        {"SigFlags with bit 1", "/AcroForm << /Fields [] /SigFlags 3 >>", {}, true, "/SigFlags"},
        {"SigFlags without bit 1", "/AcroForm << /Fields [] /SigFlags 2 >>", {}, false, ""},
        {"certification permissions",
         "/Perms << /DocMDP 5 0 R >>",
         {"<< /Type /Sig >>"},
         true,
         "/Perms /DocMDP"},
        {"usage rights", "/Perms << /UR3 << /Type /Sig >> >>", {}, true, "/Perms /UR3"},
        {"field tree that loops",
         "/AcroForm << /Fields [5 0 R] >>",
         {"<< /T (A) /Kids [6 0 R] >>", "<< /T (B) /Kids [5 0 R] >>"},
         false,
         ""},
    };
    for (const Case& c : cases) {
        const TDocumentClaims claims = ReadDocumentClaimsData(DocumentWith(c.Catalog, c.Objects));
        EXPECT_TRUE(claims.Readable) << c.Name;
        EXPECT_EQ(claims.Signed, c.Signed) << c.Name;
        EXPECT_EQ(claims.SignedBy, c.SignedBy) << c.Name;
        // None of these files carry XMP or /Info standard entries, so none may claim a standard.
        EXPECT_FALSE(claims.ClaimsStandard()) << c.Name;
    }
}

TEST(DocumentClaims, StandardClaimsComeFromXmpAndInfo) {
    const TDocumentClaims pdfa = ReadDocumentClaimsData(
        testsupport::StandardClaimingPdf(testsupport::ClaimedStandard::PdfA1b));
    // Part and conformance are read from the XMP that the fixture writes for PDF/A-1b.
    EXPECT_EQ(pdfa.PdfaPart, "1");
    EXPECT_EQ(pdfa.PdfaConformance, "B");
    // Taken from the "%PDF-" header line.
    EXPECT_EQ(pdfa.HeaderVersion, "1.4");
    EXPECT_TRUE(pdfa.InfoPdfxVersion.empty());

    // PDF/X claims show up in both XMP and /Info. Here the conformance is read from /Info, and no
    // signature is present.
    const TDocumentClaims pdfx = ReadDocumentClaimsData(
        testsupport::StandardClaimingPdf(testsupport::ClaimedStandard::PdfX1a2001));
    EXPECT_EQ(pdfx.XmpPdfxVersion, "PDF/X-1:2001");
    EXPECT_EQ(pdfx.InfoPdfxVersion, "PDF/X-1:2001");
    EXPECT_EQ(pdfx.InfoPdfxConformance, "PDF/X-1a:2001");
    EXPECT_EQ(pdfx.HeaderVersion, "1.3");
    EXPECT_TRUE(pdfx.PdfaPart.empty());
    EXPECT_FALSE(pdfx.Signed);

    // /Info text strings may be UTF-16; the catalog may raise the version.
    const TDocumentClaims wide = ReadDocumentClaimsData(
        testsupport::PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R /Version /1.6 >>")
            .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .Object(3, "<< /GTS_PDFXVersion <FEFF005000440046002F0058002D0034> >>")
            .Trailer("/Root 1 0 R /Info 3 0 R")
            .Build());
    // The hex string starts with the UTF-16 byte-order mark. It is read as UTF-16 and compared in
    // narrow form. A tree with no pages still gives claims.
    EXPECT_EQ(wide.InfoPdfxVersion, "PDF/X-4");
    // The catalog's /Version name is reported without its slash, apart from the header version.
    EXPECT_EQ(wide.CatalogVersion, "1.6");
}

TEST(XmpClaims, PropertiesAreFoundByNamespaceInEitherFormAndInDamagedPackets) {
    struct Case {
        const char* Name;
        std::string Packet;
        TXmpClaims Expected;
    };
    // The values in each case are part, conformance and PDF/X version, as the checks in the loop
    // show. Properties are matched by namespace, not by prefix. Prefix "a" works when bound to the
    // PDF/A id namespace, and "pdfaid" bound elsewhere gives nothing. Surrounding spaces in " 2 "
    // are trimmed. Broken packets still yield values in both attribute and element form.
    const Case cases[] = {
        {"elements under another prefix",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
         "xmlns:a='http://www.aiim.org/pdfa/ns/id/'><a:part> 2 </a:part>"
         "<a:conformance>U</a:conformance></rdf:Description></rdf:RDF></x:xmpmeta>",
         {"2", "U", ""}},
        {"the usual prefix bound to another namespace",
         "<r xmlns:pdfaid='http://example.com/other/'><pdfaid:part>1</pdfaid:part></r>",
         {"", "", ""}},
        {"not well-formed, attribute form",
         "<x:xmpmeta><rdf:Description pdfaid:part=\"1\" pdfaid:conformance='A'>",
         {"1", "A", ""}},
        {"not well-formed, element form",
         "<broken <pdfxid:GTS_PDFXVersion>PDF/X-3:2002</pdfxid:GTS_PDFXVersion>",
         {"", "", "PDF/X-3:2002"}},
        {"empty", "", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const TXmpClaims claims = ReadXmpClaims(c.Packet);
        EXPECT_EQ(claims.PdfaPart, c.Expected.PdfaPart) << c.Name;
        EXPECT_EQ(claims.PdfaConformance, c.Expected.PdfaConformance) << c.Name;
        EXPECT_EQ(claims.PdfxVersion, c.Expected.PdfxVersion) << c.Name;
    }
}

TEST(DocumentClaims, StructureTellsObjectAndCrossReferenceStreamsApart) {
    // The second argument picks a classic table or a cross-reference stream, as the expectations
    // below show. Neither packs objects into object streams.
    const std::string classic = testsupport::GeneratedDocument(30, false);
    const TDocumentClaims plain = ReadDocumentClaimsData(classic);
    EXPECT_FALSE(plain.XRefStream);
    EXPECT_FALSE(plain.ObjectStreams);
    const TDocumentClaims stream = ReadDocumentClaimsData(testsupport::GeneratedDocument(30, true));
    EXPECT_TRUE(stream.XRefStream);
    EXPECT_FALSE(stream.ObjectStreams);

    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed: object streams not checked";
    }
    const testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "in.pdf", classic);
    // qpdf packs the classic file's objects into object streams; the paths are shell-quoted, and
    // the command must return 0.
    ASSERT_EQ(testsupport::RunCommand("qpdf --object-streams=generate " +
                                      testsupport::ShellQuote((dir / "in.pdf").string()) + " " +
                                      testsupport::ShellQuote((dir / "out.pdf").string())),
              0);
    // Reads from a path rather than from bytes.
    const TDocumentClaims packed = ReadDocumentClaims((dir / "out.pdf").string());
    // Object streams come with a cross-reference stream, so both flags are set.
    EXPECT_TRUE(packed.ObjectStreams);
    EXPECT_TRUE(packed.XRefStream);
}

TEST(DocumentClaims, UnreadableFilesClaimNothing) {
    // Bytes that are no PDF and a path that does not exist both give Readable false, through both
    // entry points.
    EXPECT_FALSE(ReadDocumentClaimsData("not a pdf").Readable);
    EXPECT_FALSE(ReadDocumentClaims("/nonexistent/file.pdf").Readable);
}

} // namespace
} // namespace pdfcore
