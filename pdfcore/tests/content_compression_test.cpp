/*
 * Tests CompressContentStream on single streams and CompressContentStreams on whole loaded
 * documents. Single-stream cases build a stream with MakeStream and check whether it is
 * re-encoded, how its dictionary is cleaned up, what it decodes to, and that a second pass changes
 * nothing. Document cases build a file with PdfBuilder, load it with LoadFromBytes, sometimes edit
 * a page, then compress and inspect object records, page /Contents arrays, the page tree's content
 * list and the object count.
 */
#include "write/content_compression.h"

#include "document.h"
#include "objects.h"
#include "stream_codec.h"
#include "stream_encoders.h"
#include "structure.h"
#include "testsupport/pdf_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace pdfcore {
namespace {

// A stream whose dictionary is `entries` (PDF syntax inside << >>) and whose stored data is
// `stored`; /Length follows the data.
TPDFStream* MakeStream(TPDFStructure& store, const std::string& entries,
                       const std::string& stored) {
    // SetData stores `stored` as the raw encoded bytes, and the parsed dictionary replaces the
    // empty one that NewStream made.
    TPDFStream* stream = store.NewStream("", false);
    auto* dictionary = As<TPDFDictionary>(store.ParseObject("<< " + entries + " >>"));
    stream->ReplaceDictionary(dictionary);
    stream->SetData(stored);
    return stream;
}

// The decoded payload used by most cases.
const std::string kContent = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";

TEST(CompressContentStream, ReencodesOrLeavesAlone) {
    struct Case {
        const char* name;
        std::string entries;
        std::string stored;
        bool reencoded;
        std::string decoded; // expected content after the call (Decode)
    };
    // "-----A---B" in LZW (the example of ISO 32000-1, 7.4.4.2).
    const std::string lzw("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
    // Re-encoding is expected for a missing filter, the /Fl abbreviation, chains containing
    // ASCIIHex, and LZW. It is not expected for /FlateDecode alone or in a one-element array,
    // RunLength, /AHx, or a damaged inner Flate layer. `decoded` is checked only for re-encoded
    // cases.
    const Case cases[] = {
        {"no_filter", "/Foo 1", kContent, true, kContent},
        {"abbreviated_flate", "/Filter /Fl", Flate(kContent), true, kContent},
        {"hex_in_array", "/Filter [/ASCIIHexDecode]", Hex(kContent), true, kContent},
        {"hex_then_flate", "/Filter [/ASCIIHexDecode /FlateDecode]", Hex(Flate(kContent)), true,
         kContent},
        {"lzw", "/Filter /LZWDecode /DecodeParms << /EarlyChange 1 >>", lzw, true, "-----A---B"},
        {"plain_flate", "/Filter /FlateDecode", Flate(kContent), false, kContent},
        {"one_element_array", "/Filter [/FlateDecode]", Flate(kContent), false, kContent},
        // Filters we do not decode keep their data: re-encoding would lose the inner layer.
        {"run_length", "/Filter /RunLengthDecode",
         std::string("\x02"
                     "abc\x80",
                     5),
         false,
         std::string("\x02"
                     "abc\x80",
                     5)},
        {"abbreviation_ahx", "/Filter /AHx", Hex(kContent), false, Hex(kContent)},
        {"damaged_inner_flate", "/Filter [/ASCIIHexDecode /FlateDecode]", Hex("x\x9C garbage"),
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh store, so objects from earlier cases do not collect in it.
        TPDFStructure store;
        TPDFStream* stream = MakeStream(store, c.entries, c.stored);
        // The whole text, dictionary included, is captured so that a case left alone can be shown
        // to be unchanged byte for byte.
        const std::string before = stream->PDFText();
        EXPECT_EQ(CompressContentStream(*stream), c.reencoded);
        if (!c.reencoded) {
            EXPECT_EQ(stream->PDFText(), before);
            continue;
        }
        const TPDFDictionary& dict = *stream->Dictionary();
        EXPECT_EQ(dict.GetValue("Filter")->PDFText(), "/FlateDecode");
        EXPECT_EQ(dict.GetValue("DecodeParms"), nullptr);
        // /Length must be rewritten to the size of the new Flate data.
        EXPECT_EQ(dict.GetInteger("Length", -1), static_cast<int>(stream->Data().size()));
        EXPECT_EQ(stream->Decode(), c.decoded);
        EXPECT_TRUE(IsPlainFlateStream(*stream));
        EXPECT_FALSE(CompressContentStream(*stream)); // a second pass changes nothing
    }
}

// Unrelated keys such as /LC and /Extra survive, while the abbreviated /DP is removed along with
// the old filter.
TEST(CompressContentStream, KeepsOtherKeysAndDropsShortParameters) {
    TPDFStructure store;
    TPDFStream* stream = MakeStream(
        store, "/LC /mZrq /Filter /ASCIIHexDecode /DP << /Predictor 1 >> /Extra (x)", Hex("q Q"));
    ASSERT_TRUE(CompressContentStream(*stream));
    const TPDFDictionary& dict = *stream->Dictionary();
    EXPECT_EQ(dict.GetValue("LC")->PDFText(), "/mZrq");
    EXPECT_EQ(dict.GetValue("Extra")->PDFText(), "(x)");
    EXPECT_EQ(dict.GetValue("DP"), nullptr);
    EXPECT_EQ(stream->Decode(), "q Q");
}

// The stream gains /FlateDecode but keeps a /Length of 0, so its stored data stays empty, and it
// still decodes to "".
TEST(CompressContentStream, EmptyStreamBecomesEmptyFlateStream) {
    TPDFStructure store;
    TPDFStream* stream = MakeStream(store, "/LC /mZrq", "");
    ASSERT_TRUE(CompressContentStream(*stream));
    EXPECT_EQ(stream->Dictionary()->GetValue("Filter")->PDFText(), "/FlateDecode");
    EXPECT_EQ(stream->Dictionary()->GetInteger("Length", -1), 0);
    EXPECT_EQ(stream->Decode(), "");
}

using testsupport::PdfBuilder;

// Returns "<missing>" for an absent record, so a failed expectation prints readable text instead
// of dereferencing null.
std::string TextOf(TPDFDocument& document, std::int32_t number) {
    TPDFIndObj* record = document.FindObject(number);
    return record != nullptr ? document.GetObject(*record)->PDFText() : "<missing>";
}

// nullptr both when the record is missing and when the object is not a stream.
TPDFStream* StreamOf(TPDFDocument& document, std::int32_t number) {
    TPDFIndObj* record = document.FindObject(number);
    return record != nullptr ? As<TPDFStream>(document.GetObject(*record)) : nullptr;
}

// Stream 5 is reachable from two pages; it decoding to kContent shows it was Flate-encoded exactly
// once. Marker streams 7 and 8 are empty and carry /LC /mZrq, and CurrentPage ends at 2.
TEST(CompressContentStreams, PageContentsEndInOneMarkedStream) {
    // Pages 3 and 4 share content stream 5; page 4 also has its own ASCIIHex stream 6.
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>")
        .Object(4, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R] >>")
        .Stream(5, "", kContent)
        .Stream(6, "/Filter /ASCIIHexDecode", Hex("0 g"))
        .Trailer("/Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(builder.Build(), u""), TPDFDocument::kLoaded);
    ASSERT_TRUE(CompressContentStreams(document));
    ASSERT_TRUE(CompressContentStreams(document)); // a second run adds nothing

    // Loading made stream 7 for page 1; the first run made 8 for page 2.
    EXPECT_EQ(TextOf(document, 3),
              "<<\n/Type /Page\n/Parent 2 0 R\n/Contents [ 5 0 R 7 0 R ]\n>>\n");
    EXPECT_EQ(TextOf(document, 4),
              "<<\n/Type /Page\n/Parent 2 0 R\n/Contents [ 5 0 R 6 0 R 8 0 R ]\n>>\n");
    // No object 9 exists, showing that the second run appended no stream.
    EXPECT_EQ(document.FindObject(9), nullptr);
    for (const std::int32_t number : {5, 6, 7, 8}) {
        SCOPED_TRACE(number);
        TPDFStream* stream = StreamOf(document, number);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(IsPlainFlateStream(*stream));
    }
    // The shared stream was re-encoded once: it decodes to its content, not to Flate bytes.
    EXPECT_EQ(StreamOf(document, 5)->Decode(), kContent);
    EXPECT_EQ(StreamOf(document, 6)->Decode(), "0 g");
    for (const std::int32_t number : {7, 8}) {
        const TPDFDictionary& marked = *StreamOf(document, number)->Dictionary();
        EXPECT_EQ(marked.GetValue("LC")->PDFText(), "/mZrq");
        EXPECT_EQ(marked.GetInteger("Length", -1), 0);
    }
    EXPECT_EQ(document.PageTree().CurrentPage(), 2);
}

// With no pages, the call still returns true, makes no object, and leaves stream 3's stored bytes
// uncompressed.
TEST(CompressContentStreams, DocumentWithoutPagesIsLeftAlone) {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Stream(3, "", kContent)
        .Trailer("/Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(builder.Build(), u""), TPDFDocument::kLoaded);
    ASSERT_TRUE(CompressContentStreams(document));
    EXPECT_EQ(document.Objects().size(), 3u);
    EXPECT_EQ(TextOf(document, 2), "<<\n/Type /Pages\n/Kids [ ]\n/Count 0\n>>\n");
    EXPECT_EQ(StreamOf(document, 3)->Data(), kContent);
}

// The dangling kid 40 0 R is replaced by a reference to a blank Page with a 612 by 792 MediaBox
// whose Parent is the intermediate node 3. Item(1) is that second kid.
TEST(CompressContentStreams, MissingKidBecomesBlankPage) {
    // Page 2 of an intermediate /Pages node points at an object that does not exist.
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>")
        .Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 40 0 R] /Count 2 >>")
        .Object(4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>")
        .Stream(5, "", kContent)
        .Trailer("/Root 1 0 R");
    TPDFDocument document;
    ASSERT_EQ(document.LoadFromBytes(builder.Build(), u""), TPDFDocument::kLoaded);
    ASSERT_TRUE(CompressContentStreams(document));
    const auto* kids = As<TPDFArray>(
        As<TPDFDictionary>(document.GetObject(*document.FindObject(3)))->GetValue("Kids"));
    ASSERT_NE(kids, nullptr);
    const auto* blankReference = As<TPDFIndRef>(kids->Item(1));
    ASSERT_NE(blankReference, nullptr);
    const auto* blank = As<TPDFDictionary>(blankReference->Resolve());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetTypeName(), "Page");
    EXPECT_EQ(blank->GetValue("MediaBox")->PDFText(), "[ 0 0 612 792 ]");
    EXPECT_EQ(blank->GetValue("Parent")->PDFText(), "3 0 R");
    EXPECT_TRUE(IsPlainFlateStream(*StreamOf(document, 5)));
}

// Record counts: objects 1..5 come from the builder, and a sixth record appears only when a marked
// stream is appended. `listSize` is the content-list length on page 1 after loading.
TEST(CompressContentStreams, LastStreamAndContentsForms) {
    // Page 3's /Contents is `contents` (none when empty); stream 4 has `entries` and the
    // stored bytes `stored`; object 5 is the name /mZrq. Loading prepares page 1, which is
    // where the marker rule decides whether a stream is appended.
    struct Case {
        const char* name;
        std::string contents;
        std::string entries;
        std::string stored;
        bool directStream; // /Contents replaced by a direct stream after loading
        std::string contentsAfter;
        std::size_t listSize;
        std::size_t objects; // records after loading and compressing
    };
    // A marked last stream is reused when its stored size is at most 500000 bytes; one byte more
    // leads to a new stream.
    const std::string limit(500000, 'q');
    const Case cases[] = {
        {"marked_at_the_limit_is_reused", "4 0 R", "/LC /mZrq", limit, false, "[ 4 0 R ]", 1, 5},
        {"marked_above_the_limit_gets_a_new_one", "4 0 R", "/LC /mZrq", limit + "q", false,
         "[ 4 0 R 6 0 R ]", 2, 6},
        // The limit is on the stored bytes, not on what they decode to.
        {"small_flate_of_large_content_is_reused", "[4 0 R]", "/LC /mZrq /Filter /FlateDecode",
         Flate(limit + limit), false, "[ 4 0 R ]", 1, 5},
        {"marker_by_reference_is_no_marker", "[4 0 R]", "/LC 5 0 R", "q", false, "[ 4 0 R 6 0 R ]",
         2, 6},
        {"marker_as_string_is_no_marker", "[4 0 R]", "/LC (mZrq)", "q", false, "[ 4 0 R 6 0 R ]", 2,
         6},
        {"no_contents_gets_one_marked_stream", "", "", "q", false, "[ 6 0 R ]", 1, 6},
        {"empty_array_gets_one_marked_stream", "[]", "", "q", false, "[ 6 0 R ]", 1, 6},
        {"direct_stream_is_left_alone", "4 0 R", "/LC /mZrq", "q", true, "", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder builder;
        builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R" +
                           (c.contents.empty() ? "" : " /Contents " + c.contents) + " >>")
            .Stream(4, c.entries, c.stored)
            .Object(5, "/mZrq")
            .Trailer("/Root 1 0 R");
        TPDFDocument document;
        ASSERT_EQ(document.LoadFromBytes(builder.Build(), u""), TPDFDocument::kLoaded);
        auto* page = As<TPDFDictionary>(document.GetObject(*document.FindObject(3)));
        ASSERT_NE(page, nullptr);
        TPDFStream* direct = nullptr;
        // Replacing /Contents with a direct stream and going back to page 1 leaves no ready
        // content list, and compressing then leaves that stream's data and the record count
        // untouched.
        if (c.directStream) {
            direct = document.Structure().NewStream(kContent, false);
            page->SetValue("Contents", direct);
            document.PageTree().GoToPage(1);
        }
        TPDFPageTree& tree = document.PageTree();
        // In these cases the list is ready exactly when it is non-empty.
        EXPECT_EQ(tree.ContentListReady(), c.listSize > 0);
        EXPECT_EQ(tree.ContentList().size(), c.listSize);
        ASSERT_TRUE(CompressContentStreams(document));
        if (direct != nullptr) {
            EXPECT_EQ(page->GetValue("Contents"), direct);
            EXPECT_EQ(direct->Data(), kContent);
            EXPECT_EQ(document.Objects().size(), c.objects);
            continue;
        }
        EXPECT_EQ(page->GetValue("Contents")->PDFText(), c.contentsAfter);
        // Nothing beyond the appended stream was made, by loading or by compressing.
        EXPECT_EQ(document.Objects().size(), c.objects);
        const auto& list = tree.ContentList();
        ASSERT_EQ(list.size(), c.listSize);
        for (TPDFStream* stream : list) {
            EXPECT_TRUE(IsPlainFlateStream(*stream));
        }
        // Whichever way the list was reached, its last stream carries the /mZrq marker as a name.
        EXPECT_EQ(list.back()->Dictionary()->GetValue("LC")->PDFText(), "/mZrq");
    }
}

} // namespace
} // namespace pdfcore
