// Real-world files through load and save: every loadable corpus file is saved with its
// filters decoded, recompressed with Flate at each of the four levels and with RunLength, and
// each output is checked by qpdf and rendered by pdftoppm against the source (rendered once). Each
// file is one test and prints a "[corpus]" line per save with sizes, qpdf exit codes and page
// counts. Slow by nature (the largest manual has over a thousand pages), so it lives in a file of
// its own.

#include "pdfalt/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pdfalt/errors.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_outcomes.h"
#include "testsupport/render_check.h"

namespace pdfalt {
namespace {

struct Variant {
    const char* name;
    int method; // -1: filters decoded only
    int level;
};
constexpr Variant kVariants[] = {{"decoded", -1, 0},      {"flate_none", 0, 0},
                                 {"flate_fastest", 0, 1}, {"flate_default", 0, 2},
                                 {"flate_max", 0, 3},     {"runlength", 1, 0}};

class CorpusSave : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusSave, SavedFilesCheckAndRenderLikeTheSource) {
    if (!testsupport::HaveProgram("qpdf") || !testsupport::HaveProgram("pdftoppm")) {
        GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    }
    const std::filesystem::path& source = GetParam();
    const std::string stem = source.stem().string();
    const testsupport::CorpusFileOutcome* expected = testsupport::CorpusOutcomeOf(source);
    ASSERT_NE(expected, nullptr) << source << " is not in the corpus outcome table";
    const std::string password = expected->UserPassword;

    TkvPDFDocument document;
    if (!password.empty()) {
        document.OnPassword = [&](TkvCustomPDFDocument&, std::string& given, bool& go, int tries) {
            given = password;
            go = tries == 0;
        };
    }
    if (const char* refusal = testsupport::SecondaryRefusalOf(source)) {
        try {
            document.LoadFromFile(source.string());
            ADD_FAILURE() << stem << " loads now: take it off the secondary library's refusals";
        } catch (const EkvPDFError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(refusal, 0), 0u) << error.what();
        }
        return;
    }
    ASSERT_TRUE(document.LoadFromFile(source.string())) << "not opened with its password";

    const testsupport::QpdfCheckResult sourceCheck = testsupport::QpdfCheck(source, password);
    const testsupport::ReferenceRender sourcePages(source, password);
    testsupport::TempDir dir;
    document.EnableFilterDecoding();
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        if (variant.method >= 0) {
            document.SetCompression(variant.method, variant.level);
        }
        const std::filesystem::path output = dir / (std::string(variant.name) + ".pdf");
        try {
            document.SaveToFile(output.string(), 2);
        } catch (const EkvPDFError& error) {
            // A stream the library cannot decode stops the save; that is only acceptable for
            // a source that qpdf finds damaged as well.
            EXPECT_FALSE(sourceCheck.ExitCode == 0)
                << stem << " " << variant.name << ": save failed: " << error.what();
            std::printf("[corpus] %s %s: save failed: %s (source qpdf exit %d)\n", stem.c_str(),
                        variant.name, error.what(), sourceCheck.ExitCode);
            continue;
        }
        const testsupport::QpdfCheckResult outputCheck = testsupport::QpdfCheck(output, password);
        EXPECT_TRUE(testsupport::QpdfNoWorse(sourceCheck, outputCheck))
            << "source exit " << sourceCheck.ExitCode << ", output:\n"
            << outputCheck.Output.substr(0, 2000);
        const testsupport::RenderComparison renders = sourcePages.CompareWith(output, password);
        // A source that qpdf finds broken may lose what the library cannot read (a page
        // tree deeper than the loader follows); its pages are compared only when it is sound.
        if (renders.RanA && sourceCheck.Passed()) {
            EXPECT_TRUE(renders.Identical()) << renders.Message;
        }
        std::printf("[corpus] %s %s: %lld -> %lld bytes, qpdf %d -> %d, pages %d/%d, "
                    "differing %zu%s\n",
                    stem.c_str(), variant.name,
                    static_cast<long long>(std::filesystem::file_size(source)),
                    static_cast<long long>(std::filesystem::file_size(output)),
                    sourceCheck.ExitCode, outputCheck.ExitCode, renders.PagesA, renders.PagesB,
                    renders.DifferingPages.size(), renders.RanA ? "" : " (source not rendered)");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusSave, ::testing::ValuesIn(testsupport::AllCorpusFiles()),
                         [](const auto& test) { return testsupport::CorpusTestName(test.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusSave);

TEST(CorpusSaveFolder, Present) {
    if (testsupport::AllCorpusFiles().empty()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus not found";
    }
}

} // namespace
} // namespace pdfalt
