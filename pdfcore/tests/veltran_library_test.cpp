/*
 * Tests the library facade through its public calls: the document it starts with, load results and
 * the last error code, document handles and their release, options and page selection, and saves
 * to files and streams. It also covers encrypted saves and output that fails partway through a
 * save. The fixture swaps the PDF clock for a fixed local time in SetUp and clears it in TearDown,
 * so the dates written into /Info and the XMP packet are known and repeated saves can be compared
 * byte for byte. Files go into a temporary folder per test. Cases that need qpdf or pdftoppm skip
 * when those programs are not installed.
 */
#include "pdfcore/veltran_library.h"

#include "document.h"
#include "platform/text.h"
#include "testsupport/corpus.h"
#include "testsupport/failing_stream.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"
#include "write/pdf_date.h"
#include "writer_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace pdfcore {
namespace {

using testsupport::PdfBuilder;
using testsupport::ShellQuote;
using Library = TVeltranPDFLibrary0912;

// Handle of the document a new library starts with. Each loaded document takes the next number, so
// the tests expect kFirstHandle + 1, + 2 and so on.
constexpr int kFirstHandle = 0x58000000;

// The library takes paths as UTF-16, converted here from the UTF-8 form of the path.
std::u16string U16(const std::filesystem::path& path) {
    return platform::Utf8ToUtf16(path.string());
}

// A document of `pages` pages whose blue bars differ in height from page to page.
std::string Pages(int pages) {
    // Page p, counted from 0, gets a bar 20 * (p + 1) units high: 20 on the first page, 40 on the
    // second. A page that is lost or swapped therefore shows up in a render comparison.
    return testsupport::PagesDocument(
        pages, [](int p) { return "0 0 1 rg 10 10 " + std::to_string(20 * (p + 1)) + " 50 re f"; },
        "[0 0 200 200]");
}

// The library with a fixed clock, so that every date it writes is known.
class VeltranLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Every date the library writes comes from this clock. tm_year counts from 1900 and tm_mon
        // from 0, as in struct tm. The two-hour offset is what yields the +02'00' and +02:00
        // suffixes checked below.
        SetPDFClock([] {
            platform::LocalTime t;
            t.Fields.tm_year = 2024 - 1900;
            t.Fields.tm_mon = 0;
            t.Fields.tm_mday = 31;
            t.Fields.tm_hour = 23;
            t.Fields.tm_min = 59;
            t.Fields.tm_sec = 59;
            t.OffsetSeconds = 2 * 3600;
            return t;
        });
    }
    // Clearing the clock keeps the fixed time from reaching tests outside this fixture.
    void TearDown() override { SetPDFClock({}); }

    std::filesystem::path File(const std::string& name, const std::string& bytes) {
        const auto path = m_temp / name;
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }
    // The file made by qpdf from `source` with `arguments`.
    std::filesystem::path Qpdf(const std::string& name, const std::string& source,
                               const std::string& arguments) {
        // Every call writes its input to the same name, qpdf-in.pdf, overwriting the last one;
        // only the output name differs.
        const auto in = File("qpdf-in.pdf", source);
        const auto out = m_temp / name;
        // Both paths are shell-quoted and all of qpdf's output is discarded, so only the exit
        // status is checked.
        const int status =
            testsupport::RunCommand("qpdf " + arguments + " " + ShellQuote(in.string()) + " " +
                                    ShellQuote(out.string()) + " >/dev/null 2>&1");
        EXPECT_EQ(status, 0) << arguments;
        return out;
    }
    static bool HaveQpdf() { return testsupport::HaveProgram("qpdf"); }

    testsupport::TempDir m_temp;
};

TEST_F(VeltranLibrary, InitialDocumentIsOneLetterPageWithTheBanner) {
    Library library;
    // A new library reports no error, has its initial document selected, and is not encrypted.
    EXPECT_EQ(library.LastErrorCode(), 0);
    EXPECT_EQ(library.SelectedDocument(), kFirstHandle);
    EXPECT_EQ(library.PageCount(), 1);
    EXPECT_EQ(library.EncryptionState(), 0);
    std::ostringstream out;
    ASSERT_EQ(library.SaveToStream(out), 1);
    const std::string file = out.str();
    EXPECT_EQ(testwriter::ReadLayout(file).Error, "");
    EXPECT_TRUE(file.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));

    TPDFDocument saved;
    ASSERT_EQ(saved.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    const auto* info = As<TPDFDictionary>(saved.Trailer()->GetValue("Info", true));
    ASSERT_NE(info, nullptr);
    // The Producer is a PDF literal string, so its parentheses appear escaped with backslashes.
    EXPECT_EQ(info->GetValue("Producer")->PDFText(),
              "(Veltran Bris PDF Library 9.12 \\(https://uzeredidiz.example/\\))");
    EXPECT_EQ(info->GetValue("Creator")->PDFText(), info->GetValue("Producer")->PDFText());
    // Both dates come from the fixed clock, in the D: form with the +02'00' offset.
    EXPECT_EQ(info->GetValue("CreationDate")->PDFText(), "(D:20240131235959+02'00')");
    EXPECT_EQ(info->GetValue("ModDate")->PDFText(), "(D:20240131235959+02'00')");
    const auto* id = As<TPDFArray>(saved.Trailer()->GetValue("ID"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->Count(), 2);
    auto* page = saved.PageTree().FindPage(1);
    ASSERT_NE(page, nullptr);
    // The initial page is US Letter, 612 by 792 points, and its /CropBox is the same box.
    EXPECT_EQ(page->GetValue("MediaBox")->PDFText(), "[ 0 0 612 792 ]");
    EXPECT_EQ(page->GetValue("CropBox")->PDFText(), "[ 0 0 612 792 ]");
    // The catalog's XMP packet repeats the producer and carries the creation time in its ISO form
    // with +02:00.
    const auto* metadata = As<TPDFStream>(saved.GetCatalog()->GetValue("Metadata", true));
    ASSERT_NE(metadata, nullptr);
    EXPECT_NE(metadata->Data().find("<pdf:Producer>Veltran Bris PDF Library 9.12 "
                                    "(https://uzeredidiz.example/)</pdf:Producer>"),
              std::string::npos);
    EXPECT_NE(metadata->Data().find("<xmp:CreateDate>2024-01-31T23:59:59+02:00</xmp:CreateDate>"),
              std::string::npos);
    // Saving twice with a fixed clock gives the same bytes.
    std::ostringstream again;
    ASSERT_EQ(library.SaveToStream(again), 1);
    EXPECT_EQ(again.str(), file);
    // qpdf adds an outside check of the file, run only when installed.
    if (HaveQpdf()) {
        const auto check = testsupport::QpdfCheck(File("initial.pdf", file));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
    }
}

TEST_F(VeltranLibrary, LoadResultsAndLastError) {
    if (!HaveQpdf()) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const auto plain = File("plain.pdf", Pages(2));
    const auto text = File("text.pdf", "This is a text file, not a PDF.\n");
    // locked needs a password to open. open has an empty user password and only an owner password,
    // so it opens with no password but still counts as encrypted.
    const auto locked = Qpdf("locked.pdf", Pages(1), "--encrypt user owner 256 --");
    const auto open = Qpdf("open.pdf", Pages(1), "--encrypt \"\" owner 256 --");
    const auto missing = m_temp / "missing.pdf";
    Library library;
    // Each step runs on the library as the previous steps left it.
    struct Step {
        const char* name;
        std::filesystem::path path;
        std::u16string password;
        int result;
        int lastError;
        int encryption; // EncryptionState() afterwards (of the selected document)
        int handle;     // SelectedDocument() afterwards
    };
    // Only successful loads use up a handle and change the selection. The four failures therefore
    // leave kFirstHandle + 1 selected, and the three opens after them take + 2, + 3 and + 4. The
    // missing file is expected to report 404, the same code the step before left.
    const Step steps[] = {
        {"plain_loads", plain, u"", 1, 0, 0, kFirstHandle + 1},
        {"text_file_401", text, u"", 0, 401, 0, kFirstHandle + 1},
        {"locked_without_password_404", locked, u"", 0, 404, 0, kFirstHandle + 1},
        {"missing_keeps_404", missing, u"", 0, 404, 0, kFirstHandle + 1},
        {"wrong_password_404", open, u"wrong", 0, 404, 0, kFirstHandle + 1},
        {"empty_user_password_opens", open, u"", 1, 0, 1, kFirstHandle + 2},
        {"owner_password_opens", locked, u"owner", 1, 0, 1, kFirstHandle + 3},
        {"user_password_opens", locked, u"user", 1, 0, 1, kFirstHandle + 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // EncryptionState is read after every step, failed or not, so it shows the selected
        // document, which a failed load leaves in place.
        EXPECT_EQ(library.LoadFromFile(U16(step.path), step.password), step.result);
        EXPECT_EQ(library.LastErrorCode(), step.lastError);
        EXPECT_EQ(library.EncryptionState(), step.encryption);
        EXPECT_EQ(library.SelectedDocument(), step.handle);
    }
}

TEST_F(VeltranLibrary, LoadFromStreamSetsTheCodeEveryTime) {
    Library library;
    std::istringstream text("not a pdf");
    EXPECT_EQ(library.LoadFromStream(text, u""), 0);
    EXPECT_EQ(library.LastErrorCode(), 401);
    std::istringstream pdf(Pages(1));
    // A successful load resets LastErrorCode to 0 after the 401 from the text stream.
    EXPECT_EQ(library.LoadFromStream(pdf, u""), 1);
    EXPECT_EQ(library.LastErrorCode(), 0);
    EXPECT_EQ(library.SelectedDocument(), kFirstHandle + 1);
}

TEST_F(VeltranLibrary, HandlesSelectionAndRelease) {
    Library library;
    const auto file = File("two.pdf", Pages(2));
    // Loading the same file twice gives two separate documents with consecutive handles.
    ASSERT_EQ(library.LoadFromFile(U16(file), u""), 1);
    const int first = library.SelectedDocument();
    ASSERT_EQ(library.LoadFromFile(U16(file), u""), 1);
    const int second = library.SelectedDocument();
    EXPECT_EQ(first, kFirstHandle + 1);
    EXPECT_EQ(second, kFirstHandle + 2);

    struct Case {
        const char* name;
        int handle;
        int result;
    };
    // 0 and 1 are rejected, and so is kFirstHandle + 3, one past the three documents held (the
    // initial one, first and second).
    const Case selections[] = {
        {"zero", 0, 0},           {"index_beyond_table", kFirstHandle + 3, 0},
        {"prefix_missing", 1, 0}, {"initial", kFirstHandle, 1},
        {"loaded", first, 1},
    };
    for (const Case& c : selections) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library.SelectDocument(c.handle), c.result);
    }
    // Failed selections leave the last successful one, first, in place.
    EXPECT_EQ(library.SelectedDocument(), first);

    EXPECT_EQ(library.ReleaseDocument(kFirstHandle), 0); // the initial document stays
    EXPECT_EQ(library.ReleaseDocument(second), 1);       // not selected: selection stays
    EXPECT_EQ(library.SelectedDocument(), first);
    EXPECT_EQ(library.ReleaseDocument(first), 1); // selected: back to the initial document
    EXPECT_EQ(library.SelectedDocument(), kFirstHandle);
    EXPECT_EQ(library.PageCount(), 1);
    // A released handle can no longer be selected, nor released a second time.
    EXPECT_EQ(library.SelectDocument(first), 0);
    EXPECT_EQ(library.ReleaseDocument(first), 0);
    // A new document never takes a released handle.
    ASSERT_EQ(library.LoadFromFile(U16(file), u""), 1);
    EXPECT_EQ(library.SelectedDocument(), kFirstHandle + 3);
}

TEST_F(VeltranLibrary, OptionsPagesAndCompression) {
    Library library;
    struct Case {
        int value;
        int result;
    };
    // Only 0 and 1 are accepted for either option; 2 and -1 answer 0.
    for (const Case c : {Case{2, 0}, Case{-1, 0}, Case{0, 1}, Case{1, 1}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(library.SetOptionA(c.value), c.result);
        EXPECT_EQ(library.SetOptionB(c.value), c.result);
    }
    std::istringstream pdf(Pages(3));
    ASSERT_EQ(library.LoadFromStream(pdf, u""), 1);
    EXPECT_EQ(library.PageCount(), 3);
    EXPECT_EQ(library.SelectPage(2), 1);
    EXPECT_EQ(library.SelectPage(4), 0); // stays on page 2
    EXPECT_EQ(library.SelectPage(0), 0);
    EXPECT_EQ(library.CompressContent(), 1);
    std::ostringstream out;
    ASSERT_EQ(library.SaveToStream(out), 1);
    TPDFDocument saved;
    ASSERT_EQ(saved.LoadFromBytes(out.str(), u""), TPDFDocument::kLoaded);
    for (std::int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        saved.PageTree().GoToPage(n);
        for (TPDFStream* stream : saved.PageTree().ContentList()) {
            const TPDFObject* filter = stream->Dictionary()->GetValue("Filter");
            // Every content stream without /LC must carry /FlateDecode after the save. A stream
            // with /LC is held to this only on page 1.
            if (stream->Dictionary()->GetValue("LC") == nullptr || n == 1) {
                ASSERT_NE(filter, nullptr); // page 1's new marked stream came with the load
                EXPECT_EQ(filter->PDFText(), "/FlateDecode");
            }
        }
    }
    // CompressContent returned to page 2, so the save re-selected page 2 as well.
    EXPECT_EQ(library.SelectPage(2), 1);

    // A page tree with no pages loads and compresses without error, and the page count stays 0.
    Library empty;
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Trailer("/Root 1 0 R");
    std::istringstream none(builder.Build());
    ASSERT_EQ(empty.LoadFromStream(none, u""), 1);
    EXPECT_EQ(empty.CompressContent(), 1);
    EXPECT_EQ(empty.PageCount(), 0);
}

TEST_F(VeltranLibrary, SaveToFileOutcomes) {
    Library library;
    const auto target = m_temp / "caf\xC3\xA9 \xE2\x82\xAC.pdf"; // UTF-8 on disk
    // SaveToFile gets a UTF-16 path, and the exists check on the UTF-8 name shows that the
    // non-ASCII characters reached the file system intact.
    EXPECT_EQ(library.SaveToFile(U16(target)), 1);
    EXPECT_TRUE(std::filesystem::exists(target));
    // The saved initial document loads back through the library.
    ASSERT_EQ(library.LoadFromFile(U16(target), u""), 1);
    EXPECT_EQ(library.SaveToFile(U16(m_temp / "no-such-folder" / "x.pdf")), 0);
    // A failed save answers 0 but sets no error code, which stays 0 from the load.
    EXPECT_EQ(library.LastErrorCode(), 0);
    EXPECT_EQ(library.SaveToFile(U16(m_temp.Path())), 0); // a folder cannot be a file
}

TEST_F(VeltranLibrary, EncryptedSaveOpensWithTheSamePassword) {
    if (!HaveQpdf()) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    struct Case {
        const char* name;
        const char* encrypt;
        std::u16string password;
        const char* qpdfPassword;
    };
    // One case per cipher qpdf is asked for: RC4 with 40-bit and 128-bit keys, AES 128 and AES
    // 256. The RC4 cases need --allow-weak-crypto, and the 128-bit RC4 file is opened with its
    // owner password.
    const Case cases[] = {
        {"rc4_40", "--allow-weak-crypto --encrypt user owner 40 --", u"user", "user"},
        {"rc4_128_owner", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", u"owner",
         "owner"},
        {"aes_128", "--encrypt user owner 128 --use-aes=y --", u"user", "user"},
        {"aes_256", "--encrypt user owner 256 --", u"user", "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = Qpdf(std::string(c.name) + ".pdf", Pages(2), c.encrypt);
        Library library;
        ASSERT_EQ(library.LoadFromFile(U16(source), c.password), 1);
        EXPECT_EQ(library.EncryptionState(), 1);
        EXPECT_EQ(library.CompressContent(), 1);
        const auto saved = m_temp / (std::string(c.name) + "-saved.pdf");
        ASSERT_EQ(library.SaveToFile(U16(saved)), 1);
        const auto check = testsupport::QpdfCheck(saved, c.qpdfPassword);
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        // A wrong password must fail, which shows the saved file is still encrypted.
        EXPECT_NE(testsupport::QpdfCheck(saved, "not-it").ExitCode, 0);
        if (testsupport::HaveProgram("pdftoppm")) {
            const auto renders =
                testsupport::CompareRenders(source, saved, c.qpdfPassword, c.qpdfPassword);
            EXPECT_TRUE(renders.Identical()) << renders.Message;
        }
    }
}

TEST_F(VeltranLibrary, RenderComparisonSeesAChangedPage) {
    // The oracle itself: identical files compare equal, a changed drawing does not.
    if (!testsupport::HaveProgram("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    const auto a = File("a.pdf", Pages(2));
    std::string changed = Pages(2);
    // Only the first "0 0 1 rg", page 1's fill colour, is changed from blue to red, so exactly
    // page 1 must differ.
    changed.replace(changed.find("0 0 1 rg"), 8, "1 0 0 rg");
    const auto b = File("b.pdf", changed);
    EXPECT_TRUE(testsupport::CompareRenders(a, a).Identical());
    const auto renders = testsupport::CompareRenders(a, b);
    EXPECT_FALSE(renders.Identical());
    EXPECT_EQ(renders.DifferingPages, std::vector<int>{1});
}

// A save whose output fails at its first byte, after 100 bytes, inside a stream or at its very
// last byte answers 0 and leaves the document as it was: saving it again into a good stream
// gives the bytes of a library that never failed. An encrypted document is enciphered object
// by object while it is written, so a failure must not leave it half enciphered either.
TEST_F(VeltranLibrary, FailedSaveAnswersZeroAndTheDocumentSavesAgain) {
    struct Source {
        std::string name;
        std::string bytes;
        std::u16string password;
    };
    // The plain source always runs; the RC4 source is added only when qpdf can make it.
    std::vector<Source> sources{{"plain", testsupport::TextPagesDocument(3), u""}};
    if (HaveQpdf()) {
        // RC4 and not AES, whose random vectors would make every save differ.
        const auto rc4 = Qpdf("rc4.pdf", sources[0].bytes,
                              "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --");
        sources.push_back({"rc4_encrypted", testsupport::ReadFileBytes(rc4), u"user"});
    }
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        // Loaded, with its content recompressed and page 2 selected, as the job leaves it.
        const auto prepare = [&](Library& library) {
            std::istringstream in(source.bytes);
            ASSERT_EQ(library.LoadFromStream(in, source.password), 1);
            library.CompressContent();
            ASSERT_EQ(library.SelectPage(2), 1);
        };
        Library reference;
        prepare(reference);
        std::ostringstream good;
        ASSERT_EQ(reference.SaveToStream(good), 1);
        const std::string expected = good.str();
        // The good output must contain a stream, so one failure point can fall inside stream data.
        ASSERT_NE(expected.find("stream"), std::string::npos);

        // FailurePoints gives named byte limits derived from the good output. Each limit runs on a
        // freshly prepared library.
        for (const auto& c : testsupport::FailurePoints(expected)) {
            SCOPED_TRACE(c.name);
            Library library;
            prepare(library);
            // The stream accepts c.limit bytes and then fails.
            testsupport::FailingStream failing(c.limit);
            EXPECT_EQ(library.SaveToStream(failing), 0);
            EXPECT_EQ(library.LastErrorCode(), 0);
            // What reached the stream before the failure must equal the same prefix of the good
            // save.
            EXPECT_EQ(failing.Taken(), expected.substr(0, c.limit));
            EXPECT_EQ(library.PageCount(), 3);
            std::ostringstream again;
            ASSERT_EQ(library.SaveToStream(again), 1);
            // EXPECT_TRUE on == reports a mismatch without printing both whole files.
            EXPECT_TRUE(again.str() == expected);
        }
    }
}

} // namespace
} // namespace pdfcore
