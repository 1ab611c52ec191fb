/*
 * Tests saving a loaded document with TkvPDFDocument::SaveToFile. SaveFixture writes a built
 * source PDF to a temporary folder and loads it. Its Save helper writes the document under a name
 * and returns the bytes. Reloaded opens a saved file again and reaches into its internal state
 * through TkvDocumentAccess to find pages, contents, image XObjects and filters. Settings made
 * with EnableFilterDecoding and SetCompression stay on the document across later saves in the same
 * test, so the order of calls inside a test decides what each save writes. Where qpdf and pdftoppm
 * are installed, outputs are also checked structurally and rendered against the source.
 */
#include "pdfalt/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "document_access.h"
#include "document_save.h"
#include "filters/filter.h"
#include "pdfalt/errors.h"
#include "save_test_support.h"
#include "save_values.h"
#include "tests/error_text.h"
#include "testsupport/corpus.h"
#include "testsupport/lossless_compare.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"

namespace pdfalt {
namespace {

using testing::ObjectBody;
using testing::Pixels;
using testing::PngEncode;
using testsupport::PdfBuilder;

// Page 1 draws Im1 scaled to 100 by 100 at 50,50, a blue square, and both DCT images at 40 by 40.
// Tests compare decoded stream data with these strings byte for byte, so any edit changes every
// expected compressed form such as Flate(kPage1, kLevelMaximum).
const std::string kPage1 = "q 100 0 0 100 50 50 cm /Im1 Do Q 0 0 1 rg 10 10 30 30 re f "
                           "q 40 0 0 40 150 150 cm /Jp Do Q q 40 0 0 40 150 100 cm /Jq Do Q";
const std::string kPage2 = "1 0 0 rg 20 20 160 160 re f";
// The text operators need font F1, which only page 3's resources define (object 11 names object
// 15). The encryption test also searches decrypted output for this exact string.
const std::string kPage3 = "0 1 0 rg 40 40 60 60 re f BT /F1 24 Tf 20 150 Td (Three) Tj ET";
// A 2x2 grey baseline JPEG. The writer hands DCT data on byte for byte.
const std::string kJpeg = HexToBytes(
    "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a18161618"
    "3123251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffc000"
    "0b080002000201011100ffc40014000100000000000000000000000000000001ffc4001410010000000000000000"
    "0000000000000000ffda0008010100003f001fffd9");
// 8 * 8 * 3 = 192 bytes, one byte per RGB component of the 8 by 8 image in object 7.
const std::string kImage = Pixels(8 * 8 * 3);

// Method 0 is the method that SetCompression(0, level) selects, so expected saved bytes can be
// computed here. The saves show level 3 giving kLevelMaximum, level 2 giving kLevelDefault and
// level 0 giving kLevelNone.
std::string Flate(std::string_view data, int level = kLevelDefault) {
    return CompressString(0, data, level);
}

// Three pages over a nested page tree (2 -> 3 -> pages 4, 5; 2 -> 10 -> page 11), with content
// streams under Flate, ASCIIHex + Flate and RunLength, an 8x8 RGB image under Flate with a PNG
// predictor, and two DCT images, one of them behind ASCII85.
std::string SourcePdf(const std::string& catalogExtra = "",
                      const std::vector<std::pair<int, std::string>>& extraObjects = {}) {
    // Objects 1 to 16 are used here, so callers give extra objects numbers from 20 upward. Extra
    // objects may be reached through catalogExtra.
    PdfBuilder builder;
    // /MediaBox sits only on the root node 2, so every page inherits it. Page 5 has no /Resources
    // because its content uses only colour and rectangle operators.
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 3 /MediaBox [0 0 200 200] >>")
        .Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>")
        .Object(4, "<< /Type /Page /Parent 3 0 R /Contents 6 0 R /Resources << /XObject "
                   "<< /Im1 7 0 R /Jp 13 0 R /Jq 14 0 R >> >> >>")
        .Object(5, "<< /Type /Page /Parent 3 0 R /Contents 9 0 R >>")
        .Stream(6, "/Filter /FlateDecode", Flate(kPage1))
        .Stream(7,
                "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 "
                "/Colors 3 /Columns 8 /BitsPerComponent 8 >>",
                Flate(PngEncode(kImage, 24, 3, 4)))
        .Stream(9, "/Filter [/ASCIIHexDecode /FlateDecode]", ArmourString(0, Flate(kPage2)))
        .Object(10, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R] /Count 1 >>")
        .Object(11, "<< /Type /Page /Parent 10 0 R /Contents 12 0 R /Resources << /Font << "
                    "/F1 15 0 R >> >> >>")
        .Stream(12, "/Filter /RunLengthDecode", CompressString(1, kPage3, 0))
        .Stream(13,
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 /Filter /DCTDecode",
                kJpeg)
        .Stream(14,
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 /Filter [/ASCII85Decode /DCTDecode]",
                ArmourString(1, kJpeg))
        .Object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Object(16, "<< /Producer (Someone) /Title (Saved twice) >>");
    // Extra objects are added after the fixed ones, before the trailer is built.
    for (const auto& [number, body] : extraObjects) {
        builder.Object(number, body);
    }
    // /Info names object 16, whose /Title tests look for after saving: in plain text when
    // unencrypted, and never in plain bytes when encrypted.
    return builder.Trailer("/Root 1 0 R /Info 16 0 R").Build();
}

// Each test gets a fresh temporary folder, and the source path is made inside it.
class SaveFixture : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }

    // An ASSERT failure here returns only from Load, not from the test. The failure is recorded,
    // but the caller keeps running. Load may be called again on the same document; it rewrites
    // source.pdf and reloads.
    void Load(const std::string& bytes) {
        ASSERT_TRUE(testsupport::WriteFileBytes(source, bytes));
        ASSERT_TRUE(document.LoadFromFile(source));
    }

    // Saves under `name` and returns the file's bytes.
    std::string Save(const std::string& name, int formFlagMode = 2) {
        // The shown cases map the form flag modes as follows: 0 writes /NeedAppearances true, 1
        // adds false only where the entry is absent, and 2 or any other value such as 7 leaves the
        // form as loaded.
        document.SaveToFile(PathOf(name), formFlagMode);
        return testsupport::ReadFileBytes(PathOf(name));
    }

    testsupport::TempDir dir;
    // dir must be declared before this member, because the initializer reads it, and members are
    // initialized in declaration order.
    std::string source = PathOf("source.pdf");
    // One document per test, reused by every save and reload in that test.
    TkvPDFDocument document;
};

// A saved file loaded back with the library, with lookups by role.
struct Reloaded {
    // A constructor cannot use ASSERT. A failed load is reported, and the later lookups then run
    // against whatever state the document has.
    explicit Reloaded(const std::string& path) { EXPECT_TRUE(document.LoadFromFile(path)); }

    // Follows an indirect reference through the object store of the reloaded document.
    TkvPDFObject* Resolve(TkvPDFObject* value) {
        return TkvDocumentAccess::State(document).Store.Resolve(value);
    }
    // Pages.at throws std::out_of_range for an index past the page count, so a lost page fails the
    // test with an exception.
    TkvPDFDictObject& Page(int index) {
        return *As<TkvPDFDictObject>(TkvDocumentAccess::State(document)
                                         .Pages.at(static_cast<std::size_t>(index))
                                         ->Value.get());
    }
    TkvPDFStreamObject& Contents(int index) {
        return *As<TkvPDFStreamObject>(Resolve(Page(index).Find("/Contents")));
    }
    // Always searches page 0's resources, the only page that has XObjects. Each level may be an
    // indirect reference and is resolved first.
    TkvPDFStreamObject& XObject(const char* name) {
        auto* resources = As<TkvPDFDictObject>(Resolve(Page(0).Find("/Resources")));
        auto* xobjects = As<TkvPDFDictObject>(Resolve(resources->Find("/XObject")));
        return *As<TkvPDFStreamObject>(Resolve(xobjects->Find(name)));
    }
    // Renders /Filter as the writer would print it, with no encryption, so tests compare literal
    // text. A single name prints as "/DCTDecode" and an array prints as "[ /DCTDecode ]". Without
    // a filter the result is empty.
    std::string FilterOf(const TkvPDFStreamObject& stream) {
        const TkvValueWriter writer(TkvDocumentAccess::State(document).Store, nullptr, nullptr);
        const TkvPDFObject* filter = stream.Dict->Find("/Filter");
        return filter ? writer.Text(filter, kNoEncryption) : "";
    }

    TkvPDFDocument document;
};

TEST_F(SaveFixture, NestedPageTreeBecomesOneFlatRoot) {
    Load(SourcePdf());
    std::vector<std::string> statuses;
    // Collects every status message in order, so the sequence of save phases can be compared
    // exactly.
    document.OnStatusMessage = [&](TkvCustomPDFDocument&, const std::string& text) {
        statuses.push_back(text);
    };
    const std::string pdf = Save("flat.pdf");

    // Object 3 lists the three pages, each a plain object whose parent is object 3.
    const std::string root = ObjectBody(pdf, 3);
    // 42 characters cover "<<", /Type, /Count and the start of /Kids, with CRLF after each entry.
    // So the entries come in this fixed order, and the first kid is object 4.
    ASSERT_EQ(root.substr(0, 42), "<<\r\n/Type /Pages\r\n/Count 3\r\n/Kids [ 4 0 R ");
    std::istringstream kids(root.substr(root.find('[') + 1));
    std::vector<int> pages;
    // Reads triples of "number generation R" until the closing bracket and keeps only the object
    // numbers.
    for (std::string number, generation, r; kids >> number && number != "]";) {
        kids >> generation >> r;
        pages.push_back(std::stoi(number));
    }
    ASSERT_EQ(pages.size(), 3U);
    for (const int page : pages) {
        SCOPED_TRACE(page);
        const std::string body = ObjectBody(pdf, page);
        // 17 is the length of "/Parent 3 0 R" plus CRLF plus ">>". So /Parent is the last entry
        // before each page dictionary closes.
        EXPECT_EQ(body.rfind("/Parent 3 0 R\r\n>>"), body.size() - 17);
        EXPECT_EQ(body.find("/Parent"), body.rfind("/Parent"));               // exactly one
        EXPECT_NE(body.find("/MediaBox [ 0 0 200 200 ]"), std::string::npos); // inherited
    }
    // No Pages node carries /Parent, so none of the intermediate nodes 3 and 10 survive as page
    // tree nodes.
    EXPECT_EQ(pdf.find("/Type /Pages\r\n/Parent"), std::string::npos);
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "Saving File " + PathOf("flat.pdf"), "Building Objects...",
                            "Writing Pages", "Writing Cross-Reference Table", "Save Complete"}));
    Reloaded saved(PathOf("flat.pdf"));
    EXPECT_EQ(saved.document.PageCount(), 3);
    // The information dictionary keeps its entries and names the new producer.
    const TkvPDFDictObject& info = TkvDocumentAccess::State(saved.document).Info.Dict();
    // The title is kept as loaded.
    EXPECT_EQ(As<TkvPDFStringObject>(info.Find("/Title"))->Content(), "Saved twice");
    // The expected producer is UTF-16BE: the byte order mark FE FF, then a zero byte before each
    // ASCII character, so 'V' becomes 00 56.
    std::string producer = "\xFE\xFF";
    for (const char c : std::string_view("Kavella Quillbox V2.5")) {
        producer += '\0';
        producer += c;
    }
    EXPECT_EQ(As<TkvPDFStringObject>(info.Find("/Producer"))->Content(), producer);
}

// Decoding alone strips every filter that can be undone. DCT data is kept as is, and /Length is
// rewritten to the decoded size.
TEST_F(SaveFixture, FilterDecodingOnly) {
    Load(SourcePdf());
    document.EnableFilterDecoding();
    Save("decoded.pdf");
    Reloaded saved(PathOf("decoded.pdf"));
    const std::string contents[] = {kPage1, kPage2, kPage3};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(saved.FilterOf(saved.Contents(page)), "");
        EXPECT_EQ(saved.Contents(page).Data, contents[page]);
        EXPECT_EQ(As<TkvPDFIntegerObject>(saved.Contents(page).Dict->Find("/Length"))->Value,
                  static_cast<std::int32_t>(contents[page].size()));
    }
    // The predictor is undone with the filter and its parameters are gone.
    EXPECT_EQ(saved.FilterOf(saved.XObject("/Im1")), "");
    EXPECT_EQ(saved.XObject("/Im1").Dict->Find("/DecodeParms"), nullptr);
    EXPECT_EQ(saved.XObject("/Im1").Data, kImage);
    EXPECT_EQ(saved.FilterOf(saved.XObject("/Jp")), "/DCTDecode");
    EXPECT_EQ(saved.XObject("/Jp").Data, kJpeg);
    // Jq loses its ASCII85 stage but keeps the array form, now with one element.
    EXPECT_EQ(saved.FilterOf(saved.XObject("/Jq")), "[ /DCTDecode ]");
    EXPECT_EQ(saved.XObject("/Jq").Data, kJpeg);
}

TEST_F(SaveFixture, DecodingThenMaximumFlate) {
    Load(SourcePdf());
    document.EnableFilterDecoding();
    // Method 0 at level 3 compresses at kLevelMaximum. Jp, which has only DCT, is left alone; Jq
    // gets Flate placed in front of its DCT stage.
    document.SetCompression(0, 3);
    const std::string pdf = Save("flate.pdf");
    Reloaded saved(PathOf("flate.pdf"));
    EXPECT_EQ(saved.FilterOf(saved.Contents(0)), "/FlateDecode");
    EXPECT_EQ(saved.Contents(0).Data, Flate(kPage1, kLevelMaximum));
    EXPECT_EQ(saved.FilterOf(saved.Contents(2)), "/FlateDecode");
    EXPECT_EQ(saved.Contents(2).Data, Flate(kPage3, kLevelMaximum));
    EXPECT_EQ(saved.FilterOf(saved.XObject("/Im1")), "/FlateDecode");
    EXPECT_EQ(saved.XObject("/Im1").Data, Flate(kImage, kLevelMaximum));
    EXPECT_EQ(saved.XObject("/Im1").Dict->Find("/DecodeParms"), nullptr);
    EXPECT_EQ(saved.FilterOf(saved.XObject("/Jp")), "/DCTDecode");
    EXPECT_EQ(saved.XObject("/Jp").Data, kJpeg);
    EXPECT_EQ(saved.FilterOf(saved.XObject("/Jq")), "[ /FlateDecode /DCTDecode ]");
    EXPECT_EQ(saved.XObject("/Jq").Data, Flate(kJpeg, kLevelMaximum));
    // Objects are written one by one, never packed into object streams.
    EXPECT_EQ(pdf.find("/ObjStm"), std::string::npos);
}

TEST_F(SaveFixture, RunLengthWhateverTheLevelAndStoredFlate) {
    Load(SourcePdf());
    document.EnableFilterDecoding();
    // The same document is saved four times, and each SetCompression call replaces the one before
    // it.
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        document.SetCompression(1, level);
        const std::string name = "rle" + std::to_string(level) + ".pdf";
        Save(name);
        Reloaded saved(PathOf(name));
        EXPECT_EQ(saved.FilterOf(saved.Contents(1)), "/RunLengthDecode");
        // Run-length output ignores the level: levels 0 to 3 all give the bytes of
        // CompressString(1, kPage2, 0).
        EXPECT_EQ(saved.Contents(1).Data, CompressString(1, kPage2, 0));
    }
    // Method 0 at level 0 is kLevelNone, which writes stored Flate blocks.
    document.SetCompression(0, 0);
    Save("stored.pdf");
    Reloaded saved(PathOf("stored.pdf"));
    EXPECT_EQ(saved.FilterOf(saved.Contents(1)), "/FlateDecode");
    EXPECT_EQ(saved.Contents(1).Data, Flate(kPage2, kLevelNone));
    EXPECT_GT(saved.Contents(1).Data.size(), kPage2.size()); // stored blocks only add bytes
}

TEST_F(SaveFixture, RealReadersSeeTheSamePages) {
    if (!testsupport::HaveProgram("qpdf") || !testsupport::HaveProgram("pdftoppm")) {
        GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    }
    Load(SourcePdf());
    struct Variant {
        const char* name;
        int method; // -1: decoding only
        int level;
    };
    // SetCompression is only called for methods 0 and up, so the first variant saves with decoding
    // alone. Each later variant keeps the compression set before it unless it sets its own.
    const Variant variants[] = {{"decoded", -1, 0}, {"flate_max", 0, 3}, {"runlength", 1, 0}};
    document.EnableFilterDecoding();
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        if (variant.method >= 0) {
            document.SetCompression(variant.method, variant.level);
        }
        const std::string path = PathOf(std::string(variant.name) + ".pdf");
        document.SaveToFile(path, 2);
        // qpdf's check must pass, and pdftoppm's renders of source and output must match page for
        // page, with three pages in the output.
        const auto check = testsupport::QpdfCheck(path);
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        const auto renders = testsupport::CompareRenders(source, path);
        EXPECT_TRUE(renders.Identical()) << renders.Message;
        EXPECT_EQ(renders.PagesB, 3);
    }
    // The source is untouched by the saves: its streams were never changed in memory.
    const auto again = PathOf("again.pdf");
    // This fresh document never enables decoding, so it saves the streams as loaded, and its
    // render must still match the source.
    TkvPDFDocument fresh;
    ASSERT_TRUE(fresh.LoadFromFile(source));
    fresh.SaveToFile(again, 2);
    EXPECT_TRUE(testsupport::CompareRenders(source, again).Identical());
}

TEST_F(SaveFixture, NeedAppearancesModes) {
    struct FormCase {
        const char* name;
        std::string catalogExtra;
        std::vector<std::pair<int, std::string>> objects;
        int mode;
        std::string expected; // /NeedAppearances as written, "" when absent
    };
    const std::vector<std::pair<int, std::string>> formFalse = {
        {20, "<< /Fields [] /NeedAppearances false >>"}};
    const std::vector<std::pair<int, std::string>> formBare = {{20, "<< /Fields [] >>"}};
    // Each case gives an AcroForm, either through object 20 or as a direct dictionary in the
    // catalog, and the mode passed to Save.
    const FormCase cases[] = {
        {"mode2_keeps_false", "/AcroForm 20 0 R", formFalse, 2, "false"},
        {"mode0_sets_true", "/AcroForm 20 0 R", formFalse, 0, "true"},
        {"mode1_keeps_false", "/AcroForm 20 0 R", formFalse, 1, "false"},
        {"mode0_adds_true", "/AcroForm 20 0 R", formBare, 0, "true"},
        {"mode1_adds_false", "/AcroForm 20 0 R", formBare, 1, "false"},
        {"mode2_adds_nothing", "/AcroForm 20 0 R", formBare, 2, ""},
        {"direct_form_mode0", "/AcroForm << /Fields [] /NeedAppearances false >>", {}, 0, "true"},
        {"mode7_like_mode2", "/AcroForm 20 0 R", formFalse, 7, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reloads the shared document from a rewritten source.pdf, so no case depends
        // on the one before it.
        Load(SourcePdf(c.catalogExtra, c.objects));
        const std::string name = std::string(c.name) + ".pdf";
        Save(name, c.mode);
        Reloaded saved(PathOf(name));
        auto* form = As<TkvPDFDictObject>(
            saved.Resolve(TkvDocumentAccess::State(saved.document).Catalog.AcroForm.get()));
        ASSERT_NE(form, nullptr);
        const auto* flag = As<TkvPDFBooleanObject>(form->Find("/NeedAppearances"));
        // A missing entry reads as "", and a boolean Value of 1 reads as "true".
        EXPECT_EQ(flag == nullptr ? "" : flag->Value == 1 ? "true" : "false", c.expected);
    }
    // Without a form nothing is added.
    Load(SourcePdf());
    // Even mode 0, which sets the flag on a form, adds neither an entry nor an AcroForm when the
    // catalog has no form.
    const std::string pdf = Save("no_form.pdf", 0);
    EXPECT_EQ(pdf.find("NeedAppearances"), std::string::npos);
    EXPECT_EQ(pdf.find("/AcroForm"), std::string::npos);
}

TEST_F(SaveFixture, OutlinesAreRebuiltAroundUnusedPages) {
    // Items: "Two" (a closed item with two children, one pointing at a page that is not in
    // the page tree), "Orphan" (on that page, dropped with its child), "Three" (a named
    // destination).
    Load(SourcePdf("/Outlines 30 0 R /PageMode /UseOutlines /Dests << /third [11 0 R /Fit] >>",
                   {{30, "<< /Type /Outlines /First 31 0 R /Last 33 0 R /Count 3 >>"},
                    {31, "<< /Title (Two) /Parent 30 0 R /Next 32 0 R /First 34 0 R /Last 35 0 R "
                         "/Count -2 /Dest [5 0 R /Fit] /C [0 0 1] >>"},
                    {32, "<< /Title (Orphan) /Parent 30 0 R /Prev 31 0 R /Next 33 0 R "
                         "/First 36 0 R /Last 36 0 R /Count 1 /Dest [40 0 R /Fit] >>"},
                    {33, "<< /Title (Three) /Parent 30 0 R /Prev 32 0 R /Dest /third >>"},
                    {34, "<< /Title (Two.a) /Parent 31 0 R /Next 35 0 R /Dest [4 0 R /Fit] >>"},
                    {35, "<< /Title (Two.b) /Parent 31 0 R /Prev 34 0 R /Dest [40 0 R /Fit] >>"},
                    {36, "<< /Title (Orphan.a) /Parent 32 0 R /Dest [4 0 R /Fit] >>"},
                    {40, "<< /Type /Page /MediaBox [0 0 10 10] >>"}}));
    // Dropping the outline items that point at the page outside the tree must happen quietly, with
    // no warnings.
    std::vector<std::string> warnings;
    document.OnWarning = [&](TkvCustomPDFDocument&, const std::string& text) {
        warnings.push_back(text);
    };
    const std::string pdf = Save("outlines.pdf");
    EXPECT_TRUE(warnings.empty());
    EXPECT_NE(ObjectBody(pdf, 1).find("/PageMode /UseOutlines\r\n"), std::string::npos);

    Reloaded saved(PathOf("outlines.pdf"));
    const auto& items = TkvDocumentAccess::State(saved.document).Outlines;
    const auto title = [](const TkvPDFOutline& item) {
        return As<TkvPDFStringObject>(item.Dict->Find("/Title"))->Content();
    };
    // Only "Two" and "Three" remain at the top level. "Orphan" goes with its child, even though
    // that child points at page 4.
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(title(*items[0]), "Two");
    // /Count -2 in the source marks the item as closed, and the closed state survives the rebuild
    // although only one child is left.
    EXPECT_TRUE(items[0]->IsClosed);
    ASSERT_EQ(items[0]->Children.size(), 1U);
    EXPECT_EQ(title(*items[0]->Children[0]), "Two.a");
    EXPECT_EQ(title(*items[1]), "Three");
    // The named destination was made explicit on loading and points at the third page.
    const auto* dest = As<TkvPDFArrayObject>(items[1]->Dict->Find("/Dest"));
    ASSERT_NE(dest, nullptr);
    // Item 0 of the destination array must resolve to the same dictionary as the third page
    // (object 11 in the source).
    EXPECT_EQ(saved.Resolve(dest->Item(0)),
              TkvDocumentAccess::State(saved.document).Pages[2]->Value.get());
    if (testsupport::HaveProgram("qpdf")) {
        const auto check = testsupport::QpdfCheck(PathOf("outlines.pdf"));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
    }
}

// Catalog entries without a record of their own, viewer preferences the record does not
// name, an outline root's and an item's own entries, an article thread and a link into
// another file come through every save unchanged, as the lossless comparison sees it.
TEST_F(SaveFixture, NothingIsLostOnAnySave) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    // Object 25 points back at 22 through /P, and 22 reaches 25 through /K. Object 26 names itself
    // through /N and /V. The saves must get through these cycles for the test to finish. Object
    // 23's /Length 8 matches the 8 bytes "profile!".
    Load(SourcePdf("/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /St 7 >>] >> /Lang (en-GB) "
                   "/MarkInfo << /Marked true >> /StructTreeRoot 20 0 R /OutputIntents [21 0 R] "
                   "/URI << /Base (http://example.org/) >> /Version /1.7 /PageMode /UseNone "
                   "/ViewerPreferences << /DisplayDocTitle true /PrintScaling /None >> "
                   "/Dests << /third [11 0 R /Fit] >> /Threads [24 0 R] "
                   "/OpenAction << /S /GoToR /F (notation.pdf) /D (third) >> /Outlines 30 0 R",
                   {{20, "<< /Type /StructTreeRoot /K [22 0 R] >>"},
                    {21, "<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 23 0 R >>"},
                    {22, "<< /S /P /P 20 0 R /Pg 11 0 R /K [0 25 0 R] >>"},
                    {23, "<< /N 3 /Length 8 >>\nstream\nprofile!\nendstream"},
                    {24, "<< /Type /Thread /F 26 0 R >>"},
                    {25, "<< /S /Span /P 22 0 R /Pg 11 0 R >>"}, // cycle through /K and /P
                    {26, "<< /T 24 0 R /P 11 0 R /N 26 0 R /V 26 0 R /R [0 0 10 10] >>"},
                    {30, "<< /Type /Outlines /First 31 0 R /Last 32 0 R /Count 2 /Extra 5 >>"},
                    {31, "<< /Title (Here) /Parent 30 0 R /Next 32 0 R /SE 22 0 R "
                         "/A << /S /GoTo /D /third >> >>"},
                    {32, "<< /Title (Elsewhere) /Parent 30 0 R /Prev 31 0 R "
                         "/A << /S /GoToR /F (notation.pdf) /D (Pitches) >> >>"}}));
    // qpdf parses the source once into JSON, and every saved file is compared against that same
    // parse.
    const testsupport::QpdfJsonDocument original(source);
    ASSERT_TRUE(original.Loaded()) << original.Error();
    document.EnableFilterDecoding();
    // Each check saves with the settings the document holds at that moment and requires a lossless
    // match.
    const auto check = [&](const std::string& name) {
        SCOPED_TRACE(name);
        Save(name);
        const auto result =
            testsupport::CompareLossless(original, testsupport::QpdfJsonDocument(PathOf(name)));
        EXPECT_TRUE(result.Lossless()) << result.Report();
    };
    check("decoded.pdf");
    for (int level = 0; level <= 3; ++level) {
        document.SetCompression(0, level);
        check("flate" + std::to_string(level) + ".pdf");
    }
    // Run-length is the last save, so the file read below is the run-length output.
    document.SetCompression(1, 0);
    check("runlength.pdf");
    // The link into another file keeps the name of its destination there.
    const std::string pdf = testsupport::ReadFileBytes(PathOf("runlength.pdf"));
    EXPECT_NE(pdf.find("/D (Pitches)"), std::string::npos);
    EXPECT_NE(pdf.find("/D (third)"), std::string::npos);
}

TEST_F(SaveFixture, ObjectStreamsComeOutAsPlainObjects) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(PathOf("plain.pdf"), SourcePdf()));
    // qpdf packs the plain source into object streams and writes it over source.pdf; the next
    // assert makes sure it did.
    ASSERT_EQ(testsupport::RunCommand("qpdf --object-streams=generate " +
                                      testsupport::ShellQuote(PathOf("plain.pdf")) + " " +
                                      testsupport::ShellQuote(source)),
              0);
    ASSERT_NE(testsupport::ReadFileBytes(source).find("/ObjStm"), std::string::npos);
    // LoadFromFile is called directly, because Load would overwrite the packed source with the
    // plain one.
    ASSERT_TRUE(document.LoadFromFile(source));
    document.EnableFilterDecoding();
    document.SetCompression(0, 2);
    const std::string pdf = Save("expanded.pdf");
    EXPECT_EQ(pdf.find("/ObjStm"), std::string::npos);
    // The output uses a classic cross-reference table whose first subsection starts at object 0,
    // not a cross-reference stream.
    EXPECT_EQ(pdf.find("/XRef"), std::string::npos);
    EXPECT_NE(pdf.find("\r\nxref\r\n0 "), std::string::npos);
    const auto check = testsupport::QpdfCheck(PathOf("expanded.pdf"));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    Reloaded saved(PathOf("expanded.pdf"));
    EXPECT_EQ(saved.document.PageCount(), 3);
    // Level 2 is kLevelDefault, which is the default argument of Flate.
    EXPECT_EQ(saved.Contents(2).Data, Flate(kPage3));
    if (testsupport::HaveProgram("pdftoppm")) {
        EXPECT_TRUE(
            testsupport::CompareRenders(PathOf("plain.pdf"), PathOf("expanded.pdf")).Identical());
    }
}

TEST_F(SaveFixture, EncryptedSourcesAreEncryptedAgain) {
    if (!testsupport::HaveProgram("qpdf") || !testsupport::HaveProgram("pdftoppm")) {
        GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    }
    const std::string plain = PathOf("plain.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(plain, SourcePdf()));
    struct CryptCase {
        const char* name;
        // The user password, the owner password and the key length in bits, then options.
        std::string qpdfArguments;        // after --encrypt
        // Load with the user password in the first case and the owner password in the second.
        std::string password;             // given while loading; "" loads without a password event
        std::vector<std::string> opening; // passwords that open the output
        std::string refused;              // a password that must not open it ("" for none)
    };
    const CryptCase cases[] = {
        // The user password keeps the user password; the owner password becomes a new one.
        {"user_password_128", "view master 128 --use-aes=n", "view", {"view"}, "master"},
        // The owner password keeps both.
        {"owner_password_40", "view master 40", "master", {"master", "view"}, ""},
        // An empty user password opens without any password, and so does the output.
        {"empty_user_128", "'' master 128 --use-aes=n", "", {""}, "master"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encrypted = PathOf(std::string(c.name) + "_source.pdf");
        // --allow-weak-crypto lets qpdf write 40-bit and RC4 encryption.
        ASSERT_EQ(testsupport::RunCommand("qpdf --allow-weak-crypto --encrypt " + c.qpdfArguments +
                                          " -- " + testsupport::ShellQuote(plain) + " " +
                                          testsupport::ShellQuote(encrypted)),
                  0);
        TkvPDFDocument loaded;
        // The handler gives the password only on the first try (tries == 0), so a wrong password
        // ends loading instead of asking again. With an empty password no handler is set.
        if (!c.password.empty()) {
            loaded.OnPassword = [&](TkvCustomPDFDocument&, std::string& password, bool& go,
                                    int tries) {
                password = c.password;
                go = tries == 0;
            };
        }
        ASSERT_TRUE(loaded.LoadFromFile(encrypted));
        loaded.EnableFilterDecoding();
        loaded.SetCompression(0, 2);
        const std::string out = PathOf(std::string(c.name) + ".pdf");
        loaded.SaveToFile(out, 2);
        const std::string bytes = testsupport::ReadFileBytes(out);
        // The output stays encrypted with the standard handler, so the title never appears in
        // plain bytes.
        EXPECT_NE(bytes.find("/Filter /Standard"), std::string::npos);
        EXPECT_EQ(bytes.find("Saved twice"), std::string::npos);

        for (const auto& password : c.opening) {
            SCOPED_TRACE("password " + password);
            const auto check = testsupport::QpdfCheck(out, password);
            EXPECT_EQ(check.ExitCode, 0) << check.Output;
            const auto renders = testsupport::CompareRenders(plain, out, "", password);
            EXPECT_TRUE(renders.Identical()) << renders.Message;
        }
        if (!c.refused.empty()) {
            // Loading with the user password yields a new owner password, so the source's owner
            // password must fail on the output.
            EXPECT_FALSE(testsupport::QpdfCheck(out, c.refused).Passed());
        }
        const std::string decrypted = PathOf(std::string(c.name) + "_plain.pdf");
        // --qdf writes streams uncompressed, so the decrypted title and page 3's content can be
        // found as plain text.
        ASSERT_EQ(
            testsupport::RunCommand(
                "qpdf --decrypt --qdf --password=" + testsupport::ShellQuote(c.opening.front()) +
                " " + testsupport::ShellQuote(out) + " " + testsupport::ShellQuote(decrypted)),
            0);
        const std::string text = testsupport::ReadFileBytes(decrypted);
        EXPECT_NE(text.find("(Saved twice)"), std::string::npos);
        EXPECT_NE(text.find(kPage3), std::string::npos);
        // Loading the output back with the library gives the same pages.
        TkvPDFDocument again;
        // The output is opened with its first opening password, which is the empty string in the
        // last case.
        again.OnPassword = [&](TkvCustomPDFDocument&, std::string& password, bool& go, int tries) {
            password = c.opening.front();
            go = tries == 0;
        };
        ASSERT_TRUE(again.LoadFromFile(out));
        EXPECT_EQ(again.PageCount(), 3);
    }
}

TEST(PathWithPdfExtension, AppendsUnlessTheExtensionIsPdf) {
    // Only the last extension of the file name counts, compared without case. ".pdfx" and a
    // trailing dot do not count, and a ".pdf" inside a folder name is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"report.tmp", "report.tmp.pdf"},
        {"REPORT.PDF", "REPORT.PDF"},
        {"Mixed.Pdf", "Mixed.Pdf"},
        {"noext", "noext.pdf"},
        {"/tmp/a.pdf.d/file", "/tmp/a.pdf.d/file.pdf"}, // a dot in a folder is no extension
        {"x.pdfx", "x.pdfx.pdf"},
        {"trailing.", "trailing..pdf"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PathWithPdfExtension(path), expected);
    }
}

TEST_F(SaveFixture, PdfExtensionRuleOnDisk) {
    Load(SourcePdf());
    // SaveToFile applies the same rule on disk: "report.tmp" is written as "report.tmp.pdf", and
    // no file is written without the suffix.
    document.SaveToFile(PathOf("report.tmp"), 2);
    EXPECT_TRUE(std::filesystem::exists(PathOf("report.tmp.pdf")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("report.tmp")));
    document.SaveToFile(PathOf("REPORT.PDF"), 2);
    EXPECT_TRUE(std::filesystem::exists(PathOf("REPORT.PDF")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("REPORT.PDF.pdf")));
}

TEST_F(SaveFixture, OpenAfterSaveHandsThePathOn) {
    Load(SourcePdf());
    std::vector<std::string> opened;
    // The hook collects every path that a save asks to open.
    SetOpenFileHook([&](const std::string& path) { opened.push_back(path); });
    // OpenAfterSave is still false for this save, so the hook must not be called.
    document.SaveToFile(PathOf("closed.pdf"), 2);
    document.OpenAfterSave = true;
    document.SaveToFile(PathOf("opened"), 2);
    // The lambda holds a reference to the local vector, so the hook is cleared before the vector
    // goes out of scope.
    SetOpenFileHook(nullptr);
    // The hook gets the path after the extension rule, "opened.pdf", not the name passed in.
    EXPECT_EQ(opened, std::vector<std::string>{PathOf("opened.pdf")});
}

TEST_F(SaveFixture, Errors) {
    Load(SourcePdf());
    const std::string folderless = PathOf("no/such/folder/out.pdf");
    // A save into a folder that does not exist fails with a message that quotes the full path.
    EXPECT_EQ(ErrorOf([&] { document.SaveToFile(folderless, 2); }),
              "Cannot create file \"" + folderless + "\"");

    // A stream that cannot be decoded, or an odd /Filter, stops a save that decodes; what was
    // written before stays on disk. Without decoding the same documents save.
    struct BadStream {
        const char* name;
        std::string filter;
        std::string data;
        std::string message;
    };
    // One stream has no run-length end marker; the other has a /Filter that is an integer.
    const BadStream cases[] = {
        {"runlength_without_marker", "/Filter /RunLengthDecode", "no end marker",
         "EndOfData Marker is wrong"},
        {"integer_filter", "/Filter 5", "data", "Unexpected filter object, found (Integer Object)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFileBytes(
            PathOf("bad.pdf"), PdfBuilder()
                                   .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                   .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                   .Object(3, "<< /Type /Page /Contents 4 0 R >>")
                                   .Stream(4, c.filter, c.data)
                                   .Trailer("/Root 1 0 R")
                                   .Build()));
        TkvPDFDocument bad;
        ASSERT_TRUE(bad.LoadFromFile(PathOf("bad.pdf")));
        const std::string out = PathOf(std::string(c.name) + ".pdf");
        // Without decoding, the stream is copied as loaded, so the save succeeds.
        EXPECT_NO_THROW(bad.SaveToFile(out, 2));
        bad.EnableFilterDecoding();
        // The same save with decoding turned on throws with the decoder's message.
        EXPECT_EQ(ErrorOf([&] { bad.SaveToFile(out, 2); }), c.message);
        const std::string partial = testsupport::ReadFileBytes(out);
        // The failed save leaves a file that starts with the header but has no end-of-file marker.
        EXPECT_EQ(partial.substr(0, 8), "%PDF-1.4");
        EXPECT_EQ(partial.find("%%EOF"), std::string::npos);
    }
}

} // namespace
} // namespace pdfalt
