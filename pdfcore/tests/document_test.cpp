#include "document.h"

#include "tests/xref_options.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_outcomes.h"
#include "testsupport/pdf_builder.h"
#include "write/filter_flate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace pdfcore {
namespace {

using testsupport::PdfBuilder;
using testsupport::XrefEntry;

// Catalog 1, pages 2, one page 3 with a content stream 4.
PdfBuilder OnePage() {
    return testsupport::OnePagePdf("BT /F1 12 Tf (Hi) Tj ET");
}

// Loads every object and walks every page; a hostile file must neither crash nor hang here.
void WalkEverything(TPDFDocument& document) {
    for (std::size_t i = 0; i < document.Objects().size(); ++i) {
        TPDFObject* object = document.GetObject(*document.Objects()[i]);
        ASSERT_NE(object, nullptr);
        (void)object->PDFText();
        if (auto* stream = As<TPDFStream>(object)) {
            (void)stream->Decode();
        }
    }
    TPDFPageTree& tree = document.PageTree();
    for (std::int32_t n = 1; n <= tree.PageCount(); ++n) {
        tree.GoToPage(n);
    }
}

TEST(TPDFDocument, LoadsAPlainFile) {
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(OnePage().Build(), u""), TPDFDocument::kLoaded);
    EXPECT_EQ(document.Version(), "1.4");
    EXPECT_FALSE(document.Rebuilt());
    EXPECT_FALSE(document.Encrypted());
    EXPECT_EQ(document.GetCatalog()->GetTypeName(), "Catalog");
    ASSERT_NE(document.GetPagesRoot(), nullptr);
    EXPECT_EQ(document.PageTree().PageCount(), 1);
    EXPECT_EQ(document.PageTree().CurrentPage(), 1);
    // Selecting page 1 gave it a marked stream to draw into after its own content.
    ASSERT_EQ(document.PageTree().ContentList().size(), 2u);
    EXPECT_EQ(document.PageTree().ContentList()[0]->Data(), "BT /F1 12 Tf (Hi) Tj ET");
    const TPDFIndObj* content = document.FindObject(4);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(document.FindObject(99), nullptr);
    std::istringstream stream(OnePage().Build());
    TPDFDocument again;
    EXPECT_EQ(again.LoadFromStream(stream, u""), TPDFDocument::kLoaded);
}

TEST(TPDFDocument, GetObjectIsLazyAndNeverNull) {
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(OnePage().Stream(5, "/Type /XObject", "img").Build(), u""),
              TPDFDocument::kLoaded);
    TPDFIndObj* record = document.FindObject(5);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->Loaded);
    auto* stream = As<TPDFStream>(document.GetObject(*record));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(record->Loaded);
    EXPECT_EQ(document.GetObject(*record), stream); // parsed once
    EXPECT_EQ(stream->ObjectNumber, 5);
    EXPECT_EQ(stream->Data(), "img");
    // Stream data read from the file points into the file's bytes rather than a copy...
    const std::string& file = document.Buffer();
    EXPECT_TRUE(stream->Data().data() >= file.data() &&
                stream->Data().data() + 3 <= file.data() + file.size());
    // ...until new data is stored, which the stream then owns.
    stream->SetData("other");
    EXPECT_EQ(stream->Data(), "other");
    EXPECT_EQ(file.find("other"), std::string::npos);
}

TEST(TPDFDocument, NewIndirectObjectNumbersAboveAll) {
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(OnePage().Build(), u""), TPDFDocument::kLoaded);
    const std::size_t before = document.Objects().size();
    const std::int32_t highest = document.Objects().empty() ? 0 : [&] {
        std::int32_t top = 0;
        for (const auto& record : document.Objects()) {
            top = std::max(top, record->ObjectNumber);
        }
        return top;
    }();
    TPDFDictionary* fresh = document.Structure().NewDictionary();
    TPDFIndObj* record = document.NewIndirectObject(fresh);
    EXPECT_EQ(record->ObjectNumber, highest + 1);
    EXPECT_EQ(document.Objects().size(), before + 1);
    EXPECT_EQ(document.FindObject(highest + 1), record);
    EXPECT_EQ(document.Trailer()->GetInteger("Size", 0), highest + 2);
    EXPECT_TRUE(fresh->IsIndirect);
    EXPECT_EQ(document.NewIndirectObject(fresh), record); // already numbered
}

// A reference to an object the file lacks keeps its number: a new object taking it would
// become what that reference leads to (a cut-off page would turn into the information
// dictionary). References far beyond any real number do not move the numbering.
TEST(TPDFDocument, NewIndirectObjectSkipsNumbersOfMissingObjects) {
    struct MissingCase {
        const char* name;
        const char* kids;
        std::int32_t expected;
    };
    const MissingCase cases[] = {
        // Selecting page 1 on loading numbers one object (its drawing stream) first.
        {"missing_kid", "[3 0 R 7 0 R]", 9},
        {"reference_beyond_every_number", "[3 0 R 99999999 0 R]", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            testsupport::PdfBuilder()
                .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                .Object(2, std::string("<< /Type /Pages /Kids ") + c.kids + " /Count 2 >>")
                .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>")
                .Trailer("/Root 1 0 R")
                .Build();
        TPDFDocument document;
        ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
        EXPECT_EQ(document.NewIndirectObject(document.Structure().NewDictionary())->ObjectNumber,
                  c.expected);
    }
}

// Object 0 heads the free list, so a "0 0 obj" in a damaged file is no object: its references
// read as null. Taken as an object, a catalog whose /Pages led to it loaded, and the saved file
// pointed /Pages at the free entry 0 and could not be read again.
TEST(TPDFDocument, ObjectZeroIsNoObject) {
    const std::string pages = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                              "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                              "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]"
                              " /Resources 0 0 R >>\nendobj\n";
    const std::string zero = "0 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    const std::string trailer = "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

    TPDFDocument beside;
    ASSERT_EQ(beside.LoadFromBytes("%PDF-1.4\n" + pages + zero + trailer, u""),
              TPDFDocument::kLoaded);
    EXPECT_EQ(beside.FindObject(0), nullptr);

    const std::string catalogToZero = "1 0 obj\n<< /Type /Catalog /Pages 0 0 R >>\nendobj\n";
    TPDFDocument only;
    EXPECT_EQ(only.LoadFromBytes("%PDF-1.4\n" + catalogToZero + zero + trailer, u""),
              TPDFDocument::kNotReadable);
}

struct DamagedCase {
    const char* name;
    std::string file;
    int result;
    bool rebuilt;
};

std::string WithJunk(std::string file, std::size_t count) {
    return std::string(count, 'J') + file;
}

std::string FirstNumberedOne() {
    // The table starts at 1 but still holds the entry for object 0, so every number is one
    // too high; /Size counts the entries plus one.
    PdfBuilder builder = OnePage();
    std::string file =
        builder.Raw("").Build(Xref([](testsupport::XrefOptions& o) { o.omitEof = true; }));
    file = file.substr(0, file.find("xref\n"));
    const std::size_t table = file.size();
    file += "xref\n1 5\n" + XrefEntry(0, 65535, 'f');
    for (int n = 1; n <= 4; ++n) {
        file += XrefEntry(builder.OffsetOf(n), 0, 'n');
    }
    file += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return file;
}

std::string SharedOffset() {
    // Objects 3 and 5 share one offset, the offset of object 3.
    PdfBuilder builder = OnePage();
    builder.Object(5, "(five)");
    std::string file = builder.Raw("").Build();
    file = file.substr(0, file.find("xref\n"));
    const std::size_t table = file.size();
    file += "xref\n0 6\n" + XrefEntry(0, 65535, 'f');
    for (int n = 1; n <= 4; ++n) {
        file += XrefEntry(builder.OffsetOf(n), 0, 'n');
    }
    file += XrefEntry(builder.OffsetOf(3), 0, 'n');
    file += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return file;
}

std::vector<DamagedCase> DamagedCases() {
    return {
        {"plain", OnePage().Build(), TPDFDocument::kLoaded, false},
        {"xref_stream", OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.stream = true; })),
         TPDFDocument::kLoaded, false},
        {"shifted_offsets",
         OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.offsetShift = 7; })),
         TPDFDocument::kLoaded, true},
        // The 40-byte probe around startxref still finds "xref" 3 bytes early, not 30.
        {"startxref_3_late",
         OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.startxrefShift = 3; })),
         TPDFDocument::kLoaded, false},
        {"startxref_30_late",
         OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.startxrefShift = 30; })),
         TPDFDocument::kLoaded, true},
        // The offsets count from the header: the retry without the junk reads the table.
        {"junk_before_header", WithJunk(OnePage().Build(), 300), TPDFDocument::kLoaded, false},
        // A few bytes of junk leave "xref" inside the probe around startxref, so the table
        // reads, but every offset lands short of its object: the offsets must be checked.
        {"junk_9_before_header", WithJunk(OnePage().Build(), 9), TPDFDocument::kLoaded, false},
        {"junk_11_before_xref_stream",
         WithJunk(OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.stream = true; })), 11),
         TPDFDocument::kLoaded, false},
        // Offsets that count from the file's start, junk included, are right as they stand.
        {"junk_counted_in_offsets", OnePage().Header("junk\n%PDF-1.4").Build(),
         TPDFDocument::kLoaded, false},
        {"junk_beyond_header_window", WithJunk(OnePage().Build(), 3000), TPDFDocument::kLoaded,
         false}, // the retry without the junk reads the table
        {"truncated_eof",
         OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.omitEof = true; })) + "%%E",
         TPDFDocument::kLoaded, false},
        {"no_eof_at_all",
         OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.omitEof = true; })),
         TPDFDocument::kLoaded, true},
        {"first_numbered_one", FirstNumberedOne(), TPDFDocument::kLoaded, false},
        {"prev_cycle",
         OnePage().Build(Xref([](testsupport::XrefOptions& o) { o.prevPointsToSelf = true; })),
         TPDFDocument::kLoaded, true},
        {"stream_prev_cycle", OnePage().Build(Xref([](testsupport::XrefOptions& o) {
             o.stream = true;
             o.prevPointsToSelf = true;
         })),
         TPDFDocument::kLoaded, true},
        {"no_root", PdfBuilder().Object(1, "<< /Type /Catalog >>").Build(),
         TPDFDocument::kNotReadable, false},
        {"root_without_pages",
         PdfBuilder().Object(1, "<< /Type /Catalog >>").Trailer("/Root 1 0 R").Build(),
         TPDFDocument::kNotReadable, false},
        {"no_header", OnePage().Build().substr(9), TPDFDocument::kNotReadable, false},
        {"empty", "", TPDFDocument::kNotReadable, false},
        {"header_only", "%PDF-1.7\n", TPDFDocument::kNotReadable, false},
        {"postscript_header", OnePage().Header("%!PS-Adobe-3.0 PDF-1.3").Build(),
         TPDFDocument::kLoaded, false},
    };
}

TEST(TPDFDocument, DamagedFiles) {
    for (const auto& c : DamagedCases()) {
        SCOPED_TRACE(c.name);
        TPDFDocument document;
        ASSERT_EQ(document.LoadFromBytes(c.file, u""), c.result);
        if (c.result != TPDFDocument::kLoaded) {
            EXPECT_TRUE(document.Objects().empty()); // a failed load leaves the document reset
            continue;
        }
        EXPECT_EQ(document.Rebuilt(), c.rebuilt);
        EXPECT_EQ(document.PageTree().PageCount(), 1);
        auto* page = document.PageTree().FindPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTypeName(), "Page");
        // Also after a retry that dropped leading junk and replaced the file's bytes.
        ASSERT_FALSE(document.PageTree().ContentList().empty());
        EXPECT_EQ(document.PageTree().ContentList()[0]->Data(), "BT /F1 12 Tf (Hi) Tj ET");
        WalkEverything(document);
    }
}

TEST(TPDFDocument, EntryWhoseOffsetHoldsAnotherObjectIsFoundByTheScan) {
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(SharedOffset(), u""), TPDFDocument::kLoaded);
    EXPECT_TRUE(document.Rebuilt());
    TPDFIndObj* three = document.FindObject(3);
    TPDFIndObj* five = document.FindObject(5);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(five, nullptr);
    // Object 3 keeps its table offset; 5, whose entry points at 3's header, is read where
    // its own header stands.
    EXPECT_NE(three->TextStart, five->TextStart);
    EXPECT_EQ(document.GetObject(*three)->Kind, TPDFKind::Dictionary);
    auto* text = As<TPDFString>(document.GetObject(*five));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Value, "five");
}

TEST(TPDFDocument, IncrementalFreeDoesNotHideOlderEntry) {
    // The update's table marks 5 free; the older in-use entry of 5 stays in force.
    PdfBuilder builder = OnePage();
    builder.Object(5, "(kept)").EndSection();
    std::string file = builder.Raw("").Object(6, "(new)").Build();
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    TPDFIndObj* five = document.FindObject(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(document.GetObject(*five)->PDFText(), "(kept)");
    EXPECT_NE(document.FindObject(6), nullptr);
}

TEST(TPDFDocument, ReferenceLoopsEnd) {
    PdfBuilder builder = OnePage();
    // A stream whose /Length is itself, and two streams whose lengths point at each other.
    builder.Object(5, "<< /Length 5 0 R >>\nstream\nabc\nendstream")
        .Object(6, "<< /Length 7 0 R >>\nstream\nabc\nendstream")
        .Object(7, "<< /Length 6 0 R >>\nstream\nabc\nendstream")
        // An object stream that claims to hold itself.
        .Object(8, "<< /Type /ObjStm /N 1 /First 4 /Length 8 0 R >>\nstream\n8 0 null\nendstream");
    std::string file = builder.Build(Xref([](testsupport::XrefOptions& o) { o.stream = true; }));
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    WalkEverything(document);
    EXPECT_EQ(document.GetObject(*document.FindObject(5))->Kind, TPDFKind::Dictionary);
    EXPECT_EQ(document.GetObject(*document.FindObject(6))->Kind, TPDFKind::Dictionary);
}

TEST(TPDFDocument, ObjectStreamsThatHoldEachOtherEnd) {
    PdfBuilder builder = OnePage();
    const std::string body = builder.Raw("").Build().substr(0, builder.OffsetOf(4));
    // 4 lives in object stream 5 and 5 in object stream 4; 6 lives in 6.
    const std::string file = XrefStreamFile(body, 7,
                                            {{0, 0, 255},
                                             {1, static_cast<int>(builder.OffsetOf(1)), 0},
                                             {1, static_cast<int>(builder.OffsetOf(2)), 0},
                                             {1, static_cast<int>(builder.OffsetOf(3)), 0},
                                             {2, 5, 0},
                                             {2, 4, 0},
                                             {2, 6, 0}});
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    EXPECT_FALSE(document.Rebuilt());
    for (const int number : {4, 5, 6}) {
        SCOPED_TRACE(number);
        TPDFIndObj* record = document.FindObject(number);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->Compressed);
        EXPECT_EQ(document.GetObject(*record)->Kind, TPDFKind::Null);
    }
    WalkEverything(document);
}

TEST(TPDFDocument, HighlyCompressedObjectStreamKeepsItsLastObject) {
    // Runs of "null" deflate near zlib's ratio limit; a file of a few kilobytes can hold an
    // object stream that decodes to megabytes, and its last object must still be found.
    PdfBuilder builder = OnePage();
    const std::string body = builder.Raw("").Build().substr(0, builder.OffsetOf(4));
    std::string nulls = "[";
    for (int i = 0; i < 400000; ++i) {
        nulls += " null";
    }
    nulls += " ]\n";
    const std::string objects = nulls + "<< /Kept true >>\n";
    const std::string header = "4 0 6 " + std::to_string(nulls.size()) + "\n";
    const std::string data = *DeflateBytes(header + objects, TPDFCompressionLevel::Maximum);
    std::string file = body + "5 0 obj\n<< /Type /ObjStm /N 2 /First " +
                       std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
                       std::to_string(data.size()) + " >>\nstream\n" + data +
                       "\nendstream\nendobj\n";
    const int streamOffset = static_cast<int>(body.size());
    ASSERT_LT(file.size() * 64 + (std::size_t{1} << 20), objects.size()); // the old bound
    file = XrefStreamFile(file, 7,
                          {{0, 0, 255},
                           {1, static_cast<int>(builder.OffsetOf(1)), 0},
                           {1, static_cast<int>(builder.OffsetOf(2)), 0},
                           {1, static_cast<int>(builder.OffsetOf(3)), 0},
                           {2, 5, 0},
                           {1, streamOffset, 0},
                           {2, 5, 1}});
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    TPDFIndObj* kept = document.FindObject(6);
    ASSERT_NE(kept, nullptr);
    auto* dictionary = As<TPDFDictionary>(document.GetObject(*kept));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_NE(dictionary->GetValue("Kept"), nullptr);
}

TEST(TPDFDocument, PageTreeLoopsEnd) {
    // /Kids of the second level lead back to the root.
    const std::string file = PdfBuilder()
                                 .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                 .Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>")
                                 .Object(3, "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 >>")
                                 .Object(4, "<< /Type /Page /Parent 3 0 R >>")
                                 .Object(5, "<< /Type /Page /Parent 2 0 R >>")
                                 .Trailer("/Root 1 0 R")
                                 .Build();
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    TPDFPageTree& tree = document.PageTree();
    EXPECT_EQ(tree.PageCount(), 3);
    const auto object = [&](int n) { return document.GetObject(*document.FindObject(n)); };
    EXPECT_EQ(tree.FindPage(1), object(4));
    // Page 2 lies in the subtree by its /Count, which holds only one page: not found there.
    EXPECT_EQ(tree.FindPage(2), nullptr);
    EXPECT_EQ(tree.FindPage(3), object(5));
    WalkEverything(document);
}

TEST(TPDFDocument, PageTreeFindsPagesAndMakesBlankOnes) {
    // /Count 4 while /Kids holds 3 items, so pages are found by walking.
    const std::string file =
        PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] /Count 4 >>")
            .Object(3, "<< /Kids [5 0 R 6 0 R] /Count 2 >>") // no /Type, has /Kids: Pages
            .Object(4, "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R] >>")
            .Object(5, "<< /Type /Page /Parent 3 0 R >>")
            .Object(6, "<< /Type /Page /Parent 3 0 R /Contents 10 0 R >>")
            .Stream(7, "", "q")
            .Object(8, "(not a stream)")
            .Object(10, "[7 0 R]")
            .Trailer("/Root 1 0 R")
            .Build();
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    TPDFPageTree& tree = document.PageTree();
    const auto object = [&](int n) { return document.GetObject(*document.FindObject(n)); };
    EXPECT_EQ(tree.FindPage(1), object(5));
    EXPECT_EQ(tree.FindPage(3), object(4)); // the walk passes the dangling 9 0 R
    // The dangling reference became a blank page with a number of its own.
    auto* kids = As<TPDFArray>(As<TPDFDictionary>(object(2))->GetValue("Kids"));
    ASSERT_NE(kids, nullptr);
    auto* blankReference = As<TPDFIndRef>(kids->Item(1));
    ASSERT_NE(blankReference, nullptr);
    EXPECT_GT(blankReference->RefNumber, 10);
    auto* blank = As<TPDFDictionary>(blankReference->Resolve());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetTypeName(), "Page");
    EXPECT_EQ(blank->GetValue("MediaBox")->PDFText(), "[ 0 0 612 792 ]");
    EXPECT_EQ(tree.FindPage(2), object(6));
    EXPECT_EQ(tree.FindPage(0), nullptr);
    EXPECT_EQ(tree.FindPage(5), nullptr);

    // Page 3: a non-stream item is replaced by a new empty stream, and a marked one added.
    tree.GoToPage(3);
    EXPECT_EQ(tree.CurrentPage(), 3);
    ASSERT_TRUE(tree.ContentListReady());
    ASSERT_EQ(tree.ContentList().size(), 3u);
    EXPECT_EQ(tree.ContentList()[0]->Data(), "q");
    EXPECT_EQ(tree.ContentList()[1]->Data(), "");
    EXPECT_EQ(tree.ContentList()[1]->Dictionary()->GetValue("LC"), nullptr);
    EXPECT_EQ(tree.ContentList()[2]->Dictionary()->GetValue("LC")->PDFText(), "/mZrq");
    // Page 2: /Contents by reference to an array keeps the reference.
    tree.GoToPage(2);
    EXPECT_EQ(As<TPDFDictionary>(object(6))->GetValue("Contents")->Kind, TPDFKind::IndRef);
    EXPECT_EQ(tree.ContentList().size(), 2u);
    // An invalid page number keeps the current page, whose marked stream is reused.
    const std::size_t objects = document.Objects().size();
    tree.GoToPage(42);
    EXPECT_EQ(tree.CurrentPage(), 2);
    EXPECT_EQ(tree.ContentList().size(), 2u);
    EXPECT_EQ(document.Objects().size(), objects);
}

TEST(TPDFDocument, LinearizedParametersAreEmptied) {
    const std::string file = PdfBuilder()
                                 .Object(1, "<< /Linearized 1 /L 1000 /O 3 /E 200 /N 1 /T 900 >>")
                                 .Object(2, "<< /Type /Catalog /Pages 3 0 R >>")
                                 .Object(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
                                 .Object(4, "<< /Type /Page /Parent 3 0 R >>")
                                 .Trailer("/Root 2 0 R")
                                 .Build();
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(file, u""), TPDFDocument::kLoaded);
    EXPECT_TRUE(document.Linearized());
    auto* parameters = As<TPDFDictionary>(document.GetObject(*document.FindObject(1)));
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->Count(), 0);
    TPDFDocument plain;
    ASSERT_EQ(plain.LoadFromBytes(OnePage().Build(), u""), TPDFDocument::kLoaded);
    EXPECT_FALSE(plain.Linearized());
}

TEST(TPDFDocument, ResetEmptiesEverything) {
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(OnePage().Build(), u""), TPDFDocument::kLoaded);
    document.Reset();
    EXPECT_TRUE(document.Objects().empty());
    EXPECT_TRUE(document.Buffer().empty());
    ASSERT_NE(document.Trailer(), nullptr);
    EXPECT_EQ(document.Trailer()->Count(), 0);
    EXPECT_EQ(document.PageTree().PageCount(), 0);
    EXPECT_EQ(document.LoadFromBytes(OnePage().Build(), u""), TPDFDocument::kLoaded);
}

// qpdf rewrites a builder file with object streams, or linearized; both must load with the
// same page content.
TEST(TPDFDocument, QpdfVariantsLoad) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", OnePage().Build()));
    const struct {
        const char* name;
        const char* options;
        bool linearized;
    } variants[] = {
        {"object_streams", "--object-streams=generate", false},
        {"linearized", "--linearize", true},
        {"both", "--object-streams=generate --linearize", true},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const auto out = dir / (std::string(v.name) + ".pdf");
        const int status = testsupport::RunCommand("qpdf " + std::string(v.options) + " " +
                                                   (dir / "in.pdf").string() + " " + out.string());
        ASSERT_TRUE(status == 0 || status == 3) << status;
        TPDFDocument document;
        ASSERT_EQ(document.LoadFromBytes(testsupport::ReadFileBytes(out), u""),
                  TPDFDocument::kLoaded);
        EXPECT_FALSE(document.Rebuilt());
        EXPECT_EQ(document.Linearized(), v.linearized);
        EXPECT_EQ(document.PageTree().PageCount(), 1);
        ASSERT_FALSE(document.PageTree().ContentList().empty());
        EXPECT_EQ(document.PageTree().ContentList()[0]->Decode(), "BT /F1 12 Tf (Hi) Tj ET");
        WalkEverything(document);
    }
}

TEST(TPDFDocument, EncryptedFilesNeedTheirPassword) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", OnePage().Build()));
    const auto out = dir / "enc.pdf";
    ASSERT_EQ(testsupport::RunCommand("qpdf --encrypt '' owner 128 --use-aes=y -- " +
                                      (dir / "in.pdf").string() + " " + out.string()),
              0);
    const std::string bytes = testsupport::ReadFileBytes(out);
    for (const std::u16string password : {u"", u"owner"}) {
        TPDFDocument document;
        ASSERT_EQ(document.LoadFromBytes(bytes, password), TPDFDocument::kLoaded);
        EXPECT_TRUE(document.Encrypted());
        EXPECT_TRUE(document.OpenedWithEmptyPassword());
        ASSERT_FALSE(document.PageTree().ContentList().empty());
        EXPECT_EQ(document.PageTree().ContentList()[0]->Decode(), "BT /F1 12 Tf (Hi) Tj ET");
    }
    TPDFDocument wrong;
    EXPECT_EQ(wrong.LoadFromBytes(bytes, u"wrong"), TPDFDocument::kPasswordNeeded);
    EXPECT_TRUE(wrong.Objects().empty());
}

// Every corpus file has one expected outcome; a file that starts failing fails here.
TEST(TPDFDocument, EveryCorpusFileHasItsExpectedOutcome) {
    const auto files = testsupport::AllCorpusFiles();
    if (files.empty()) {
        GTEST_SKIP() << "../shared/corpus is not present";
    }
    for (const auto& path : files) {
        SCOPED_TRACE(testsupport::CorpusTestName(path));
        const testsupport::CorpusFileOutcome* expected = testsupport::CorpusOutcomeOf(path);
        ASSERT_NE(expected, nullptr) << "no expected outcome for this corpus file";
        const std::string bytes = testsupport::ReadFileBytes(path);
        TPDFDocument document;
        const int result = document.LoadFromBytes(bytes, u"");
        switch (expected->Outcome) {
        case testsupport::CorpusOutcome::Loads:
        case testsupport::CorpusOutcome::LoadsByRebuild:
            ASSERT_EQ(result, TPDFDocument::kLoaded);
            EXPECT_EQ(document.Rebuilt(),
                      expected->Outcome == testsupport::CorpusOutcome::LoadsByRebuild);
            EXPECT_EQ(document.Encrypted(), expected->Encrypted);
            EXPECT_EQ(document.PageTree().PageCount(), expected->Pages);
            WalkEverything(document);
            break;
        case testsupport::CorpusOutcome::NeedsPassword: {
            EXPECT_EQ(result, TPDFDocument::kPasswordNeeded);
            TPDFDocument opened;
            const std::string password = expected->UserPassword;
            EXPECT_EQ(opened.LoadFromBytes(bytes, std::u16string(password.begin(), password.end())),
                      TPDFDocument::kLoaded);
            EXPECT_TRUE(opened.Encrypted());
            break;
        }
        case testsupport::CorpusOutcome::NotReadable:
            EXPECT_EQ(result, TPDFDocument::kNotReadable);
            EXPECT_TRUE(document.Objects().empty());
            break;
        }
    }
    // And the table names no file the corpus lacks.
    for (const auto& row : testsupport::CorpusOutcomes()) {
        EXPECT_TRUE(std::filesystem::exists(*testsupport::CorpusDir() / row.Subfolder / row.File))
            << row.Subfolder << "/" << row.File;
    }
}

// Peer files that need care: passwords, shifted offsets, hybrid and shared-offset tables.
TEST(TPDFDocument, PeerCorpusPasswordsAndRepairs) {
    const auto dir = testsupport::CorpusDir();
    if (!dir || !std::filesystem::exists(*dir / "peer")) {
        GTEST_SKIP() << "../shared/corpus/peer is not present";
    }
    const struct {
        const char* file;
        std::u16string password;
        int result;
        bool rebuilt = false;
    } cases[] = {
        {"enc-R2,V1,U=view,O=master.pdf", u"", TPDFDocument::kPasswordNeeded},
        {"enc-R2,V1,U=view,O=master.pdf", u"view", TPDFDocument::kLoaded},
        {"enc-R2,V1,U=view,O=master.pdf", u"master", TPDFDocument::kLoaded},
        {"enc-R3,V2,O=master.pdf", u"", TPDFDocument::kLoaded},
        {"enc-R3,V2,O=master.pdf", u"wrong", TPDFDocument::kPasswordNeeded},
        // AES-256 with object streams: they are read once the password is known.
        {"enc-XI-R6,V5,O=master.pdf", u"", TPDFDocument::kLoaded},
        {"enc-XI-R6,V5,O=master.pdf", u"master", TPDFDocument::kLoaded},
        {"enc-XI-R6,V5,U=view,O=master.pdf", u"view", TPDFDocument::kLoaded},
        {"c-r5-in.pdf", u"owner3", TPDFDocument::kLoaded},
        {"encrypted-40-bit-R3.pdf", u"623", TPDFDocument::kLoaded},
        // Junk before the header of an encrypted file: the retry without it opens the file.
        {"leading-junk.pdf", u"", TPDFDocument::kLoaded},
        // A hybrid file where two entries share the catalog's offset: the one whose number
        // is not written there is found by the scan.
        {"hybrid-xref.pdf", u"", TPDFDocument::kLoaded, true},
        {"bad1.pdf", u"", TPDFDocument::kNotReadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TPDFDocument document;
        ASSERT_EQ(
            document.LoadFromBytes(testsupport::ReadFileBytes(*dir / "peer" / c.file), c.password),
            c.result);
        if (c.result == TPDFDocument::kLoaded) {
            EXPECT_EQ(document.Rebuilt(), c.rebuilt);
            EXPECT_GT(document.PageTree().PageCount(), 0);
            ASSERT_FALSE(document.PageTree().ContentList().empty());
            WalkEverything(document);
        }
    }
}

TEST(TPDFDocument, RealCorpusLoads) {
    const auto files = testsupport::CorpusFiles("real");
    if (files.empty()) {
        GTEST_SKIP() << "../shared/corpus/real is not present";
    }
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        TPDFDocument document;
        ASSERT_EQ(document.LoadFromBytes(testsupport::ReadFileBytes(path), u""),
                  TPDFDocument::kLoaded);
        EXPECT_FALSE(document.Rebuilt());
        EXPECT_GT(document.PageTree().PageCount(), 0);
        EXPECT_NE(document.PageTree().FindPage(document.PageTree().PageCount()), nullptr);
    }
}

} // namespace
} // namespace pdfcore
