/*
 * Checks the PDF writer at two levels: WriteDocument fed a hand-built TkvSaveContent by
 * WriterFixture, and TkvPDFDocument::SaveToStream on a document loaded from built bytes. Each
 * fixture test sets fields on content, catalog, info or trailer before calling Save, which writes
 * into a string so that object bodies, cross-reference offsets and the trailer can be compared
 * byte for byte. The save numbers objects anew: catalog 1, information 2, page tree 3, then each
 * referenced object in store order. Each new number is recorded in NewNumber while the stored
 * values stay as they were. Failing streams, stream settings, versions, encryption and checks by
 * qpdf and by rendering cover the rest.
 */
#include "document_save.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "filters/filter.h"
#include "pdfalt/document.h"
#include "save_test_support.h"
#include "save_values.h"
#include "testsupport/corpus.h"
#include "testsupport/failing_stream.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"

namespace pdfalt {
namespace {

using testing::kTestTag;
using testing::ParseDict;
using testing::ParseValue;
using testing::XrefOffsets;

// Body of object `number` in the saved bytes; as the expected strings below show, it is the value
// alone, without the object header or end keyword.
std::string Body(const std::string& pdf, std::int32_t number) {
    return testing::ObjectBody(pdf, number);
}

// Used plain as one page's content in OutlinedSource and, Flate-compressed, as object 8 of the
// fixture; tests search decoded and decrypted output for this exact text.
const std::string kContent = "0 0 1 rg 20 20 120 80 re f BT /F1 18 Tf 30 150 Td (Saved) Tj ET";

// A two-page document held by hand the way the loader leaves one: a flat page list whose
// pages lost their /Parent, a shared font, a compressed content stream, one object that was
// read but is not in use, and an outline with one item per page.
class WriterFixture : public ::testing::Test {
protected:
    // Store order is 7, 8, 9, 12, 15, 16 at indexes 0 to 5; the tests read store.Item by these
    // indexes, and the save numbers the used ones 4 to 8 in this order.
    void SetUp() override {
        Add(7, "<< /Type /Page /MediaBox [0 0 200 200] /Contents 8 0 R "
               "/Resources << /Font << /F1 9 0 R >> >> >>");
        // Stored already compressed, so a save that does not decode must copy these exact bytes.
        AddStream(8, "<< /Filter /FlateDecode >>", CompressString(0, kContent, kLevelDefault));
        // Use count 2, since both pages name this font.
        Add(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 2);
        // Use count 0 and referred to by nothing, so the save must leave it out.
        Add(12, "(unused)", 0);
        Add(15, "<< /Type /Page /MediaBox [0 0 200 200] /Contents 16 0 R "
                "/Resources << /Font << /F1 9 0 R >> >> >>");
        // Plain content of 27 bytes, which becomes the /Length the save writes for it.
        AddStream(16, "<< >>", "1 0 0 rg 50 50 100 100 re f");
        // Only the two pages, index 0 (object 7) and index 4 (object 15); the page tree object is
        // created by the save.
        content.Pages = {store.Item(0), store.Item(4)};
        // The parentheses inside the title must come out escaped in the saved information
        // dictionary.
        info.Dict().Add("/Title", std::make_unique<TkvPDFStringObject>("(Saved (by) test)"));
        // /Unknown must be written along with the known key, not dropped.
        catalog.ViewerPreferences = std::make_unique<TkvPDFViewerPreferences>(
            ParseDict("<< /FitWindow true /Unknown 1 >>"));
        // A fixed identifier so the trailer text can be compared exactly.
        trailer.ID =
            ParseValue("[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");

        content.Store = &store;
        content.DocumentTag = kTestTag;
        content.Catalog = &catalog;
        content.Info = &info;
        content.Trailer = &trailer;
        // Collects status texts so tests can check which phases ran, in order.
        content.OnStatus = [this](const std::string& text) { statuses.push_back(text); };
    }

    // Every object gets generation 0 and, unless told otherwise, a use count of 1.
    void Add(std::int32_t number, const std::string& text, std::int32_t useCount = 1) {
        auto object = std::make_unique<TkvPDFIndirectObject>(kTestTag, number, 0, ParseValue(text));
        object->UseCount = useCount;
        store.Add(std::move(object));
    }
    // The dictionary carries no /Length; the save writes one from the data size.
    void AddStream(std::int32_t number, const std::string& dict, const std::string& data) {
        auto stream = std::make_unique<TkvPDFStreamObject>(ParseDict(dict));
        stream->Data = data;
        auto object =
            std::make_unique<TkvPDFIndirectObject>(kTestTag, number, 0, std::move(stream));
        object->UseCount = 1;
        store.Add(std::move(object));
    }

    // Writes into memory; the save leaves the fixture unchanged, so calling it again gives the
    // same bytes, which the failing-stream test relies on.
    std::string Save() {
        std::ostringstream out;
        WriteDocument(content, out);
        return out.str();
    }

    TkvPDFObjectStore store;
    TkvPDFCatalog catalog;
    TkvPDFInfo info;
    TkvPDFTrailer trailer;
    TkvSaveContent content;
    std::vector<std::string> statuses;
};

TEST_F(WriterFixture, LayoutOfAPlainSave) {
    // Written as /UseOutlines and /TwoColumnRight in the catalog body checked below.
    content.PageMode = 1;
    content.PageLayout = 4;
    // Entries kept without a record: written last, in their order, a key already written
    // (the document's own page mode) not again.
    catalog.Others.Add("/PageLabels", ParseValue("<< /Nums [0 << /S /r >>] >>"));
    catalog.Others.Add("/PageMode", ParseValue("/UseNone"));
    catalog.Others.Add("/StructTreeRoot", ParseValue("9 0 R")); // renumbered
    catalog.Others.Add("/Lang", ParseValue("(de)"));
    const std::string pdf = Save();

    // 17 bytes: the version line and a comment line of four high bytes, each ended by CR LF.
    EXPECT_EQ(pdf.substr(0, 17), "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n");
    // Catalog 1, information 2, root 3, then the five used objects from 4 in store order.
    const std::vector<std::int64_t> offsets = XrefOffsets(pdf);
    // The free entry 0 plus eight objects, matching /Size 9 in the trailer.
    ASSERT_EQ(offsets.size(), 9U);
    for (std::int32_t number = 1; number < 9; ++number) {
        Body(pdf, number);
    }
    // Keys come in a fixed order: type, page tree, mode, layout, viewer preferences, then the kept
    // entries; the /PageMode from Others is skipped because one was already written, and
    // /StructTreeRoot now points at 6, the new number of object 9.
    EXPECT_EQ(Body(pdf, 1), "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageMode /UseOutlines\r\n"
                            "/PageLayout /TwoColumnRight\r\n"
                            "/ViewerPreferences <<\r\n/FitWindow true\r\n/Unknown 1\r\n>>\r\n"
                            "/PageLabels <<\r\n/Nums [ 0 <<\r\n/S /r\r\n>> ]\r\n>>\r\n"
                            "/StructTreeRoot 6 0 R\r\n/Lang (de)\r\n>>");
    // Producer is added as UTF-16 text behind a byte order mark; the explicit length 42 keeps the
    // embedded NUL bytes at which a plain literal would end.
    EXPECT_EQ(Body(pdf, 2), "<<\r\n/Title (Saved \\(by\\) test)\r\n"
                            "/Producer (\xFE\xFF" +
                                std::string("\0K\0a\0v\0e\0l\0l\0a\0 \0Q\0u\0i\0l\0l\0b\0o\0x"
                                            "\0 \0V\0002\0.\0005",
                                            42) +
                                ")\r\n>>");
    // Objects 7 and 15 became 4 and 7, listed in the order of content.Pages.
    EXPECT_EQ(Body(pdf, 3), "<<\r\n/Type /Pages\r\n/Count 2\r\n/Kids [ 4 0 R 7 0 R ]\r\n>>");
    // References are rewritten to the new numbers (8 to 5, 9 to 6), and /Parent 3 0 R is added
    // back.
    EXPECT_EQ(Body(pdf, 4), "<<\r\n/Type /Page\r\n/MediaBox [ 0 0 200 200 ]\r\n"
                            "/Contents 5 0 R\r\n/Resources <<\r\n/Font <<\r\n/F1 6 0 R\r\n>>\r\n"
                            ">>\r\n/Parent 3 0 R\r\n>>");
    // Nothing asked for decoding: the Flate stream is written as it was read.
    const std::string flate = CompressString(0, kContent, kLevelDefault);
    EXPECT_EQ(Body(pdf, 5), "<<\r\n/Filter /FlateDecode\r\n/Length " +
                                std::to_string(flate.size()) + "\r\n>>\r\nstream\r\n" + flate +
                                "\r\nendstream");
    // Object 8 is the old 16; its /Length 27 is counted from the data.
    EXPECT_EQ(Body(pdf, 8), "<<\r\n/Length 27\r\n>>\r\nstream\r\n1 0 0 rg 50 50 100 100 re f"
                            "\r\nendstream");
    // Object 12 had use count 0 and is not written.
    EXPECT_EQ(pdf.find("(unused)"), std::string::npos);
    EXPECT_NE(pdf.find("trailer\r\n<<\r\n/Size 9\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n"
                       "/ID [ <00112233445566778899AABBCCDDEEFF> "
                       "<00112233445566778899AABBCCDDEEFF> ]\r\n>>\r\nstartxref\r\n"),
              std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 7), "%%EOF\r\n");
    // No outline phase appears, since content.Outlines is unset.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Building Objects...", "Writing Pages",
                                                  "Writing Cross-Reference Table"}));
    // The document keeps its objects as they were; only the numbers of the save are new.
    EXPECT_EQ(store.Item(0)->NewNumber, 4);
    EXPECT_EQ(store.Item(3)->NewNumber, 0);
    EXPECT_EQ(As<TkvPDFStreamObject>(store.Item(1)->Value.get())->Data, flate);
}

TEST_F(WriterFixture, OutlinesGoToTheSaveTimeStore) {
    // Root and one item carry numbers 30 and 31, which the save replaces with numbers after the
    // five used objects.
    TkvOutlineItemView root;
    root.ObjectNumber = 30;
    TkvOutlineItemView item;
    item.ObjectNumber = 31;
    const auto dict = ParseDict("<< /Title (Page two) /Dest [15 0 R /Fit] >>");
    item.Dict = dict.get();
    root.Children.push_back(item);
    content.Outlines = &root;
    // Any warning fails the test, so the destination naming object 15 must resolve.
    content.OnWarning = [](const std::string& text) { FAIL() << text; };
    const std::string pdf = Save();

    // Objects 1 to 10 plus the free entry.
    EXPECT_EQ(XrefOffsets(pdf).size(), 11U);
    EXPECT_EQ(Body(pdf, 1), "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/Outlines 9 0 R\r\n"
                            "/ViewerPreferences <<\r\n/FitWindow true\r\n/Unknown 1\r\n>>\r\n>>");
    // Root becomes 9 and its only child 10; with one child, /First and /Last match and /Count is
    // 1.
    EXPECT_EQ(Body(pdf, 9),
              "<<\r\n/Type /Outlines\r\n/First 10 0 R\r\n/Last 10 0 R\r\n/Count 1\r\n>>");
    // The destination's page 15 is now 7; the item's own keys come first, then /Parent.
    EXPECT_EQ(Body(pdf, 10), "<<\r\n/Dest [ 7 0 R /Fit ]\r\n/Title (Page two)\r\n"
                             "/Parent 9 0 R\r\n>>");
    // Outlines are built before any other phase is reported.
    EXPECT_EQ(statuses.front(), "Building Outlines...");
}

// Loading keeps every object it met; the save writes only those the written file refers to.
// A stream's length object is written directly as /Length, so alone it is dropped.
TEST_F(WriterFixture, ObjectsNothingWrittenRefersToAreLeftOut) {
    // Streams 40 and 43 take their /Length from indirect objects 41 and 42.
    AddStream(40, "<< /Length 41 0 R >>", "q Q");
    Add(41, "3");
    AddStream(43, "<< /Length 42 0 R >>", "Q");
    Add(42, "1");
    Add(44, "<< /Orphan true >>");
    // The open action refers to both streams, so both are written.
    catalog.OpenAction = ParseValue("<< /S /JavaScript /JS 40 0 R /Next 43 0 R >>");
    info.Dict().Add("/Extra", ParseValue("42 0 R")); // also a length, but named here too
    const std::string pdf = Save();

    // 1 to 3, the five used objects of the fixture from 4, then 40, 43 and 42 in store order.
    EXPECT_EQ(XrefOffsets(pdf).size(), 12U);
    // 40 and 43 become 9 and 10 in store order.
    EXPECT_NE(Body(pdf, 1).find("/OpenAction <<\r\n/S /JavaScript\r\n/JS 9 0 R\r\n/Next 10 0 R"),
              std::string::npos);
    // Length object 41 is resolved and written directly as the number 3.
    EXPECT_EQ(Body(pdf, 9), "<<\r\n/Length 3\r\n>>\r\nstream\r\nq Q\r\nendstream");
    // 42 is still written, as object 11, because the information dictionary names it.
    EXPECT_EQ(Body(pdf, 11), "1");
    EXPECT_NE(Body(pdf, 2).find("/Extra 11 0 R"), std::string::npos);
    // Object 44 is in the store, but nothing written refers to it.
    EXPECT_EQ(pdf.find("/Orphan"), std::string::npos);
    EXPECT_EQ(store.Item(6)->NewNumber, 9);  // 40
    EXPECT_EQ(store.Item(7)->NewNumber, 0);  // 41: only a stream's length
    EXPECT_EQ(store.Item(10)->NewNumber, 0); // 44: nothing refers to it
}

TEST_F(WriterFixture, StreamSettingsReachEveryStream) {
    // Decoding first turns the Flate content back to text, then method 1 re-encodes it as
    // RunLength; RunLength ignores the level, so the expected bytes use level 0.
    content.Streams = {.DecodeFilters = true, .Compress = true, .Method = 1, .Level = 3};
    const std::string pdf = Save();
    const std::string runLength = CompressString(1, kContent, 0);
    EXPECT_EQ(Body(pdf, 5), "<<\r\n/Filter /RunLengthDecode\r\n/Length " +
                                std::to_string(runLength.size()) + "\r\n>>\r\nstream\r\n" +
                                runLength + "\r\nendstream");
}

TEST_F(WriterFixture, VersionTextFollowsTheHeader) {
    // Each version sets the first line; its first 10 bytes are "%PDF-", the version text and CR
    // LF.
    const std::pair<TkvPDFVersion, const char*> versions[] = {{TkvPDFVersion::pvPDF10, "1.0"},
                                                              {TkvPDFVersion::pvPDF13, "1.3"},
                                                              {TkvPDFVersion::pvPDF17, "1.7"},
                                                              {TkvPDFVersion::pvPDF20, "2.0"}};
    for (const auto& [version, text] : versions) {
        content.Version = version;
        EXPECT_EQ(Save().substr(0, 10), std::string("%PDF-") + text + "\r\n");
    }
}

TEST_F(WriterFixture, AFailingOutputRaisesWhereItFails) {
    // Takes the first 100 bytes, then fails the write.
    testsupport::FailingStream out(100);
    // The error comes out of WriteDocument itself, and the bytes taken before the failure equal
    // the start of a good save.
    EXPECT_EQ(ErrorOf([&] { WriteDocument(content, out); }), "Stream write error");
    EXPECT_EQ(out.Taken(), Save().substr(0, 100));
}

// Two pages, each with its outline item, so that every save also rebuilds the outline.
std::string OutlinedSource() {
    // Contents 5 and 6 differ only in encoding, plain and Flate, so decoding settings change one
    // stream; outline items 8 and 9 point at pages 3 and 4.
    return testsupport::PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>")
        .Object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
        .Stream(5, "", kContent)
        .Stream(6, "/Filter /FlateDecode", CompressString(0, kContent, kLevelDefault))
        .Object(7, "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>")
        .Object(8, "<< /Title (One) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /Fit] >>")
        .Object(9, "<< /Title (Two) /Parent 7 0 R /Prev 8 0 R /Dest [4 0 R /Fit] >>")
        .Trailer("/Root 1 0 R")
        .Build();
}

// A save whose output fails at its first byte, after 100 bytes, inside a stream or at its very
// last byte raises EWriteError and leaves the document as it was: saving it again into a good
// stream gives the bytes of a document that never failed.
TEST(SaveToStream, FailedSaveRaisesAndTheDocumentSavesAgain) {
    // The reference and each failing attempt get the same load and settings, so all must write the
    // same bytes.
    const auto prepare = [](TkvPDFDocument& document) {
        ASSERT_TRUE(document.LoadFromBytes(OutlinedSource()));
        document.EnableFilterDecoding();
        document.SetCompression(0, 3);
    };
    TkvPDFDocument reference;
    prepare(reference);
    std::ostringstream good;
    // The output of a save that never failed, compared against below.
    reference.SaveToStream(good, 2);
    const std::string expected = good.str();
    // The output must contain the outline and a stream, so that failure points can fall inside
    // them.
    ASSERT_NE(expected.find("/Title (Two)"), std::string::npos);
    ASSERT_NE(expected.find("stream"), std::string::npos);

    // Each case gives a name and a byte limit at which the output fails.
    for (const auto& c : testsupport::FailurePoints(expected)) {
        SCOPED_TRACE(c.name);
        TkvPDFDocument document;
        prepare(document);
        testsupport::FailingStream failing(c.limit);
        EXPECT_EQ(ErrorOf([&] { document.SaveToStream(failing, 2); }), "Stream write error");
        // The bytes taken before the failure must be the start of the good output.
        EXPECT_EQ(failing.Taken(), expected.substr(0, c.limit));
        // After a failed save, the document stays loaded, and a second save must match the
        // reference byte for byte.
        EXPECT_TRUE(document.IsLoaded());
        std::ostringstream again;
        document.SaveToStream(again, 2);
        EXPECT_TRUE(again.str() == expected);
    }
}

TEST_F(WriterFixture, RealReadersAcceptTheOutput) {
    // Skipped where qpdf cannot be run.
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    testsupport::TempDir dir;
    // Five ways of writing streams: as read, decoded, decoded and Flate-compressed, decoded and
    // RunLength-compressed, and compressed with armour.
    const struct {
        const char* name;
        TkvStreamSaveSettings settings;
    } saves[] = {
        {"as_read", {}},
        {"decoded", {.DecodeFilters = true}},
        {"flate_max", {.DecodeFilters = true, .Compress = true, .Method = 0, .Level = 3}},
        {"runlength", {.DecodeFilters = true, .Compress = true, .Method = 1, .Level = 0}},
        {"armoured", {.Compress = true, .Method = 0, .Level = 1, .Armour = true, .ArmourKind = 1}},
    };
    std::filesystem::path first;
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        content.Streams = save.settings;
        const auto path = dir / (std::string(save.name) + ".pdf");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, Save()));
        // qpdf's check must exit with 0 for each file.
        const auto check = testsupport::QpdfCheck(path);
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        // The first file, saved as read, is the reference; where pdftoppm exists, every later save
        // must render identically to it with two pages.
        if (first.empty()) {
            first = path;
        } else if (testsupport::HaveProgram("pdftoppm")) {
            const auto renders = testsupport::CompareRenders(first, path);
            EXPECT_TRUE(renders.Identical()) << renders.Message;
            EXPECT_EQ(renders.PagesA, 2);
        }
    }
}

TEST_F(WriterFixture, EncryptedOutputOpensInQpdf) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    testsupport::TempDir dir;
    // Both the 40-bit and 128-bit levels are written and checked.
    for (const auto level : {TkvPDFEncryptionLevel::el40bit, TkvPDFEncryptionLevel::el128bit}) {
        SCOPED_TRACE(static_cast<int>(level));
        // The encryptor is built from the information dictionary's creation date.
        const TkvPDFEncryption encryptor(testing::EncryptionSettings(level, "owner-pw", "user-pw"),
                                         info.GetCreationDate());
        content.Encryptor = &encryptor;
        content.Streams = {.DecodeFilters = true, .Compress = true, .Method = 0, .Level = 2};
        const std::string pdf = Save();
        // The encryption dictionary comes last and is not encrypted itself.
        const std::string encryptBody = Body(pdf, 9);
        EXPECT_NE(encryptBody.find(level == TkvPDFEncryptionLevel::el40bit
                                       ? "/V 1\r\n/R 2\r\n/Length 40"
                                       : "/V 2\r\n/R 3\r\n/Length 128"),
                  std::string::npos);
        // The trailer points at it.
        EXPECT_NE(pdf.find("/Encrypt 9 0 R\r\n"), std::string::npos);
        // The trailer names the encryptor's identifier twice.
        const std::string id =
            "<" +
            HexText(std::string_view(reinterpret_cast<const char*>(encryptor.FileIDValue().data()),
                                     16)) +
            ">";
        EXPECT_NE(pdf.find("/ID [ " + id + " " + id + " ]"), std::string::npos);
        // The title no longer appears as readable text.
        EXPECT_EQ(pdf.find("Saved (by)"), std::string::npos);

        const auto path = dir / "encrypted.pdf";
        ASSERT_TRUE(testsupport::WriteFileBytes(path, pdf));
        // Both the user and the owner password must open the file.
        for (const char* password : {"user-pw", "owner-pw"}) {
            const auto check = testsupport::QpdfCheck(path, password);
            EXPECT_EQ(check.ExitCode, 0) << check.Output;
        }
        const auto plain = dir / "plain.pdf";
        // qpdf decrypts to an uncompressed form, in which title and content can be found as plain
        // text.
        ASSERT_EQ(testsupport::RunCommand("qpdf --password=user-pw --decrypt --qdf "
                                          "--object-streams=disable " +
                                          testsupport::ShellQuote(path.string()) + " " +
                                          testsupport::ShellQuote(plain.string())),
                  0);
        const std::string decrypted = testsupport::ReadFileBytes(plain);
        EXPECT_NE(decrypted.find("(Saved \\(by\\) test)"), std::string::npos);
        EXPECT_NE(decrypted.find(kContent), std::string::npos);
        // The Producer, a UTF-16 text, decrypts to its text.
        const auto json = dir / "objects.json";
        // qpdf's JSON names the Producer as a Unicode string, showing it decrypted to its text.
        testsupport::RunCommand("qpdf --json=2 --json-key=qpdf --password=user-pw " +
                                testsupport::ShellQuote(path.string()) + " > " +
                                testsupport::ShellQuote(json.string()));
        EXPECT_NE(testsupport::ReadFileBytes(json).find("\"u:Kavella Quillbox V2.5\""),
                  std::string::npos);
    }
}

} // namespace
} // namespace pdfalt
