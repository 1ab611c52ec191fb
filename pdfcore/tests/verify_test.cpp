/*
 * Tests the verifier that decides whether a rewritten PDF, the candidate, keeps what its source
 * holds: the pages only, or also the catalog, /Info and what they reach. Fixtures are small
 * documents kept as a map from object number to body or stream, and PdfBuilder renders them. Each
 * entry in kCases edits a copy of the source objects and states the answer expected in both
 * scopes, plus the start of the difference reported by the first failing scope. Further tests
 * cover damaged sources read as the loader repairs them, the library's own saves on the fixture
 * and on corpus files, and unreadable inputs. The last group covers the limits that stop long
 * chains, loops, pair counts and large decoded streams.
 */
#include "pdfcore/verify.h"

#include "document.h"
#include "optimize/compare.h"
#include "optimize/compare_streams.h"
#include "pdfcore/veltran_library.h"
#include "stream_encoders.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_outcomes.h"
#include "testsupport/pdf_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace pdfcore {
namespace {

// For a stream, Body holds only the dictionary entries and Data the stored bytes. For any other
// object, Body is the whole object and Data is unused.
struct TestObject {
    TestObject() = default;
    TestObject(std::string body, bool isStream = false, std::string data = {})
        : Body(std::move(body)), IsStream(isStream), Data(std::move(data)) {}
    // Lets a plain string literal stand for a non-stream object inside the Objects initializers.
    TestObject(const char* body) : Body(body) {}

    std::string Body; // a whole object, or a stream's dictionary entries
    bool IsStream = false;
    std::string Data;
};
using Objects = std::map<int, TestObject>;

TestObject Stream(std::string entries, std::string data) {
    return TestObject{std::move(entries), true, std::move(data)};
}

// std::map iterates in key order, so objects are written by ascending number. xref lets a test
// damage the cross-reference data.
std::string Render(const Objects& objects, const std::string& trailer = "/Root 1 0 R /Info 11 0 R",
                   const testsupport::XrefOptions& xref = {}) {
    testsupport::PdfBuilder builder;
    for (const auto& [number, object] : objects) {
        if (object.IsStream) {
            builder.Stream(number, object.Body, object.Data);
        } else {
            builder.Object(number, object.Body);
        }
    }
    return builder.Trailer(trailer).Build(xref);
}

// Every object number, in objects and in references, moved up by `delta`.
std::string Renumbered(const Objects& objects, int delta) {
    // Matches only generation-0 references, which is the only generation the fixtures use.
    const std::regex reference(R"((\d+) 0 R)");
    const auto shift = [&](const std::string& text) {
        std::string out;
        auto last = text.cbegin();
        // Copies the text between matches and rewrites each matched number; with delta 100, "5 0
        // R" becomes "105 0 R".
        for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
            out.append(last, (*it)[0].first);
            out += std::to_string(std::stoi((*it)[1]) + delta) + " 0 R";
            last = (*it)[0].second;
        }
        return out.append(last, text.cend());
    };
    Objects moved;
    for (const auto& [number, object] : objects) {
        // Object numbers move along with the references in bodies, while stream data is copied as
        // it is.
        moved[number + delta] = TestObject{shift(object.Body), object.IsStream, object.Data};
    }
    // The trailer follows the same rule, so with delta 100 /Root names 101 and /Info names 111.
    return Render(moved, shift("/Root 1 0 R /Info 11 0 R"));
}

// content_changed alters byte 30 of this text, the space after (Hello), and the expected
// difference names that offset.
const std::string kContent = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET";
// F1 and F2 name equal fonts, Im1 is raw grey pixels and Im2 a DCT stream. MC0 and MC1 are equal
// property lists that point at each other. Each pair lets one case merge or drop its second
// member.
const std::string kResources = "<< /Font << /F1 5 0 R /F2 16 0 R >> "
                               "/XObject << /Im1 7 0 R /Im2 21 0 R >> "
                               "/Properties << /MC0 18 0 R /MC1 19 0 R >> >>";
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                          "/LastChar 40 /Widths [278 278 355 556 556 889 667 191 333] "
                          "/FontDescriptor ";
const std::string kDescriptor =
    "<< /Type /FontDescriptor /FontName /Helvetica /ItalicAngle 0 /StemV 88.12345 >>";
// Four bytes for the 2 by 2, 8-bit grey image, one byte per pixel.
const std::string kPixels = std::string("\x00\x40\x80\xff", 4);
const std::string kImage =
    "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
    "/BitsPerComponent 8";
// Only its start and end markers are JPEG. The cases compare these bytes as stored and only change
// the filters around them.
const std::string kJpeg = "\xFF\xD8 not really a jpeg \xFF\xD9";
const std::string kJpegImage =
    "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
    "/BitsPerComponent 8";

// One page under a two-level page tree that hands down /MediaBox and /Resources, with fonts,
// images, a cycle of two equal property lists, outlines, named destinations, page labels, an
// XMP packet and a link to another file.
Objects SourceObjects() {
    // 14 is the inner page tree node that hands down /Resources. 16 and 17 repeat 5 and 6, and 19
    // mirrors 18.
    return {
        {1,
         {"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >>] >> "
          "/Outlines 8 0 R /Names << /Dests 12 0 R >> /Metadata 15 0 R >>"}},
        {2, {"<< /Type /Pages /Kids [14 0 R] /Count 1 /MediaBox [0 0 612 792] >>"}},
        {14,
         {"<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Resources " + kResources + " >>"}},
        {3, {"<< /Type /Page /Parent 14 0 R /Contents 4 0 R /Annots [13 0 R] >>"}},
        {4, Stream("", kContent)},
        {5, {kFont + "6 0 R >>"}},
        {6, {kDescriptor}},
        {16, {kFont + "17 0 R >>"}},
        {17, {kDescriptor}},
        {7, Stream(kImage, kPixels)},
        {21, Stream(kJpegImage + " /Filter /DCTDecode", kJpeg)},
        {18, {"<< /Type /OCG /Name (Layer) /Peer 19 0 R >>"}},
        {19, {"<< /Type /OCG /Name (Layer) /Peer 18 0 R >>"}},
        {8, {"<< /Type /Outlines /First 9 0 R /Last 10 0 R /Count 2 >>"}},
        {9, {"<< /Title (One) /Parent 8 0 R /Next 10 0 R /Dest (chap1) >>"}},
        {10, {"<< /Title (Two) /Parent 8 0 R /Prev 9 0 R /A << /S /GoTo /D (chap1) >> >>"}},
        {11, {"<< /Producer (Maker 1) /ModDate (D:20200101000000Z) /Title (Doc) >>"}},
        {12, {"<< /Names [(chap1) [3 0 R /XYZ 0 792 0]] >>"}},
        {13,
         {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R "
          "/A << /S /GoToR /F (other.pdf) /D (far) >> >>"}},
        {15, Stream("/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")},
    };
}

// The page after flattening, with /MediaBox from node 2 and /Resources from node 14 written onto
// the page itself.
const std::string kFlatPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " +
                              kResources + " /Contents 4 0 R /Annots [13 0 R] >>";

struct VerifyCase {
    const char* name;
    std::function<void(Objects&)> change; // turns the source into the candidate
    bool samePages;                       // expected answer with VerifyScope::Pages
    bool sameEverything;                  // ... and with VerifyScope::Everything
    const char* difference;               // start of the first failing answer's Difference
};

// In the first group both scopes must answer true. In the second at least one answers false; where
// only Everything fails, the change lies outside what the Pages scope compares.
const VerifyCase kCases[] = {
    // What a rewrite may change.
    {"unchanged", [](Objects&) {}, true, true, ""},
    {"page_tree_flattened",
     [](Objects& o) {
         // The inner node is removed and page 3 hangs straight under the root, carrying the
         // inherited values itself.
         o[2].Body = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
         o.erase(14);
         o[3].Body = kFlatPage;
     },
     true, true, ""},
    {"content_compressed_with_marked_stream",
     [](Objects& o) {
         // The stored bytes change but the decoded content does not. The added stream carries /LC
         // and decodes to nothing.
         o[4] = Stream("/Filter /FlateDecode", Flate(kContent));
         o[20] = Stream("/LC /mZrq /Filter /FlateDecode", Flate(""));
         o[3].Body = "<< /Type /Page /Parent 14 0 R /Contents [4 0 R 20 0 R] /Annots [13 0 R] >>";
     },
     true, true, ""},
    {"image_run_length",
     [](Objects& o) { o[7] = Stream(kImage + " /Filter /RunLengthDecode", RunLength(kPixels)); },
     true, true, ""},
    {"image_hex_over_flate",
     [](Objects& o) {
         // /AHx and /Fl are the abbreviated filter names. Decoding takes the hex first and then
         // Flate, which gives back kPixels. The null entry gives the first filter no parameters.
         o[7] = Stream(kImage + " /Filter [/AHx /FlateDecode] /DecodeParms [null << >>]",
                       Hex(Flate(kPixels)));
     },
     true, true, ""},
    {"outer_flate_over_dct",
     [](Objects& o) { o[21] = Stream(kJpegImage + " /Filter [/Fl /DCT]", Flate(kJpeg)); }, true,
     true, ""},
    {"info_and_xmp_rewritten",
     [](Objects& o) {
         // Dropping /ModDate and changing /Producer is allowed, while /Title must stay, as
         // info_title_changed shows.
         o[11].Body = "<< /Producer (Another) /Title (Doc) >>";
         // The XMP packet may be rewritten into different bytes.
         o[15] = Stream("/Type /Metadata /Subtype /XML", "<?xpacket begin='' ?><x:xmpmeta/>");
     },
     true, true, ""},
    {"outline_relinked",
     [](Objects& o) {
         // /Last, /Prev and /Parent links and the sign of /Count may change. Item 10 even names
         // page 3 as parent. The chain from /First along /Next stays the same.
         o[8].Body = "<< /Type /Outlines /First 9 0 R /Count -2 >>";
         o[9].Body = "<< /Title (One) /Next 10 0 R /Dest (chap1) >>";
         o[10].Body = "<< /Title (Two) /Parent 3 0 R /A << /S /GoTo /D (chap1) >> >>";
     },
     true, true, ""},
    {"named_destinations_made_explicit",
     [](Objects& o) {
         // A named destination is replaced by the array it names: directly in item 9, and through
         // indirect object 22 in item 10's action.
         o[9].Body = "<< /Title (One) /Parent 8 0 R /Next 10 0 R /Dest [3 0 R /XYZ 0 792 0] >>";
         o[10].Body = "<< /Title (Two) /Parent 8 0 R /Prev 9 0 R /A << /S /GoTo /D 22 0 R >> >>";
         o[22] = {"[3 0 R /XYZ 0 792 0]"};
     },
     true, true, ""},
    {"real_kept_to_four_decimals",
     [](Objects& o) {
         // 88.1234 counts as equal to the source's 88.12345, while 88.1236 in a later case does
         // not.
         o[6].Body = "<< /Type /FontDescriptor /FontName /Helvetica /ItalicAngle 0 "
                     "/StemV 88.1234 >>";
     },
     true, true, ""},
    {"duplicates_merged_through_cycle",
     [](Objects& o) {
         // F2 and MC1 now name the same objects as F1 and MC0. The two property lists that pointed
         // at each other become one that points at itself, so equality has to hold across a cycle
         // of different lengths.
         o[14].Body = "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Resources "
                      "<< /Font << /F1 5 0 R /F2 5 0 R >> /XObject << /Im1 7 0 R /Im2 21 0 R >> "
                      "/Properties << /MC0 18 0 R /MC1 18 0 R >> >> >>";
         o[18].Body = "<< /Type /OCG /Name (Layer) /Peer 18 0 R >>";
         o.erase(16);
         o.erase(17);
         o.erase(19);
     },
     true, true, ""},
    {"descriptor_written_direct",
     [](Objects& o) {
         // The descriptor becomes a direct dictionary inside the font; the direct and indirect
         // forms compare equal.
         o[5].Body = kFont + kDescriptor + " >>";
         o.erase(6);
     },
     true, true, ""},

    // What must be caught.
    {"content_changed", [](Objects& o) { o[4].Data[30] = 'X'; }, false, false,
     "page1/Contents: content differs at byte 30"},
    {"image_byte_changed", [](Objects& o) { o[7].Data[2] = 'X'; }, false, false,
     "page1/Resources/XObject/Im1: stream data differs at byte 2"},
    {"jpeg_byte_changed", [](Objects& o) { o[21].Data[5] = 'X'; }, false, false,
     "page1/Resources/XObject/Im2: stream data differs at byte 5"},
    {"image_codec_changed",
     [](Objects& o) { o[21] = Stream(kJpegImage + " /Filter /JPXDecode", kJpeg); }, false, false,
     "page1/Resources/XObject/Im2/Filter: /DCTDecode vs /JPXDecode"},
    {"resource_dropped",
     [](Objects& o) {
         // Only Im2 is missing from /XObject; all other resources are unchanged.
         o[14].Body = "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Resources "
                      "<< /Font << /F1 5 0 R /F2 16 0 R >> /XObject << /Im1 7 0 R >> "
                      "/Properties << /MC0 18 0 R /MC1 19 0 R >> >> >>";
     },
     false, false, "page1/Resources/XObject/Im2: missing in candidate"},
    {"number_changed",
     [](Objects& o) {
         // Widths index 7 goes from 191 to 192, and the path in the difference names that index.
         o[5].Body = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                     "/LastChar 40 /Widths [278 278 355 556 556 889 667 192 333] "
                     "/FontDescriptor 6 0 R >>";
     },
     false, false, "page1/Resources/Font/F1/Widths[7]: 191 vs 192"},
    {"real_moved_beyond_four_decimals",
     [](Objects& o) {
         o[6].Body = "<< /Type /FontDescriptor /FontName /Helvetica /ItalicAngle 0 "
                     "/StemV 88.1236 >>";
     },
     false, false, "page1/Resources/Font/F1/FontDescriptor/StemV: 88.12345 vs 88.1236"},
    {"cycle_partner_changed",
     [](Objects& o) {
         // Only the partner's /Name changes, and the path runs from MC0 through /Peer into object
         // 19.
         o[19].Body = "<< /Type /OCG /Name (Other) "
                      "/Peer 18 0 R >>";
     },
     false, false, "page1/Resources/Properties/MC0/Peer/Name: (Layer) vs (Other)"},
    {"media_box_changed",
     [](Objects& o) {
         // A different inherited /MediaBox, reported at index 2, the first value that differs.
         o[2].Body = "<< /Type /Pages /Kids [14 0 R] /Count 1 /MediaBox [0 0 595 842] >>";
     },
     false, false, "page1/MediaBox[2]: 612 vs 595"},
    {"page_added",
     [](Objects& o) {
         // Listing the same page twice makes two pages, and the page count check reports that
         // before anything else.
         o[14].Body = "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 3 0 R] /Count 2 /Resources " +
                      kResources + " >>";
     },
     false, false, "page count: 1 pages vs 2"},
    {"catalog_entry_dropped",
     [](Objects& o) {
         // With /PageLabels removed the pages still match, so only the Everything scope fails.
         o[1].Body = "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /Names << /Dests 12 0 R >> "
                     "/Metadata 15 0 R >>";
     },
     true, false, "/Root/PageLabels: missing in candidate"},
    {"catalog_entry_added",
     [](Objects& o) { o[1].Body.insert(o[1].Body.size() - 2, "/Lang (en) "); }, true, false,
     "/Root/Lang: extra in candidate"},
    {"xmp_dropped",
     [](Objects& o) {
         o[1].Body = "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >>] >> "
                     "/Outlines 8 0 R /Names << /Dests 12 0 R >> >>";
     },
     true, false, "/Root/Metadata: missing in candidate"},
    {"info_title_changed",
     [](Objects& o) { o[11].Body = "<< /Producer (Maker 1) /Title (Other) >>"; }, true, false,
     "/Info/Title: (Doc) vs (Other)"},
    {"outline_item_dropped",
     [](Objects& o) { o[9].Body = "<< /Title (One) /Parent 8 0 R /Dest (chap1) >>"; }, true, false,
     "/Root/Outlines/First/Next: missing in candidate"},
    {"remote_destination_resolved",
     [](Objects& o) {
         // The remote link's /D becomes an array instead of the name (far). The Pages scope still
         // agrees; Everything does not.
         o[13].Body = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R "
                      "/A << /S /GoToR /F (other.pdf) /D [3 0 R /Fit] >> >>";
     },
     true, false, "page1/Annots[0]/A/D: (far) vs an array of 2"},
};

TEST(VerifyCandidate, AllowsRewritesAndCatchesLosses) {
    // The source is rendered once, and each case edits a fresh copy of the objects.
    const std::string source = Render(SourceObjects());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Objects objects = SourceObjects();
        c.change(objects);
        const std::string candidate = Render(objects);
        const VerifyResult pages = VerifyCandidateData(source, candidate, VerifyScope::Pages);
        const VerifyResult everything =
            VerifyCandidateData(source, candidate, VerifyScope::Everything);
        EXPECT_EQ(pages.Same, c.samePages) << pages.Difference;
        EXPECT_EQ(everything.Same, c.sameEverything) << everything.Difference;
        // The difference checked comes from the Pages answer when that fails and otherwise from
        // Everything; for the allowed cases it is Everything's empty text.
        const VerifyResult& failing = pages.Same ? everything : pages;
        // Only the start of Difference is compared, so a message may carry more detail after it.
        EXPECT_EQ(failing.Difference.substr(0, std::string(c.difference).size()), c.difference)
            << failing.Difference;
        // A renumbered copy of the candidate answers the same.
        const std::string renumbered = Renumbered(objects, 100);
        EXPECT_EQ(VerifyCandidateData(source, renumbered, VerifyScope::Everything).Same,
                  c.sameEverything);
    }
}

TEST(VerifyCandidate, ReadsADamagedSourceAsTheLoaderRepairsIt) {
    const Objects objects = SourceObjects();
    const std::string clean = Render(objects);
    struct DamageCase {
        const char* name;
        std::string source;
    };
    // Two kinds of damage to the cross-reference data of an unchanged document, plus junk before
    // the header. Each damaged file must compare equal to the clean one.
    testsupport::XrefOptions shifted;
    shifted.offsetShift = 7;
    testsupport::XrefOptions lost;
    lost.startxrefShift = 1000;
    const DamageCase damages[] = {
        {"offsets_shifted", Render(objects, "/Root 1 0 R /Info 11 0 R", shifted)},
        {"startxref_lost", Render(objects, "/Root 1 0 R /Info 11 0 R", lost)},
        {"one_junk_byte_before_header", "g" + clean},
        // Offsets counted from the file's start land inside other objects here.
        {"nine_junk_bytes_before_header", "garbage!!" + clean},
        {"junk_line_before_header", std::string(63, 'g') + "\n" + clean},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        // The damaged file is the source and the clean file the candidate, so the source has to be
        // read the way the loader repairs it.
        const VerifyResult result = VerifyCandidateData(d.source, clean, VerifyScope::Everything);
        EXPECT_TRUE(result.Same) << result.Difference;
    }
}

// The page tree puts a blank US Letter page where a /Kids item leads nowhere; a rewrite that
// wrote that page out is what the source reads as.
TEST(VerifyCandidate, DanglingKidReadsAsTheBlankPage) {
    // Kid 9 0 R names no object in the source.
    const std::string source = testsupport::OnePagePdf("q Q")
                                   .Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>")
                                   .Build();
    // The written page holds the blank page's values: empty /Resources, US Letter boxes and
    // /Rotate 0.
    const std::string written =
        testsupport::OnePagePdf("q Q")
            .Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>")
            .Object(9, "<< /Type /Page /Parent 2 0 R /Resources << >> "
                       "/MediaBox [0 0 612 792] /CropBox [0 0 612 792] /Rotate 0 >>")
            .Build();
    EXPECT_TRUE(VerifyCandidateData(source, written, VerifyScope::Everything).Same);
    // Leaving the dangling kid out entirely changes the page count from 2 to 1.
    const std::string dropped = testsupport::OnePagePdf("q Q").Build();
    EXPECT_EQ(VerifyCandidateData(source, dropped, VerifyScope::Pages).Difference,
              "page count: 2 pages vs 1");
}

// The primary library's own road (load, compress content, save) on `source`; nullopt when the
// job would copy the file instead (it does not load, or it is encrypted).
std::optional<std::string> PrimaryRoad(const std::string& source) {
    TVeltranPDFLibrary0912 library;
    std::istringstream in(source);
    // Encrypted files count as copied even when they open, so they give no candidate.
    if (library.LoadFromStream(in, u"") != 1 || library.EncryptionState() != 0) {
        return std::nullopt;
    }
    // The result of CompressContent is not checked; only the save decides whether there is a
    // candidate.
    library.CompressContent();
    std::ostringstream out;
    if (library.SaveToStream(out) != 1) {
        return std::nullopt;
    }
    return out.str();
}

void ExpectVerifiedInBothScopes(const std::string& source, const std::string& candidate) {
    for (const VerifyScope scope : {VerifyScope::Pages, VerifyScope::Everything}) {
        const VerifyResult result = VerifyCandidateData(source, candidate, scope);
        EXPECT_TRUE(result.Same) << result.Difference;
    }
}

// The library's own save of the fixture document must pass in both scopes.
TEST(VerifyCandidate, PrimaryLibrarySaveVerifies) {
    const std::string source = Render(SourceObjects());
    const std::optional<std::string> saved = PrimaryRoad(source);
    ASSERT_TRUE(saved.has_value());
    ExpectVerifiedInBothScopes(source, *saved);
}

// Real files: the guard must never throw away a faithful result of the primary library.
class VerifyCorpus : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(VerifyCorpus, PrimarySaveVerifiesWithEveryObject) {
    const testsupport::CorpusFileOutcome* expected = testsupport::CorpusOutcomeOf(GetParam());
    ASSERT_NE(expected, nullptr) << GetParam() << " is not in the corpus outcome table";
    const std::string source = testsupport::ReadFileBytes(GetParam());
    const std::optional<std::string> saved = PrimaryRoad(source);
    // JobRewrites reads from the outcome table whether the file is rewritten, and that must agree
    // with whether PrimaryRoad produced a save.
    ASSERT_EQ(saved.has_value(), testsupport::JobRewrites(*expected))
        << "the job copies exactly the files that do not open or are encrypted";
    if (saved) {
        ExpectVerifiedInBothScopes(source, *saved);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, VerifyCorpus, ::testing::ValuesIn(testsupport::AllCorpusFiles()),
                         [](const auto& test) { return testsupport::CorpusTestName(test.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VerifyCorpus);

TEST(VerifyCandidate, UnreadableInputIsNeverTheSame) {
    const std::string source = Render(SourceObjects());
    // The side that cannot be parsed is named: first the candidate, then an empty source.
    EXPECT_EQ(VerifyCandidateData(source, "not a pdf", VerifyScope::Pages).Difference,
              "candidate: not readable as a PDF");
    EXPECT_EQ(VerifyCandidateData("", source, VerifyScope::Pages).Difference,
              "source: not readable as a PDF");
    // With both paths missing, the answer names the source.
    EXPECT_EQ(
        VerifyCandidate("/nonexistent/a.pdf", "/nonexistent/b.pdf", VerifyScope::Pages).Difference,
        "source: cannot be read");
}

// A chain of 20000 objects, each naming the next, and a page tree that leads back to its root:
// the comparison holds no stack per level and ends.
TEST(VerifyCandidate, LongChainsAndLoopsStayBounded) {
    constexpr int kChain = 20000;
    const auto chain = [&](const std::string& lastName) {
        testsupport::PdfBuilder builder = testsupport::OnePagePdf("q Q");
        // Page 3 reaches the head of the chain, object 10, through its /Properties.
        builder.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                          "/Resources << /Properties << /P 10 0 R >> >> >>");
        // Object 2 lists itself as a kid, so a walk of the tree comes back to its root; /Count
        // stays 1.
        builder.Object(2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>");
        // Objects 10 to 10019 each name the next. The last one holds the /Name that differs
        // between the two builds.
        for (int i = 0; i < kChain; ++i) {
            builder.Object(10 + i, i + 1 < kChain ? "<< /Next " + std::to_string(11 + i) + " 0 R >>"
                                                  : "<< /Name " + lastName + " >>");
        }
        return builder.Build();
    };
    TPDFDocument source;
    TPDFDocument changed;
    ASSERT_EQ(source.LoadFromBytes(chain("/End"), u""), TPDFDocument::kLoaded);
    ASSERT_EQ(changed.LoadFromBytes(chain("/Changed"), u""), TPDFDocument::kLoaded);
    // Comparing a document with itself must end as well.
    EXPECT_TRUE(CompareDocuments(source, source, VerifyScope::Pages).Same);
    const VerifyResult result = CompareDocuments(source, changed, VerifyScope::Pages);
    EXPECT_FALSE(result.Same);
    // The reported path is long, so find checks only its tail.
    EXPECT_NE(result.Difference.find("/Next/Next/Name: /End vs /Changed"), std::string::npos);
}

TEST(VerifyCandidate, EndsWhenPairsPassTheirBound) {
    const std::string source = Render(SourceObjects());
    TPDFDocument a;
    TPDFDocument b;
    ASSERT_EQ(a.LoadFromBytes(source, u""), TPDFDocument::kLoaded);
    ASSERT_EQ(b.LoadFromBytes(source, u""), TPDFDocument::kLoaded);
    TPDFCompareLimits limits;
    // With these limits even identical documents are not reported the same: the comparison stops
    // after 3 object pairs and says so.
    limits.PairsPerObject = 0;
    limits.PairSlack = 3;
    const VerifyResult result = CompareDocuments(a, b, VerifyScope::Everything, limits);
    EXPECT_FALSE(result.Same);
    EXPECT_NE(result.Difference.find("comparison ended after 3 object pairs"), std::string::npos);
}

TEST(VerifyCandidate, DecodedStreamsPastTheBoundAreNotCompared) {
    const std::string big(4096, 'a');
    const std::string source = testsupport::OnePagePdf(big).Build();
    // The same 4096 bytes, once raw and once Flate-compressed, match only after decoding.
    const std::string candidate =
        testsupport::OnePagePdf("").Stream(4, "/Filter /FlateDecode", Flate(big)).Build();
    TPDFDocument a;
    TPDFDocument b;
    ASSERT_EQ(a.LoadFromBytes(source, u""), TPDFDocument::kLoaded);
    ASSERT_EQ(b.LoadFromBytes(candidate, u""), TPDFDocument::kLoaded);
    TPDFCompareLimits limits;
    // With the default limits the decoded content is compared and matches.
    EXPECT_TRUE(CompareDocuments(a, b, VerifyScope::Pages, limits).Same);
    // A limit below the 4096 decoded bytes makes the content be reported as too large instead of
    // compared.
    limits.MaxDecodedBytes = 1000;
    EXPECT_EQ(CompareDocuments(a, b, VerifyScope::Pages, limits).Difference,
              "page1/Contents: content too large to compare");
}

TEST(DecodeRunLength, RunsCopiesAndEnd) {
    struct RunCase {
        const char* name;
        std::string encoded;
        std::string decoded;
    };
    // A length byte n from 0 to 127 copies the next n + 1 bytes, 128 ends the data, and 129 to 255
    // repeat the next byte 257 - n times. Bytes after the end mark are ignored, and input that
    // stops early yields only what was there.
    const RunCase cases[] = {
        {"literal_then_end",
         std::string("\x02"
                     "abc\x80"
                     "zz",
                     7),
         "abc"},
        {"repeat",
         std::string("\xFE"
                     "x",
                     2),
         "xxx"}, // 257 - 254 = 3 copies
        {"literal_cut_short",
         std::string("\x05"
                     "ab",
                     3),
         "ab"},
        {"repeat_without_byte", std::string("\xFE", 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeRunLength(c.encoded), c.decoded);
    }
}

} // namespace
} // namespace pdfcore
