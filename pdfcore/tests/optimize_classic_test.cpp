// The compact writer's classic form, for files bound to PDF 1.3/1.4 syntax.

#include "pdfcore/document_claims.h"
#include "pdfcore/optimize.h"
#include "pdfcore/verify.h"

#include "testsupport/corpus.h"
#include "testsupport/render_check.h"
#include "testsupport/standard_claims_pdf.h"

#include <gtest/gtest.h>

namespace pdfcore {
namespace {

// For each of the two claimed standards, the classic writer must shrink the file, merge and
// recompress, and keep every claim and the header. The default writer, run on the same source,
// must produce object streams and a 1.5 header, which these files must not get.
TEST(OptimizeClassic, KeepsHeaderAndClaimsWithATableAndStillMergesAndRecompresses) {
    using testsupport::ClaimedStandard;
    for (const ClaimedStandard standard : {ClaimedStandard::PdfA1b, ClaimedStandard::PdfX1a2001}) {
        const std::string source = testsupport::StandardClaimingPdf(standard);
        const TDocumentClaims before = ReadDocumentClaimsData(source);

        TOptimizeOptions options;
        // Asks for a plain cross-reference table in place of the default object and
        // cross-reference streams.
        options.ClassicCrossReference = true;
        std::string output;
        const TOptimizeResult result = OptimizeBytes(source, options, output);
        ASSERT_EQ(result.Status, TOptimizeStatus::Written) << result.Message;
        EXPECT_LT(output.size(), source.size());
        EXPECT_GE(result.ObjectsMerged, 1);  // the two equal font dictionaries
        EXPECT_GE(result.StreamsRecoded, 2); // the page contents

        const TDocumentClaims after = ReadDocumentClaimsData(output);
        ASSERT_TRUE(after.Readable);
        // Eight bytes is "%PDF-" plus a three-character version, such as "1.4" giving "%PDF-1.4".
        EXPECT_EQ(output.substr(0, 8), "%PDF-" + before.HeaderVersion);
        EXPECT_FALSE(after.ObjectStreams);
        EXPECT_FALSE(after.XRefStream);
        EXPECT_EQ(output.find("/ObjStm"), std::string::npos);
        EXPECT_EQ(after.PdfaPart, before.PdfaPart);
        EXPECT_EQ(after.PdfaConformance, before.PdfaConformance);
        EXPECT_EQ(after.XmpPdfxVersion, before.XmpPdfxVersion);
        EXPECT_EQ(after.InfoPdfxVersion, before.InfoPdfxVersion);
        EXPECT_EQ(after.InfoPdfxConformance, before.InfoPdfxConformance);
        // Tokens compares content streams token by token, since the writer rewrites them in
        // compact text.
        const VerifyResult same =
            VerifyCandidateData(source, output, VerifyScope::Everything, "", VerifyContent::Tokens);
        EXPECT_TRUE(same.Same) << same.Difference;

        // The default form is the one these files must not get.
        std::string compact;
        ASSERT_EQ(OptimizeBytes(source, {}, compact).Status, TOptimizeStatus::Written);
        const TDocumentClaims packed = ReadDocumentClaimsData(compact);
        EXPECT_TRUE(packed.ObjectStreams && packed.XRefStream);
        EXPECT_EQ(compact.substr(0, 8), "%PDF-1.5");

        // The external check runs only where qpdf is installed; without it the test still passes
        // on the checks above.
        if (testsupport::HaveProgram("qpdf")) {
            const testsupport::TempDir dir;
            testsupport::WriteFileBytes(dir / "classic.pdf", output);
            const auto check = testsupport::QpdfCheck(dir / "classic.pdf");
            EXPECT_EQ(check.ExitCode, 0) << check.Output;
        }
    }
}

} // namespace
} // namespace pdfcore
