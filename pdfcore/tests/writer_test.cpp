/*
 * Tests WriteToStream by loading small documents, built with PdfBuilder or converted by qpdf, and
 * writing them into memory. ReadLayout parses each written file's cross-reference table without
 * the library's reader. The output is then checked against golden bytes, expected table entries,
 * the order of objects by offset, or a reload. Cases cover free gaps in numbering, an object that
 * cannot be parsed, a dropped /XRefStm, a huge object number, a stream that fails mid-write,
 * object streams written as plain objects, and encrypted files written again with their own key.
 */
#include "write/writer.h"

#include "document.h"
#include "tests/xref_options.h"
#include "testsupport/corpus.h"
#include "testsupport/failing_stream.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"
#include "writer_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace pdfcore {
namespace {

using testsupport::PdfBuilder;
using testwriter::ReadLayout;

// Catalog 1, pages 2, one page 3 with a content stream 4.
PdfBuilder OnePage() {
    return testsupport::OnePagePdf("BT ET");
}

// EXPECT rather than ASSERT, so the caller still gets whatever bytes reached the string when the
// write fails.
std::string Write(TPDFDocument& document, TPDFWriteState& state) {
    std::ostringstream out;
    EXPECT_TRUE(WriteToStream(document, state, out));
    return out.str();
}

// Gives a readable placeholder instead of dereferencing when As yields null, so a wrong type fails
// the comparison rather than the test run.
std::string StringValue(const TPDFObject* object) {
    const auto* string = As<TPDFString>(object);
    return string != nullptr ? string->Value : "<not a string>";
}

// Each call uses a fresh document and write state. The password defaults to empty for unencrypted
// sources.
std::string LoadAndWrite(const std::string& file, const std::u16string& password = u"") {
    TPDFDocument document;
    EXPECT_EQ(document.LoadFromBytes(file, password), TPDFDocument::kLoaded);
    TPDFWriteState state;
    return Write(document, state);
}

TEST(WriteToStream, WholeDocumentIsGolden) {
    // Loading stands on page 1, which gives the page a /Contents array ending in a new marked
    // stream 5; the rest is written as held.
    const std::string expected =
        "%PDF-1.4\n"
        "%\xE2\xE3\xCF\xD3\n"
        "1 0 obj\n<<\n/Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n"
        "2 0 obj\n<<\n/Type /Pages\n/Kids [ 3 0 R ]\n/Count 1\n>>\nendobj\n"
        "3 0 obj\n<<\n/Type /Page\n/Parent 2 0 R\n"
        "/MediaBox [ 0 0 612 792 ]\n/Contents [ 4 0 R 5 0 R ]\n>>\nendobj\n"
        "4 0 obj\n<<\n/Length 5\n>>\nstream\nBT ET\nendstream\nendobj\n"
        "5 0 obj\n<<\n/Length 0\n/LC /mZrq\n>>\nstream\n\nendstream\nendobj\n"
        "xref\n0 6\n"
        "0000000000 65535 f \n"
        "0000000015 00000 n \n"
        "0000000064 00000 n \n"
        "0000000123 00000 n \n"
        "0000000222 00000 n \n"
        "0000000276 00000 n \n"
        "trailer\n<<\n/Size 6\n/Root 1 0 R\n>>\n"
        "startxref\n335\n%%EOF\n";
    // Offsets in the golden text can be traced. The two header lines take 9 and 6 bytes, so object
    // 1 starts at 15. Object 1 is 49 bytes long, so object 2 starts at 64. Object 5 at 276 is 59
    // bytes long, so "xref" sits at 335, the value after startxref.
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(OnePage().Build(), u""), TPDFDocument::kLoaded);
    TPDFWriteState state;
    const std::string written = Write(document, state);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(ReadLayout(written).Error, "");
    // SavedSize must count exactly the bytes handed to the stream.
    EXPECT_EQ(state.SavedSize, static_cast<std::int64_t>(written.size()));
    // The document is unchanged by the write: a second write gives the same bytes.
    EXPECT_EQ(Write(document, state), written);
}

TEST(WriteToStream, TableCases) {
    struct Case {
        const char* name;
        std::string file;
        // In-use offsets depend on the exact byte layout, so only free entries have their offset
        // (0) compared.
        std::map<int, testwriter::TableEntry> mustHave; // offsets of in-use entries not compared
        const char* objectText;                         // must occur in the output
        const char* trailerLacks;
    };
    const Case cases[] = {
        {"gap_in_numbers_is_free",
         OnePage().Object(6, "(six)").Build(),
         // The marked stream of page 1 gets number 7, one above the highest.
         {{0, {0, 65535, false}}, {5, {0, 0, false}}, {6, {0, 0, true}}, {7, {0, 0, true}}},
         "6 0 obj\n(six)\nendobj\n",
         ""},
        {"unparsable_object_is_null",
         OnePage().Object(9, ")").Build(),
         {{9, {0, 0, true}}},
         "9 0 obj\nnull\nendobj\n",
         ""},
        {"xrefstm_is_removed",
         [] {
             // Adds a /XRefStm key to the source trailer; the written trailer must not carry it.
             testsupport::XrefOptions options;
             options.trailerExtra = "/XRefStm 12345";
             return OnePage().Build(options);
         }(),
         {},
         "",
         "/XRefStm"},
        {"generation_kept",
         OnePage().Object(6, "(g)", 7).Build(),
         {{6, {0, 7, true}}},
         "6 7 obj\n(g)\nendobj\n",
         ""},
    };
    // SCOPED_TRACE tags every failure with the case name, because the loop shares one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = LoadAndWrite(c.file);
        const testwriter::FileLayout layout = ReadLayout(written);
        ASSERT_EQ(layout.Error, "");
        for (const auto& [number, entry] : c.mustHave) {
            SCOPED_TRACE(number);
            ASSERT_EQ(layout.Entries.count(number), 1u);
            EXPECT_EQ(layout.Entries.at(number).InUse, entry.InUse);
            EXPECT_EQ(layout.Entries.at(number).Generation, entry.Generation);
            if (!entry.InUse) {
                EXPECT_EQ(layout.Entries.at(number).Offset, entry.Offset);
            }
        }
        EXPECT_NE(written.find(c.objectText), std::string::npos);
        // An empty trailerLacks skips the trailer check.
        if (*c.trailerLacks != '\0') {
            EXPECT_EQ(layout.Trailer.find(c.trailerLacks), std::string::npos) << layout.Trailer;
        }
    }
}

// The numbers of the in-use objects of a written file, in the order of their offsets.
std::vector<int> WrittenOrder(const std::string& written) {
    // Pairs of (offset, number) sorted by offset give the output order. For example, entries 1@15,
    // 2@64 and 3@40 give 1, 3, 2.
    const testwriter::FileLayout layout = ReadLayout(written);
    EXPECT_EQ(layout.Error, "");
    std::vector<std::pair<std::int64_t, int>> placed;
    for (const auto& [number, entry] : layout.Entries) {
        if (entry.InUse) {
            placed.emplace_back(entry.Offset, number);
        }
    }
    std::sort(placed.begin(), placed.end());
    std::vector<int> order;
    for (const auto& [offset, number] : placed) {
        order.push_back(number);
    }
    return order;
}

TEST(WriteToStream, ObjectsGoOutInObjectListOrder) {
    // The object list follows the source's offsets, with objects of object streams (which
    // have no offset of their own) first and new objects last; the numbers play no part.
    struct Case {
        const char* name;
        std::string file;
        std::vector<int> order;
        const char* objectText; // must occur in the output
    };
    // In the source, objects come in the order 3, 5, 1, 4, 2, so the expected output keeps that
    // order and adds the new stream 6 at the end.
    const auto shuffled = [] {
        // Page 3 has no /Contents, so loading gives it a new marked stream 6.
        return PdfBuilder()
            .Object(3, "<< /Type /Page /Parent 2 0 R >>")
            .Object(5, "(five)")
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(4, "(four)")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Trailer("/Root 1 0 R")
            .Build();
    };
    // Object 5, the object stream, is absent from the expected order. Its two members come first,
    // the objects with offsets follow in source order, and new objects come last.
    const auto withObjectStream = [] {
        // Object stream 5 holds 6 and 4, in that order; the cross-reference stream is 7 and
        // page 3's new marked stream 8.
        const std::string objects = "(six) (four)";
        // Pairs of number and offset inside the objects text. "(six) " is 6 bytes, so 6 is at 0
        // and 4 is at 6; /First is the header's 8 bytes.
        const std::string header = "6 0 4 6 ";
        PdfBuilder builder;
        builder
            .Stream(5, "/Type /ObjStm /N 2 /First " + std::to_string(header.size()),
                    header + objects)
            .Object(3, "<< /Type /Page /Parent 2 0 R >>")
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        // Builds a classic file only to take its body: the cut keeps everything up to the newline
        // before "xref", so the old table is dropped.
        const std::string classic = builder.Raw("").Build();
        const std::string body = classic.substr(0, classic.find("\nxref\n") + 1);
        // The body is a prefix of the classic file, so offsets taken from the builder stay valid
        // in the new file.
        const auto at = [&](int number) { return static_cast<int>(builder.OffsetOf(number)); };
        // Rows follow the cross-reference stream types: 1 gives an offset and generation, and 2
        // gives the containing stream and an index. Object 4 is at index 1 and object 6 at index
        // 0, matching the header.
        return XrefStreamFile(body, 7,
                              {{0, 0, 255},
                               {1, at(1), 0},
                               {1, at(2), 0},
                               {1, at(3), 0},
                               {2, 5, 1},
                               {1, at(5), 0},
                               {2, 5, 0}});
    };
    const Case cases[] = {
        {"classic_table", shuffled(), {3, 5, 1, 4, 2, 6}, "5 0 obj\n(five)\nendobj\n"},
        {"object_stream", withObjectStream(), {4, 6, 3, 1, 2, 7, 8}, "4 0 obj\n(four)\nendobj\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = LoadAndWrite(c.file);
        EXPECT_EQ(WrittenOrder(written), c.order);
        EXPECT_NE(written.find(c.objectText), std::string::npos);
    }
}

// A file whose table has two subsections: objects 1 to 3 and object 2000000000.
std::string FileWithHugeNumber() {
    // The table is built alongside the body, and each offset is taken before its object is
    // appended.
    const std::string objects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R >>", "(far)"};
    std::string file = "%PDF-1.4\n";
    std::string table = "xref\n0 4\n" + XRefEntryText(0, 65535, false);
    for (int i = 0; i < 4; ++i) {
        // A new subsection header is placed before the fourth entry, so the far object is listed
        // on its own rather than after two billion free lines.
        if (i == 3) {
            table += "2000000000 1\n";
        }
        table += XRefEntryText(static_cast<std::int64_t>(file.size()), 0, true);
        file += (i == 3 ? std::string("2000000000") : std::to_string(i + 1)) + " 0 obj\n" +
                objects[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    // The trailer's /Size is one above the far object's number, as the highest number requires.
    return file + table + "trailer\n<< /Size 2000000001 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

TEST(WriteToStream, HugeObjectNumberGivesRunsOfEntries) {
    // One object numbered two billion among a few: the table lists runs instead of writing
    // gigabytes of free entries.
    const std::string written = LoadAndWrite(FileWithHugeNumber());
    const testwriter::FileLayout layout = ReadLayout(written);
    ASSERT_EQ(layout.Error, "");
    // The second run holds two entries: the far object and the number just after it.
    EXPECT_EQ(layout.Subsections, (std::map<std::string, int>{{"0 4", 4}, {"2000000000 2", 2}}));
    EXPECT_NE(written.find("2000000000 0 obj\n(far)\nendobj\n"), std::string::npos);
    // A file with filler entries would run to gigabytes, so a small bound proves that runs were
    // used.
    EXPECT_LT(written.size(), 2000u);
}

TEST(WriteToStream, FailedWriteKeepsWhatWasWrittenAndReturnsToThePage) {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R >>")
        .Object(4, "<< /Type /Page /Parent 2 0 R >>")
        .Trailer("/Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(builder.Build(), u""), TPDFDocument::kLoaded);
    // Moves away from page 1, so the test can check that the failed write leaves the current page
    // where it was.
    document.PageTree().GoToPage(2);
    // The stream takes 100 bytes and then fails, as the size check on Taken shows.
    testsupport::FailingStream out(100);
    TPDFWriteState state;
    EXPECT_FALSE(WriteToStream(document, state, out));
    EXPECT_EQ(out.Taken().size(), 100u);
    EXPECT_TRUE(out.Taken().starts_with("%PDF-1.4\n%"));
    // SavedSize records the progress made before the failure and can never exceed what the stream
    // took.
    EXPECT_GT(state.SavedSize, 0);
    EXPECT_LE(state.SavedSize, 100);
    EXPECT_EQ(document.PageTree().CurrentPage(), 2);
}

// Variants made by qpdf at test time.
class WriteToStreamWithQpdf : public ::testing::Test {
protected:
    // The fixture's tests are skipped rather than failed on machines without qpdf.
    void SetUp() override {
        if (!testsupport::HaveProgram("qpdf")) {
            GTEST_SKIP() << "qpdf is not installed";
        }
    }
    // Runs qpdf with `arguments` on a source file made of `source`; returns the output bytes.
    std::string Qpdf(const std::string& source, const std::string& arguments) {
        const auto in = m_temp / "in.pdf";
        const auto out = m_temp / "out.pdf";
        testsupport::WriteFileBytes(in, source);
        // Paths are shell-quoted and all output is discarded. Exit status 3, qpdf's
        // success-with-warnings code, is accepted as well as 0.
        const int status = testsupport::RunCommand(
            "qpdf " + arguments + " " + testsupport::ShellQuote(in.string()) + " " +
            testsupport::ShellQuote(out.string()) + " >/dev/null 2>&1");
        EXPECT_TRUE(status == 0 || status == 3) << arguments;
        return testsupport::ReadFileBytes(out);
    }
    // Checks through a separate file, so the qpdf input and output files stay untouched.
    testsupport::QpdfCheckResult Check(const std::string& file, const std::string& password = {}) {
        const auto path = m_temp / "check.pdf";
        testsupport::WriteFileBytes(path, file);
        return testsupport::QpdfCheck(path, password);
    }
    testsupport::TempDir m_temp;
};

TEST_F(WriteToStreamWithQpdf, ObjectStreamsBecomePlainObjects) {
    const std::string source =
        Qpdf(OnePage().Object(5, "<< /Title (T) >>").Trailer("/Root 1 0 R /Info 5 0 R").Build(),
             "--object-streams=generate");
    // Makes sure qpdf really produced an object stream; otherwise the test would prove nothing.
    ASSERT_NE(source.find("/ObjStm"), std::string::npos);
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(source, u""), TPDFDocument::kLoaded);
    // Takes the container of the last compressed record; the checks below only need one.
    std::int32_t container = 0;
    for (const auto& record : document.Objects()) {
        if (record->Compressed) {
            container = record->ObjectStreamNumber;
        }
    }
    ASSERT_GT(container, 0);
    TPDFWriteState state;
    const std::string written = Write(document, state);
    const testwriter::FileLayout layout = ReadLayout(written);
    ASSERT_EQ(layout.Error, "");
    // The container is written as a free entry, while its members become in-use entries.
    EXPECT_FALSE(layout.Entries.at(container).InUse);
    EXPECT_EQ(layout.Entries.at(container).Generation, 0);
    EXPECT_EQ(written.find("/ObjStm"), std::string::npos);
    // Neither a cross-reference stream nor a /XRefStm key may appear, since both contain "/XRef".
    EXPECT_EQ(written.find("/XRef"), std::string::npos);
    for (const auto& record : document.Objects()) {
        if (record->Compressed) {
            EXPECT_TRUE(layout.Entries.at(record->ObjectNumber).InUse) << record->ObjectNumber;
        }
    }
    // Check is run again only to print qpdf's output when the first run fails.
    EXPECT_TRUE(Check(written).Passed()) << Check(written).Output;
}

TEST_F(WriteToStreamWithQpdf, EncryptedDocumentIsEncryptedAgainWithItsOwnKey) {
    struct Case {
        const char* name;
        const char* encrypt;
    };
    // The three cases cover RC4 and AES at 128 bits and AES at 256 bits, all with the user
    // password "user".
    const Case cases[] = {
        {"rc4_128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --"},
        {"aes_128", "--encrypt user owner 128 --use-aes=y --"},
        {"aes_256", "--encrypt user owner 256 --"},
    };
    const std::string plain = OnePage()
                                  .Object(5, "<< /Title (Secret title) >>")
                                  .Trailer("/Root 1 0 R /Info 5 0 R")
                                  .Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Qpdf(plain, c.encrypt);
        TPDFDocument document;
        ASSERT_EQ(document.LoadFromBytes(source, u"user"), TPDFDocument::kLoaded);
        // The Encrypt text and /ID are kept so the reload can show that the same key material was
        // written.
        const std::string encryptBefore = document.Trailer()->GetValue("Encrypt", true)->PDFText();
        const std::string idBefore = document.Trailer()->GetValue("ID")->PDFText();
        TPDFWriteState state;
        const std::string written = Write(document, state);
        ASSERT_EQ(ReadLayout(written).Error, "");
        // Strings and streams went out enciphered.
        EXPECT_EQ(written.find("Secret title"), std::string::npos);
        EXPECT_EQ(written.find("BT ET"), std::string::npos);
        // The document in memory is still plain, and it reopens with the same password.
        EXPECT_EQ(document.Trailer()->GetValue("Encrypt", true)->PDFText(), encryptBefore);
        const auto* info = As<TPDFDictionary>(document.Trailer()->GetValue("Info", true));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(StringValue(info->GetValue("Title", true)), "Secret title");

        TPDFDocument again;
        ASSERT_EQ(again.LoadFromBytes(written, u"user"), TPDFDocument::kLoaded);
        EXPECT_EQ(again.Trailer()->GetValue("Encrypt", true)->PDFText(), encryptBefore);
        EXPECT_EQ(again.Trailer()->GetValue("ID")->PDFText(), idBefore);
        const auto* title = As<TPDFDictionary>(again.Trailer()->GetValue("Info", true));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(StringValue(title->GetValue("Title", true)), "Secret title");
        // The first content stream is page 1's original stream, which must decode back to its
        // plain text.
        EXPECT_EQ(again.PageTree().ContentList().front()->Decode(), "BT ET");
        const auto check = Check(written, "user");
        EXPECT_TRUE(check.Passed()) << check.Output;
    }
}

} // namespace
} // namespace pdfcore
