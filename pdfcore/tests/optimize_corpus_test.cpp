// Every corpus file through the compact writer: the output must pass qpdf's check whenever the
// source does, render every page exactly like the source, give the same text to pdftotext,
// lose nothing by qpdf's reading of both files (content streams compared token by token, as
// the writer rewrites them in their shortest text), and pass our own read-back comparison
// that the job runs before it keeps a file.

#include "pdfcore/optimize.h"
#include "pdfcore/verify.h"

#include "testsupport/corpus.h"
#include "testsupport/corpus_outcomes.h"
#include "testsupport/lossless_compare.h"
#include "testsupport/render_check.h"
#include "testsupport/text_check.h"

#include <gtest/gtest.h>

namespace pdfcore {
namespace {

// Sources that our loader reads differently from qpdf, so qpdf's reading of the source is not
// what the writer was given: an object that an update deleted (we still read the old one, as
// pdftoppm does), and stream data after a lone carriage return or a space behind "stream".
// For them the read-back comparison and the render check remain.
bool LoaderDisagreesWithQpdf(const std::filesystem::path& source) {
    const std::string name = source.filename().string();
    return name == "incremental-3.pdf" || name == "stream-line-enders.pdf";
}

class CorpusSmallest : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusSmallest, OutputIsValidAndRendersAlike) {
    if (!testsupport::HaveProgram("qpdf") || !testsupport::HaveProgram("pdftoppm")) {
        GTEST_SKIP() << "qpdf and pdftoppm are needed";
    }
    const std::filesystem::path source = GetParam();
    testsupport::TempDir temp;
    const auto output = temp / "smallest.pdf";
    const TOptimizeResult result = OptimizeFile(source.string(), output.string(), {});
    const testsupport::CorpusFileOutcome* expected = testsupport::CorpusOutcomeOf(source);
    ASSERT_NE(expected, nullptr) << source << " is not in the corpus outcome table";
    if (!testsupport::JobRewrites(*expected)) {
        // The job copies such files unchanged; the road must say why instead of writing.
        EXPECT_TRUE(result.Status == TOptimizeStatus::NotReadable ||
                    result.Status == TOptimizeStatus::Encrypted)
            << result.Message;
        return;
    }
    ASSERT_EQ(result.Status, TOptimizeStatus::Written) << result.Message;

    const auto sourceCheck = testsupport::QpdfCheck(source);
    const auto outputCheck = testsupport::QpdfCheck(output);
    EXPECT_TRUE(testsupport::QpdfNoWorse(sourceCheck, outputCheck))
        << "source " << sourceCheck.ExitCode << ", output " << outputCheck.ExitCode << "\n"
        << outputCheck.Output.substr(0, 2000);

    const VerifyResult verified = VerifyCandidate(
        source.string(), output.string(), VerifyScope::Everything, "", VerifyContent::Tokens);
    EXPECT_TRUE(verified.Same) << verified.Difference;
    if (sourceCheck.Passed() && !LoaderDisagreesWithQpdf(source)) {
        const auto lossless = testsupport::CompareLossless(testsupport::QpdfJsonDocument(source),
                                                           testsupport::QpdfJsonDocument(output),
                                                           testsupport::ContentComparison::Tokens);
        EXPECT_TRUE(lossless.Lossless()) << lossless.Report();
    }

    // Text that pdftotext cannot read from the source sets no demand.
    if (const auto sourceText = testsupport::PdfText(source)) {
        EXPECT_EQ(testsupport::PdfText(output), sourceText) << "pdftotext reads other text";
    }

    const auto renders = testsupport::CompareRenders(source, output);
    // A source that pdftoppm cannot draw sets no demand on the pixels.
    if (renders.RanA) {
        EXPECT_TRUE(renders.Identical())
            << renders.Message
            << " differing pages: " << ::testing::PrintToString(renders.DifferingPages);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusSmallest, ::testing::ValuesIn(testsupport::AllCorpusFiles()),
                         [](const auto& test) { return testsupport::CorpusTestName(test.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusSmallest);

} // namespace
} // namespace pdfcore
