// Real documents with bytes of junk before "%PDF-", through the job with the real libraries.
// Whatever the job writes must hold the same text as the source, as poppler reads both: a
// misread cross-reference table once turned every page blank and reported a big saving.

#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "testsupport/corpus.h"
#include "testsupport/text_check.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lengths around the 10-byte look-behind of the section probe and the 1024-byte header
// window: 1023 puts "%PDF-" across the window's end.
constexpr int kJunkLengths[] = {1, 8, 9, 11, 13, 64, 300, 1023};

std::string Junk(std::size_t length) {
    static const std::string kPattern = "junk 12 0 R\r\n";
    std::string junk;
    while (junk.size() < length) {
        junk += kPattern;
    }
    return junk.substr(0, length);
}

using JunkCase = std::tuple<fs::path, int>;

class JunkBeforeHeader : public ::testing::TestWithParam<JunkCase> {};

TEST_P(JunkBeforeHeader, ExtremeAndUltraExtremeKeepTheText) {
    if (!testsupport::HaveProgram("pdftotext")) {
        GTEST_SKIP() << "pdftotext is needed";
    }
    app::Libraries probe = app::CreateLibraries();
    if (!probe.Primary || !probe.Secondary) {
        GTEST_SKIP() << "both PDF libraries are needed";
    }
    const auto& [file, length] = GetParam();
    testsupport::TempDir dir;
    const fs::path source = dir / "source.pdf";
    ASSERT_TRUE(testsupport::WriteFileBytes(source, Junk(static_cast<std::size_t>(length)) +
                                                        testsupport::ReadFileBytes(file)));
    const auto sourceText = testsupport::PdfText(source);

    for (const app::Algorithm algorithm : {app::Algorithm::Extreme, app::Algorithm::UltraExtreme}) {
        const std::string name = app::AlgorithmName(algorithm);
        SCOPED_TRACE(name);
        app::JobSettings settings;
        settings.SourceFile = source.string();
        settings.OutputLocation = (dir / ("out-" + name + ".pdf")).string();
        settings.Algorithm = algorithm;
        fakes::RecordingView view;
        app::JobEngine engine(settings, view, app::CreateLibraries());
        engine.SetTempFolder(dir.Path());
        engine.Run();
        ASSERT_EQ(view.Reports.size(), 1U);
        const auto outputText = testsupport::PdfText(settings.OutputLocation);
        ASSERT_EQ(outputText.has_value(), sourceText.has_value()) << view.Reports[0];
        if (sourceText) {
            EXPECT_EQ(outputText->size(), sourceText->size()) << view.Reports[0];
            EXPECT_TRUE(*outputText == *sourceText) << view.Reports[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, JunkBeforeHeader,
                         ::testing::Combine(::testing::ValuesIn(testsupport::CorpusFiles("real")),
                                            ::testing::ValuesIn(kJunkLengths)),
                         [](const auto& test) {
                             return testsupport::CorpusTestName(std::get<0>(test.param)) + "_junk" +
                                    std::to_string(std::get<1>(test.param));
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JunkBeforeHeader);

} // namespace
