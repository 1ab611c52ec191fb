// The engine over the real libraries, where they are part of the build.

#include "app/job/libraries.h"
#include "app/job/pipelines.h"
#include "fake_libraries.h"
#include "platform/files.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// One page whose content stream is plain, repetitive text: every compression shrinks it.
std::string PlainTextPdf() {
    std::string content;
    for (int line = 0; line < 40; ++line) {
        content += "BT /F1 12 Tf 72 " + std::to_string(760 - line * 18) +
                   " Td (The quick brown fox jumps over the lazy dog) Tj ET\n";
    }
    return testsupport::PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>")
        .Stream(4, "", content)
        .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Trailer("/Root 1 0 R")
        .Build();
}

// Checks an output against its source with qpdf and pdftoppm when they are installed.
void ExpectSameDocument(const fs::path& source, const fs::path& output) {
    if (testsupport::HaveProgram("qpdf")) {
        EXPECT_TRUE(testsupport::QpdfNoWorse(testsupport::QpdfCheck(source),
                                             testsupport::QpdfCheck(output)))
            << testsupport::QpdfCheck(output).Output;
    }
    if (testsupport::HaveProgram("pdftoppm")) {
        const auto comparison = testsupport::CompareRenders(source, output);
        EXPECT_TRUE(comparison.Identical()) << comparison.Message;
    }
}

TEST(SecondaryAdapter, DirectPathWritesASmallerValidFile) {
    app::Libraries libraries = app::CreateLibraries();
    if (!libraries.Secondary) {
        GTEST_SKIP() << "the secondary library is not part of this build";
    }
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", PlainTextPdf()));
    const std::int64_t sourceSize = platform::FileSize(dir / "in.pdf");
    fakes::RecordingView view;
    app::Pipelines pipelines(nullptr, libraries.Secondary.get(), view);
    struct DirectCase {
        const char* name;
        int algorithm;
        int level;
        bool smaller;
    };
    const DirectCase cases[] = {
        {"flate_maximum", 1, 3, true},
        {"flate_fastest", 1, 2, true},
        // Text has no runs, so RunLength grows it and the source is kept.
        {"runlength_keeps_source", 2, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / (std::string(c.name) + ".pdf");
        pipelines.RunDirect((dir / "in.pdf").string(), out.string(), out.string() + ".tmp",
                            c.algorithm, c.level, /*avoidExpansion=*/true, sourceSize);
        if (c.smaller) {
            EXPECT_LT(platform::FileSize(out), sourceSize);
        } else {
            EXPECT_EQ(testsupport::ReadFileBytes(out), PlainTextPdf());
        }
        EXPECT_FALSE(fs::exists(out.string() + ".tmp.pdf"));
        ExpectSameDocument(dir / "in.pdf", out);
    }
}

TEST(SecondaryAdapter, DirectPathOnRealFiles) {
    app::Libraries libraries = app::CreateLibraries();
    if (!libraries.Secondary) {
        GTEST_SKIP() << "the secondary library is not part of this build";
    }
    const auto corpus = testsupport::CorpusDir();
    if (!corpus) {
        GTEST_SKIP() << "corpus folder ../shared/corpus is missing";
    }
    testsupport::TempDir dir;
    fakes::RecordingView view;
    app::Pipelines pipelines(nullptr, libraries.Secondary.get(), view);
    for (const char* name : {"shared-mime-info-spec.pdf", "cairo-mixed.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path source = *corpus / "real" / name;
        if (!fs::exists(source)) {
            continue;
        }
        const fs::path out = dir / name;
        const std::int64_t sourceSize = platform::FileSize(source);
        pipelines.RunDirect(source.string(), out.string(), out.string() + ".tmp", 1, 3, true,
                            sourceSize);
        EXPECT_LE(platform::FileSize(out), sourceSize);
        ExpectSameDocument(source, out);
    }
}

} // namespace
