// Real files through the facade as the job uses it: load, compress content, set both options,
// save. The result must pass qpdf's check whenever the source does and render every page
// exactly like the source.

#include "pdfcore/veltran_library.h"

#include "platform/text.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_outcomes.h"
#include "testsupport/render_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdfcore {
namespace {

bool HaveOracles() {
    return testsupport::HaveProgram("qpdf") && testsupport::HaveProgram("pdftoppm");
}

// Loads `source` through the facade and checks its save; false when it does not load.
bool CheckRoundTrip(const std::filesystem::path& source, const std::string& password) {
    TVeltranPDFLibrary0912 library;
    const std::u16string widePassword = platform::Utf8ToUtf16(password);
    if (library.LoadFromFile(platform::Utf8ToUtf16(source.string()), widePassword) != 1) {
        return false;
    }
    testsupport::TempDir temp;
    const auto output = temp / "saved.pdf";
    EXPECT_EQ(library.CompressContent(), 1);
    EXPECT_EQ(library.SetOptionA(1), 1);
    EXPECT_EQ(library.SetOptionB(1), 1);
    EXPECT_EQ(library.SaveToFile(platform::Utf8ToUtf16(output.string())), 1);

    const auto sourceCheck = testsupport::QpdfCheck(source, password);
    const auto outputCheck = testsupport::QpdfCheck(output, password);
    EXPECT_TRUE(testsupport::QpdfNoWorse(sourceCheck, outputCheck))
        << "source " << sourceCheck.ExitCode << ", output " << outputCheck.ExitCode << "\n"
        << outputCheck.Output.substr(0, 2000);

    const auto renders = testsupport::CompareRenders(source, output, password, password);
    // A source that pdftoppm cannot draw sets no demand on the pixels.
    if (renders.RanA) {
        EXPECT_TRUE(renders.Identical())
            << renders.Message
            << " differing pages: " << ::testing::PrintToString(renders.DifferingPages);
    }
    return true;
}

class CorpusRoundTrip : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusRoundTrip, SavedFileIsValidAndRendersAlike) {
    if (!HaveOracles()) {
        GTEST_SKIP() << "qpdf and pdftoppm are needed";
    }
    const testsupport::CorpusFileOutcome* expected = testsupport::CorpusOutcomeOf(GetParam());
    ASSERT_NE(expected, nullptr) << "no expected outcome for this corpus file";
    if (!testsupport::OpensWithEmptyPassword(*expected)) {
        GTEST_SKIP() << GetParam().filename() << " does not open with the empty password; the "
                     << "job copies such files unchanged";
    }
    EXPECT_TRUE(CheckRoundTrip(GetParam(), "")) << "does not load";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip,
                         ::testing::ValuesIn(testsupport::AllCorpusFiles()),
                         [](const auto& test) { return testsupport::CorpusTestName(test.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusRoundTrip);

TEST(CorpusRoundTripPresence, CorpusIsThere) {
    if (!testsupport::CorpusDir()) {
        GTEST_SKIP() << "the corpus folder " << UZ_CORPUS_DIR << " is missing";
    }
    EXPECT_FALSE(testsupport::AllCorpusFiles().empty());
}

// Encrypted files opened with the password that their README gives: the save is encrypted
// with the same key and opens in qpdf and pdftoppm with the same password.
TEST(CorpusRoundTripWithPassword, SavedFileOpensWithTheSamePassword) {
    const auto dir = testsupport::CorpusDir();
    if (!dir) {
        GTEST_SKIP() << "the corpus folder " << UZ_CORPUS_DIR << " is missing";
    }
    if (!HaveOracles()) {
        GTEST_SKIP() << "qpdf and pdftoppm are needed";
    }
    struct Case {
        const char* file;
        const char* password;
    };
    // The revision 6 files are linearized with their page tree inside encrypted object
    // streams, which can only be read once the password has opened the file.
    const Case cases[] = {
        {"enc-R2,V1,U=view,O=master.pdf", "view"},
        {"enc-R2,V1,U=view,O=master.pdf", "master"},
        {"enc-R3,V2,O=master.pdf", "master"},
        {"enc-R3,V2,U=view,O=view.pdf", "view"},
        {"encrypted-40-bit-R3.pdf", "623"},
        {"short-O-U.pdf", "19723102477"},
        {"c-r5-in.pdf", "user3"},
        {"c-r5-in.pdf", "owner3"},
        {"enc-XI-R6,V5,U=view,O=master.pdf", "view"},
        {"enc-XI-R6,V5,O=master.pdf", "master"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        EXPECT_TRUE(CheckRoundTrip(*dir / "peer" / c.file, c.password));
    }
}

} // namespace
} // namespace pdfcore
