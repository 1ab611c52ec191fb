// Content streams of every kind through the compact writer: rewritten in their shortest text,
// a page's content array joined, unparsable content kept byte for byte, and the result read
// back alike by our token comparison, by pdftoppm and by pdftotext.

#include "pdfcore/optimize.h"
#include "pdfcore/verify.h"

#include "document.h"
#include "objects.h"

#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"
#include "testsupport/text_check.h"

#include <gtest/gtest.h>

namespace pdfcore {
namespace {

// The word "xyz" is no content operator, so this text cannot be tokenised. It serves both as the
// second page's content and as the expected output, because such content must come back byte for
// byte.
constexpr char kUnparsable[] = "0 0 1 rg 10 10 50 50 re f 1 2 xyz";

// Two pages: the first draws through a content array, a form, a Type 3 font, a tiling
// pattern and an annotation appearance without /Subtype; the second has content we cannot
// tokenise (an unknown operator).
std::string AllContentKinds() {
    // Stream 5 opens "q" and ends in a comment, and stream 6 closes it with "Q", so the page reads
    // right only when the two are joined. Padded numbers such as "1.000" and "0.0", comments and a
    // hex string give each rewrite something to shorten.
    return testsupport::PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [5 0 R 6 0 R] "
                   "/Resources << /XObject << /Fm 7 0 R >> /Font << /T3 8 0 R /F1 13 0 R >> "
                   "/Pattern << /P1 10 0 R >> >> /Annots [11 0 R] >>")
        .Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 12 0 R >>")
        .Stream(5, "", "q 1.000 0 0 1.0 0.0 0 cm % the page's matrix\n")
        .Stream(6, "",
                "1.000 0 0 rg 10 10 100 100 re f /Fm Do\n"
                "BT /T3 10.0 Tf 20 150 Td (ab) Tj ET\n"
                "/Pattern cs /P1 scn 120 120 50 50 re f\n"
                "BT /F1 12 Tf 20 50 Td <48656C6C6F> Tj ET Q")
        .Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                "0.0 0.0 1.0 rg 0 0 30 30 re f")
        .Object(8, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] "
                   "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs 9 0 R /FirstChar 97 "
                   "/LastChar 98 /Widths [800 800] "
                   "/Encoding << /Type /Encoding /Differences [97 /a /b] >> >>")
        .Object(9, "<< /a 14 0 R /b 15 0 R >>")
        .Stream(10,
                "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                "/YStep 10 /Resources << >>",
                "0 1.00 0 rg 0 0 5 5 re f")
        .Object(11,
                "<< /Type /Annot /Subtype /Square /Rect [150 150 190 190] /AP << /N 16 0 R >> >>")
        .Stream(12, "", kUnparsable)
        .Object(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Stream(14, "", "800 0 0 0 750 750 d1\n0 0  750 750 re f")
        .Stream(15, "", "800.0 0 0 0 750 750 d1\n0 0 m 750 0 l 375 750 l f")
        .Stream(16, "/BBox [0 0 40 40]", "0 0 1 RG 2.0 w 1 1 38 38 re S % border")
        .Trailer("/Root 1 0 R")
        .Build();
}

// Takes either a direct stream or a reference to one. Anything else gives a marker text rather
// than a crash, so a wrong type shows up as a readable EXPECT_EQ mismatch.
std::string Decoded(TPDFObject* value) {
    auto* stream = As<TPDFStream>(value);
    if (auto* reference = As<TPDFIndRef>(value)) {
        stream = As<TPDFStream>(reference->Resolve());
    }
    return stream != nullptr ? stream->Decode() : "(not a stream)";
}

TEST(ContentStep, EveryKindOfContentIsRewrittenAndReadsAlike) {
    const std::string source = AllContentKinds();
    std::string output;
    // Empty options leave content compaction on; the run below turns it off to compare against.
    const TOptimizeResult result = OptimizeBytes(source, {}, output);
    ASSERT_EQ(result.Status, TOptimizeStatus::Written) << result.Message;
    // The joined page, the form, two glyphs, the pattern and the appearance.
    EXPECT_EQ(result.ContentStreamsCompacted, 6);

    TPDFDocument loaded;
    // Loads with an empty password.
    ASSERT_EQ(loaded.LoadFromBytes(output, u""), TPDFDocument::kLoaded);
    auto* kids = As<TPDFArray>(loaded.GetPagesRoot()->GetValue("Kids", true));
    ASSERT_NE(kids, nullptr);
    auto* first = As<TPDFDictionary>(As<TPDFIndRef>(kids->Item(0))->Resolve());
    auto* second = As<TPDFDictionary>(As<TPDFIndRef>(kids->Item(1))->Resolve());
    // Loading gives the first page an array ending in an empty stream of its own; the joined
    // content is the one stream before it.
    auto* contents = As<TPDFArray>(first->GetValue("Contents", true));
    ASSERT_NE(contents, nullptr);
    // The joined stream plus the empty stream that selecting the page adds on loading.
    EXPECT_EQ(contents->Count(), 2);
    // Padded numbers shrink ("1.000" to "1", "10.0" to "10"), the comment goes, and the line break
    // between the two parts becomes one space. White space around delimiters drops, and the hex
    // string is written as a literal.
    EXPECT_EQ(Decoded(contents->Item(0)),
              "q 1 0 0 1 0 0 cm 1 0 0 rg 10 10 100 100 re f/Fm Do BT/T3 10 Tf 20 150 Td(ab)Tj ET"
              "/Pattern cs/P1 scn 120 120 50 50 re f BT/F1 12 Tf 20 50 Td(Hello)Tj ET Q");
    // The page whose content fails to tokenise keeps its exact bytes.
    EXPECT_EQ(Decoded(second->GetValue("Contents")), kUnparsable);
    auto* annots = As<TPDFArray>(first->GetValue("Annots", true));
    auto* annotation = As<TPDFDictionary>(As<TPDFIndRef>(annots->Item(0))->Resolve());
    auto* appearance = As<TPDFDictionary>(annotation->GetValue("AP", true));
    // The appearance has no /Subtype and is still found and rewritten: "2.0" becomes "2" and the
    // trailing comment is dropped.
    EXPECT_EQ(Decoded(appearance->GetValue("N")), "0 0 1 RG 2 w 1 1 38 38 re S");

    // Compared as tokens, every rewritten stream holds the same values as the source.
    EXPECT_TRUE(
        VerifyCandidateData(source, output, VerifyScope::Everything, "", VerifyContent::Tokens)
            .Same);
    // The call without VerifyContent::Tokens compares bytes, as the sameBytes column of the next
    // test shows, so the rewritten page content counts as changed.
    EXPECT_FALSE(VerifyCandidateData(source, output, VerifyScope::Pages).Same);

    // The same file with compaction off gives the baseline: nothing is compacted, a byte
    // comparison finds no change, and the compacted output must be strictly smaller.
    TOptimizeOptions keep;
    keep.CompactContent = false;
    std::string kept;
    EXPECT_EQ(OptimizeBytes(source, keep, kept).ContentStreamsCompacted, 0);
    EXPECT_TRUE(VerifyCandidateData(source, kept, VerifyScope::Everything).Same);
    EXPECT_LT(output.size(), kept.size());

    // The skip comes after the in-process checks, so their results still count when the external
    // readers are missing.
    if (!testsupport::HaveProgram("pdftoppm") || !testsupport::HaveProgram("pdftotext")) {
        GTEST_SKIP() << "pdftoppm and pdftotext are needed for the reader checks";
    }
    testsupport::TempDir temp;
    ASSERT_TRUE(testsupport::WriteFileBytes(temp / "source.pdf", source));
    ASSERT_TRUE(testsupport::WriteFileBytes(temp / "output.pdf", output));
    // Both files are rendered and compared; the message describes any difference.
    const auto renders = testsupport::CompareRenders(temp / "source.pdf", temp / "output.pdf");
    EXPECT_TRUE(renders.Identical()) << renders.Message;
    const auto sourceText = testsupport::PdfText(temp / "source.pdf");
    ASSERT_TRUE(sourceText.has_value());
    // Requiring "Hello" in the source text keeps an empty extraction from making the equality
    // below pass trivially.
    EXPECT_NE(sourceText->find("Hello"), std::string::npos);
    // Compares the two optionals directly, so a failed extraction of the output also fails.
    EXPECT_EQ(testsupport::PdfText(temp / "output.pdf"), sourceText);
}

// Where a content difference hides, and whether each comparison sees it.
struct TokenModeCase {
    const char* name;
    // The candidate differs from the source only in this text.
    const char* sourceForm;    // the form XObject's content
    const char* candidateForm; // ... in the candidate
    // Expected result of the token comparison.
    bool sameTokens;
    // Expected result of the default comparison.
    bool sameBytes;
};

// "shorter_text" drops a trailing zero, a leading zero and a comment, so only bytes differ.
// "number_changed" shows that 0.00001 is not rounded to 0. "string_changed" removes an escape,
// which changes the string's tokens. "hex_for_literal" writes the same bytes in the other string
// form.
constexpr TokenModeCase kTokenModes[] = {
    {"identical", "0.5 w 0 0 m 1 1 l S", "0.5 w 0 0 m 1 1 l S", true, true},
    {"shorter_text", "0.50 w 0 0 m 1 1 l S % c", ".5 w 0 0 m 1 1 l S", true, false},
    {"number_changed", "0.00001 w 0 0 m 1 1 l S", "0 w 0 0 m 1 1 l S", false, false},
    {"operator_dropped", "0.5 w 0 0 m 1 1 l S", "0.5 w 0 0 m 1 1 l", false, false},
    {"string_changed", "BT (a\\(b) Tj ET", "BT (a(b) Tj ET", false, false},
    {"hex_for_literal", "BT <41> Tj ET", "BT(A)Tj ET", true, false},
};

// The page draws form /Fm. The annotation's appearance is the /On state inside an /N dictionary
// and has no /Subtype, so the comparison must find it through the annotation.
std::string FormDocument(const std::string& form, const std::string& appearance) {
    return testsupport::PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                   "/Resources << /XObject << /Fm 5 0 R >> >> /Annots [6 0 R] >>")
        .Stream(4, "", "/Fm Do")
        .Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 200 200]", form)
        .Object(6,
                "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /AP << /N << /On 7 0 R >> >> >>")
        .Stream(7, "/BBox [0 0 9 9]", appearance)
        .Trailer("/Root 1 0 R")
        .Build();
}

TEST(VerifyContentTokens, SeesValueChangesAndAllowsShorterText) {
    for (const auto& c : kTokenModes) {
        SCOPED_TRACE(c.name);
        // The same change once in a form and once in an appearance state (no /Subtype there).
        for (const bool inForm : {true, false}) {
            // The source puts the same text in both places, so any difference comes from the one
            // spot that is changed.
            const std::string source = FormDocument(c.sourceForm, c.sourceForm);
            const std::string candidate = inForm ? FormDocument(c.candidateForm, c.sourceForm)
                                                 : FormDocument(c.sourceForm, c.candidateForm);
            // The token comparison; a failure prints the difference it found.
            const VerifyResult tokens = VerifyCandidateData(
                source, candidate, VerifyScope::Everything, "", VerifyContent::Tokens);
            EXPECT_EQ(tokens.Same, c.sameTokens) << tokens.Difference;
            // The default comparison flags any byte change, so it holds only for the identical
            // case.
            EXPECT_EQ(VerifyCandidateData(source, candidate, VerifyScope::Everything).Same,
                      c.sameBytes);
        }
    }
}

} // namespace
} // namespace pdfcore
