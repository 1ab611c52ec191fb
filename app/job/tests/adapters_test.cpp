// The engine over the real libraries.

#include "app/job/libraries.h"
#include "app/job/library_error.h"
#include "app/job/pipelines.h"
#include "fake_libraries.h"
#include "platform/files.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

namespace fs = std::filesystem;

// One page whose content stream is plain, repetitive text: every compression shrinks it.
std::string PlainTextPdf() {
    // Each of the 40 lines repeats one sentence and changes only its y position, from 760 down to
    // 760 - 39 * 18 = 58. The content stream therefore has long repeated substrings but few runs
    // of a single byte.
    std::string content;
    for (int line = 0; line < 40; ++line) {
        content += "BT /F1 12 Tf 72 " + std::to_string(760 - line * 18) +
                   " Td (The quick brown fox jumps over the lazy dog) Tj ET\n";
    }
    // Objects chain from the catalog (1) through the page tree (2) and the single page (3) to
    // content stream 4 and font 5. The trailer's /Root names object 1. Stream 4 gets no /Filter,
    // so it is stored as plain text.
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
    // Each outside check runs only when its program is installed. On a machine without qpdf or
    // pdftoppm this helper adds no expectation at all.
    if (testsupport::HaveProgram("qpdf")) {
        // The output's qpdf result is judged against the source's, not against a clean result, so
        // warnings the source already draws do not fail the test. The output's check text is
        // printed when it does fail.
        EXPECT_TRUE(testsupport::QpdfNoWorse(testsupport::QpdfCheck(source),
                                             testsupport::QpdfCheck(output)))
            << testsupport::QpdfCheck(output).Output;
    }
    if (testsupport::HaveProgram("pdftoppm")) {
        // The renders must be identical, not merely close. The comparison's message describes any
        // difference.
        const auto comparison = testsupport::CompareRenders(source, output);
        EXPECT_TRUE(comparison.Identical()) << comparison.Message;
    }
}

TEST(SecondaryAdapter, DirectPathWritesASmallerValidFile) {
    app::Libraries libraries = app::CreateLibraries();
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", PlainTextPdf()));
    // The source size is read once and passed to every RunDirect call as the size a result must
    // beat.
    const std::int64_t sourceSize = platform::FileSize(dir / "in.pdf");
    fakes::RecordingView view;
    // One Pipelines object serves all three cases in turn. The recording view is never inspected
    // in this test.
    app::Pipelines pipelines(libraries.Primary.get(), libraries.Secondary.get(), view);
    struct DirectCase {
        const char* name;
        app::Algorithm algorithm;
        app::Level level;
        bool smaller;
    };
    // When smaller is true, the output must be strictly smaller. When it is false, the output must
    // be byte for byte the source, because avoidExpansion is true and refuses a result that grows.
    const DirectCase cases[] = {
        {"flate_maximum", app::Algorithm::Flate, app::Level::Maximum, true},
        {"flate_fastest", app::Algorithm::Flate, app::Level::Fastest, true},
        // Text has no runs, so RunLength grows it and the source is kept.
        {"runlength_keeps_source", app::Algorithm::RunLength, app::Level::Maximum, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own output, named after the case, in the same temporary folder.
        const fs::path out = dir / (std::string(c.name) + ".pdf");
        // The third argument is a temporary name. The check below requires that no file exists at
        // that name plus ".pdf" once the call returns, in every case.
        pipelines.RunDirect((dir / "in.pdf").string(), out.string(), out.string() + ".tmp",
                            c.algorithm, c.level, /*avoidExpansion=*/true, sourceSize);
        if (c.smaller) {
            EXPECT_LT(platform::FileSize(out), sourceSize);
        } else {
            // The kept source is compared with a fresh build of the same PDF. This holds only
            // while PdfBuilder gives the same bytes on each call.
            EXPECT_EQ(testsupport::ReadFileBytes(out), PlainTextPdf());
        }
        EXPECT_FALSE(fs::exists(out.string() + ".tmp.pdf"));
        // The kept-source case also goes through the qpdf and render checks, which then compare
        // the file with itself.
        ExpectSameDocument(dir / "in.pdf", out);
    }
}

TEST(SecondaryAdapter, DirectPathOnRealFiles) {
    app::Libraries libraries = app::CreateLibraries();
    // An empty result means the shared corpus is absent. The test is skipped, not failed.
    const auto corpus = testsupport::CorpusDir();
    if (!corpus) {
        GTEST_SKIP() << "corpus folder ../shared/corpus is missing";
    }
    testsupport::TempDir dir;
    fakes::RecordingView view;
    app::Pipelines pipelines(libraries.Primary.get(), libraries.Secondary.get(), view);
    // A missing corpus file is passed over with continue. The test can therefore pass without
    // checking any file.
    for (const char* name : {"shared-mime-info-spec.pdf", "cairo-mixed.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path source = *corpus / "real" / name;
        if (!fs::exists(source)) {
            continue;
        }
        const fs::path out = dir / name;
        const std::int64_t sourceSize = platform::FileSize(source);
        // With avoidExpansion set to true, the output may equal the source but must not exceed it,
        // which is why the size check below is EXPECT_LE.
        pipelines.RunDirect(source.string(), out.string(), out.string() + ".tmp",
                            app::Algorithm::Flate, app::Level::Maximum, true, sourceSize);
        EXPECT_LE(platform::FileSize(out), sourceSize);
        ExpectSameDocument(source, out);
    }
}

TEST(PrimaryAdapter, LoadsReportsAndCompresses) {
    app::Libraries libraries = app::CreateLibraries();
    app::PrimaryLibrary& primary = *libraries.Primary;
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", PlainTextPdf()));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "text.pdf", "not a PDF at all"));

    // LoadFromFile answers 1 for a load and 0 for a failure. The error code is read right after
    // each call.
    EXPECT_EQ(primary.LoadFromFile((dir / "text.pdf").string(), ""), 0);
    EXPECT_EQ(primary.LastErrorCode(), 401);
    // The order matters here. The text file has already set 401, so this expectation shows that a
    // failed open leaves the previous code in place rather than setting its own.
    EXPECT_EQ(primary.LoadFromFile((dir / "none.pdf").string(), ""), 0);
    EXPECT_EQ(primary.LastErrorCode(), 401); // a file that cannot be opened leaves the code
    // A successful load resets the error code to 0. The plain test file reports encryption state
    // 0.
    ASSERT_EQ(primary.LoadFromFile((dir / "in.pdf").string(), ""), 1);
    EXPECT_EQ(primary.LastErrorCode(), 0);
    EXPECT_EQ(primary.EncryptionState(), 0);
    // Release is called twice on purpose. The second call must do nothing before the pipelines
    // below reuse the same library.
    primary.ReleaseDocument();
    primary.ReleaseDocument(); // a second release does nothing

    fakes::RecordingView view;
    app::Pipelines pipelines(&primary, libraries.Secondary.get(), view);
    // Using the test folder as the temp folder lets the final directory count catch any scratch
    // file the pipelines leave behind.
    pipelines.SetTempFolder(dir.Path());
    EXPECT_TRUE(pipelines.RunExtreme((dir / "in.pdf").string(), (dir / "out.pdf").string()));
    EXPECT_LT(platform::FileSize(dir / "out.pdf"), platform::FileSize(dir / "in.pdf"));
    ExpectSameDocument(dir / "in.pdf", dir / "out.pdf");
    // The ultra pipeline runs only when a secondary library exists. With it, the folder ends
    // holding in.pdf, text.pdf, out.pdf and ultra.pdf, which is 4 entries. Without it there are 3.
    if (libraries.Secondary) {
        EXPECT_TRUE(
            pipelines.RunUltraExtreme((dir / "in.pdf").string(), (dir / "ultra.pdf").string()));
        ExpectSameDocument(dir / "in.pdf", dir / "ultra.pdf");
    }
    // Only the inputs and the two results are left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
              libraries.Secondary ? 4 : 3);
}

// A save with a size limit writes the same bytes as a plain save when the file fits, and
// gives up with a failure when it would not: at one byte short of the full size, no byte
// more than the limit reaches the disk.
TEST(Adapters, SavesWithinALimitStopAtIt) {
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1); // equal saves give equal bytes
    app::Libraries libraries = app::CreateLibraries();
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", PlainTextPdf()));
    const std::string source = (dir / "in.pdf").string();
    // Each case pairs a plain save with a limited save of the same document. The within function
    // answers false instead of failing, so the over-limit run can be expected to fail.
    struct SaveCase {
        const char* name;
        std::function<void(const std::string&)> plain;
        std::function<bool(const std::string&, std::int64_t)> within;
    };
    app::PrimaryLibrary& primary = *libraries.Primary;
    app::SecondaryDocument& secondary = *libraries.Secondary;
    const SaveCase cases[] = {
        {"primary",
         [&](const std::string& path) {
             // An ASSERT inside this lambda returns only from the lambda. The loop still goes on
             // to the size checks below.
             ASSERT_EQ(primary.LoadFromFile(source, ""), 1);
             ASSERT_EQ(primary.SaveToFile(path), 1);
         },
         [&](const std::string& path, std::int64_t limit) {
             // For the primary case, both the load and the limited save must answer 1. A 0 from
             // either counts as hitting the limit.
             return primary.LoadFromFile(source, "") == 1 &&
                    primary.SaveToFileWithin(path, limit) == 1;
         }},
        {"secondary_decoded",
         [&](const std::string& path) {
             ASSERT_TRUE(secondary.LoadFromFile(source));
             secondary.EnableFilterDecoding();
             // Both saves of this case pass the same mode 2, so their bytes can be compared.
             secondary.SaveToFile(path, 2);
         },
         [&](const std::string& path, std::int64_t limit) {
             // The secondary library reports failure by throwing. A LibraryError is turned into
             // false after checking that it is the write error. Any other exception escapes the
             // lambda and fails the test.
             try {
                 secondary.LoadFromFile(source);
                 secondary.EnableFilterDecoding();
                 secondary.SaveToFileWithin(path, 2, limit);
                 return true;
             } catch (const app::LibraryError& error) {
                 EXPECT_EQ(error.ClassName(), "EWriteError");
                 return false;
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full = (dir / "full.pdf").string();
        const std::string fits = (dir / "fits.pdf").string();
        const std::string cut = (dir / "cut.pdf").string();
        c.plain(full);
        // For example, if the plain save is 1200 bytes, a limit of 1200 must succeed with
        // identical bytes. A limit of 1199 must fail and leave cut.pdf under 1200 bytes.
        const std::int64_t size = platform::FileSize(full);
        EXPECT_TRUE(c.within(fits, size));
        EXPECT_EQ(testsupport::ReadFileBytes(fits), testsupport::ReadFileBytes(full));
        EXPECT_FALSE(c.within(cut, size - 1));
        // The limited save may leave a partial file behind. Only its size is bounded here.
        EXPECT_LT(platform::FileSize(cut), size);
    }
    ::unsetenv("SOURCE_DATE_EPOCH");
}

} // namespace

// The secondary library's typed errors leave its adapter as LibraryError with the class name,
// which is what the error hook judges.
TEST(SecondaryAdapter, TypedErrorsArriveAsLibraryErrorsByClassName) {
    testsupport::TempDir dir;
    // The stream declares FlateDecode, but its bytes do not inflate. Loading is expected to
    // succeed, and the error is expected only when a save decodes the filters.
    const std::string damagedFlate =
        testsupport::PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
            .Stream(4, "/Filter /FlateDecode", "x\x9c not deflate data")
            .Trailer("/Root 1 0 R")
            .Build();
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "flate.pdf", damagedFlate));
    struct FailureCase {
        const char* name;
        std::function<void(app::SecondaryDocument&)> call;
        const char* className;
        // hookTakes is the verdict ErrorHookSelects is expected to give for that error's class
        // name.
        bool hookTakes;
    };
    const FailureCase cases[] = {
        {"missing_file",
         [&](app::SecondaryDocument& document) {
             document.LoadFromFile((dir / "missing.pdf").string());
         },
         "EFileNotFound", false},
        {"damaged_flate_decoded_on_save",
         [&](app::SecondaryDocument& document) {
             ASSERT_TRUE(document.LoadFromFile((dir / "flate.pdf").string()));
             document.EnableFilterDecoding();
             document.SaveToFile((dir / "out.pdf").string(), 2);
         },
         "EZDecompressionError", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes a fresh secondary document from CreateLibraries, so one case's failure
        // leaves no state for the next.
        const auto document = app::CreateLibraries().Secondary;
        try {
            c.call(*document);
            // Reaching this line means the call did not throw, which is itself a failure.
            ADD_FAILURE() << "no error";
        } catch (const app::LibraryError& error) {
            EXPECT_EQ(error.ClassName(), c.className) << error.what();
            // Inside the catch, current_exception is the LibraryError just caught. ErrorClassName
            // recovers its class name, and the hook's choice for that name must equal hookTakes.
            EXPECT_EQ(app::ErrorHookSelects(app::ErrorClassName(std::current_exception())),
                      c.hookTakes);
        }
    }
}
