/*
 * Tests CompareLossless by building a source PDF from BaseObjects and, for each case, a variant
 * with some objects replaced or removed. Every variant is rewritten by qpdf before the comparison.
 * It must then either pass as lossless or yield exactly one difference whose path starts with the
 * case's expected prefix. The source is loaded once per suite and shared, and each parameterised
 * run is skipped when qpdf is missing. Separate tests cover a long cyclic structure chain and
 * missing files.
 */
#include "testsupport/lossless_compare.h"

#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

using testsupport::CompareLossless;
using testsupport::PdfBuilder;

// A document with something under every rule: page labels, an inherited /MediaBox, a named
// destination used by an outline item and a GoTo action, a link to another file, a form
// XObject, an XMP packet and an information dictionary.
std::map<int, std::string> BaseObjects() {
    // Object 13 is absent here and object 10 is the Info dictionary the trailer in Build always
    // names; cases add 13 or change any of these bodies.
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >>] >> "
            "/Outlines 5 0 R /Names << /Dests 8 0 R >> /Metadata 14 0 R /Lang (en) >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [9 0 R] "
            "/Resources << /XObject << /X1 11 0 R >> >> >>"},
        {4, "stream:BT ET"},
        {5, "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>"},
        {6, "<< /Title (A) /Parent 5 0 R /Next 7 0 R /Dest (Chap) >>"},
        {7, "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /A << /S /GoTo /D (Chap) >> >>"},
        {8, "<< /Names [(Chap) [3 0 R /XYZ 0 792 0]] >>"},
        {9, "<< /Type /Annot /Subtype /Link /Rect [0 0 10.5 10] /P 3 0 R "
            "/A << /S /GoToR /F (other.pdf) /D (Pitches) >> >>"},
        {10, "<< /Producer (maker) /Title (T) /ModDate (D:20200101) >>"},
        {11, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Raw 12 0 R >>stream:0 0 m"},
        {12, "<< /Filter /Potato >>stream:potato"}, // a filter nobody can undo
        {14, "<< /Type /Metadata /Subtype /XML >>stream:<x/>"},
    };
}

// A body holding stream: becomes a stream whose dictionary is the text before the marker with its
// outer << and >> cut off, and whose data follows the 7-character marker. So "<< /LC /mZrq
// >>stream:" gives entries " /LC /mZrq " and empty data, and "stream:BT ET" keeps an empty
// dictionary because the part before the marker is shorter than 4.
std::string Build(const std::map<int, std::string>& objects) {
    PdfBuilder builder;
    for (const auto& [number, body] : objects) {
        const auto split = body.find("stream:");
        if (split == std::string::npos) {
            builder.Object(number, body);
        } else {
            std::string dict = body.substr(0, split);
            if (dict.size() >= 4) {
                dict = dict.substr(2, dict.size() - 4); // entries between << and >>
            }
            builder.Stream(number, dict, body.substr(split + 7));
        }
    }
    // Every build shares this trailer, so cases differ only in object bodies.
    builder.Trailer("/Root 1 0 R /Info 10 0 R");
    return builder.Build();
}

struct Case {
    const char* Name;
    std::map<int, std::string> Changes; // replaced objects; an empty body removes the object
    const char* ExpectedPath;           // nullptr: the output must pass as lossless
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

class LosslessCompareTest : public ::testing::TestWithParam<Case> {
protected:
    // When qpdf is missing s_source stays null and each JudgesOutput run skips on that; the source
    // itself is written as built, without the qpdf rewrite the outputs get.
    static void SetUpTestSuite() {
        if (!testsupport::HaveProgram("qpdf")) {
            return;
        }
        s_dir = new testsupport::TempDir();
        const auto path = *s_dir / "source.pdf";
        testsupport::WriteFileBytes(path, Build(BaseObjects()));
        s_source = new testsupport::QpdfJsonDocument(path);
    }
    // The pointers are reset so that a later setup starts from null.
    static void TearDownTestSuite() {
        delete s_source;
        delete s_dir;
        s_source = nullptr;
        s_dir = nullptr;
    }
    static testsupport::TempDir* s_dir;
    static testsupport::QpdfJsonDocument* s_source;
};

testsupport::TempDir* LosslessCompareTest::s_dir = nullptr;
testsupport::QpdfJsonDocument* LosslessCompareTest::s_source = nullptr;

TEST_P(LosslessCompareTest, JudgesOutput) {
    if (s_source == nullptr) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    ASSERT_TRUE(s_source->Loaded()) << s_source->Error();
    const Case& c = GetParam();
    // Changes apply to a fresh copy, so cases never see each other's edits.
    std::map<int, std::string> objects = BaseObjects();
    for (const auto& [number, body] : c.Changes) {
        if (body.empty()) {
            objects.erase(number);
        } else {
            objects[number] = body;
        }
    }
    // Every output also goes through qpdf's own rewrite with object streams and Flate, so
    // each case holds under renumbering and changed filters as well.
    const auto written = *s_dir / (std::string(c.Name) + "-written.pdf");
    const auto output = *s_dir / (std::string(c.Name) + ".pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(written, Build(objects)));
    // qpdf must exit 0, otherwise the case stops before comparing.
    ASSERT_EQ(testsupport::RunCommand("qpdf --object-streams=generate --compress-streams=y " +
                                      testsupport::ShellQuote(written.string()) + " " +
                                      testsupport::ShellQuote(output.string())),
              0);

    // The output is loaded fresh for each case, while the source stays the one loaded in
    // SetUpTestSuite.
    const auto result = CompareLossless(*s_source, testsupport::QpdfJsonDocument(output));
    ASSERT_TRUE(result.Error.empty()) << result.Error;
    if (c.ExpectedPath == nullptr) {
        EXPECT_TRUE(result.Lossless()) << result.Report();
    } else {
        // There must be exactly one difference, and rfind at position 0 tests that it starts with
        // the expected path and a colon, such as /Root/PageLabels: for DroppedCatalogEntry.
        ASSERT_EQ(result.DifferenceCount, 1u) << result.Report();
        EXPECT_EQ(result.Differences[0].rfind(std::string(c.ExpectedPath) + ":", 0), 0u)
            << result.Report();
    }
}

// The explicit destination that object 8 maps (Chap) to, used where a case replaces a named
// destination.
const std::string kPageSix = "[3 0 R /XYZ 0 792 0]";

// Case names become test names. In UnknownFilterCompressedAgain the run-length data \x05potato\x80
// decodes to potato, the original bytes under /Potato, so it passes, while
// UnknownFilterDataChanged decodes to potatx and must be flagged. RealWithinFourDecimals moves
// 10.5 to 10.50004 and passes, while ChangedNumber's 10.5001 must be reported at /Rect[2].
INSTANTIATE_TEST_SUITE_P(
    Cases, LosslessCompareTest,
    ::testing::Values(
        Case{"Unchanged", {}, nullptr},
        // Allowed differences, one rule each.
        Case{"FlatPageTree",
             {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [9 0 R] /MediaBox [0 0 612 "
                  "792] /Resources << /XObject << /X1 11 0 R >> >> >>"}},
             nullptr},
        Case{"ContentArrayWithMarkedStream",
             {{3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 13 0 R] /Annots [9 0 R] "
                  "/Resources << /XObject << /X1 11 0 R >> >> >>"},
              {13, "<< /LC /mZrq >>stream:"}},
             nullptr},
        Case{"ProducerAndModDate", {{10, "<< /Producer (us) /Title (T) >>"}}, nullptr},
        Case{"XmpRewritten", {{14, "<< /Type /Metadata /Subtype /XML >>stream:<y/>"}}, nullptr},
        Case{"OutlineLinksRecounted",
             {{5, "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 7 >>"},
              {7, "<< /Title (B) /Parent 6 0 R /A << /S /GoTo /D (Chap) >> /Count -3 >>"}},
             nullptr},
        Case{"NamedDestinationsMadeExplicit",
             {{6, "<< /Title (A) /Parent 5 0 R /Next 7 0 R /Dest " + kPageSix + " >>"},
              {7,
               "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /A << /S /GoTo /D " + kPageSix + " >> >>"}},
             nullptr},
        Case{"UnknownFilterCompressedAgain",
             {{12, "<< /Filter [/RunLengthDecode /Potato] >>stream:\x05potato\x80"}},
             nullptr},
        Case{"RealWithinFourDecimals",
             {{9, "<< /Type /Annot /Subtype /Link /Rect [0 0 10.50004 10] /P 3 0 R "
                  "/A << /S /GoToR /F (other.pdf) /D (Pitches) >> >>"}},
             nullptr},
        // Faults the comparison must catch.
        Case{"DroppedCatalogEntry",
             {{1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /Names << /Dests 8 0 R >> "
                  "/Metadata 14 0 R /Lang (en) >>"}},
             "/Root/PageLabels"},
        Case{"LostXmp",
             {{1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >>] >> "
                  "/Outlines 5 0 R /Names << /Dests 8 0 R >> /Lang (en) >>"}},
             "/Root/Metadata"},
        Case{"ChangedStreamByte",
             {{11, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Raw 12 0 R >>stream:0 0 l"}},
             "page1/Resources/XObject/X1"},
        Case{"UnknownFilterDataChanged",
             {{12, "<< /Filter [/RunLengthDecode /Potato] >>stream:\x05potatx\x80"}},
             "page1/Resources/XObject/X1/Raw"},
        Case{"ChangedPageContent", {{4, "stream:BT  ET"}}, "page1/Contents"},
        Case{"ChangedNumber",
             {{9, "<< /Type /Annot /Subtype /Link /Rect [0 0 10.5001 10] /P 3 0 R "
                  "/A << /S /GoToR /F (other.pdf) /D (Pitches) >> >>"}},
             "page1/Annots[0]/Rect[2]"},
        Case{"RemoteDestinationResolved",
             {{9, "<< /Type /Annot /Subtype /Link /Rect [0 0 10.5 10] /P 3 0 R "
                  "/A << /S /GoToR /F (other.pdf) /D " +
                      kPageSix + " >> >>"}},
             "page1/Annots[0]/A/D"},
        Case{"AddedInfoEntry",
             {{10, "<< /Producer (maker) /Title (T) /Author (X) >>"}},
             "/Info/Author"},
        Case{"PageReferenceMoved",
             {{8, "<< /Names [(Chap) [null /XYZ 0 792 0]] >>"}},
             "/Root/Names/Dests/Names[1][0]"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.Name); });

// A structure tree of many elements that point at each other through /K and /P: the
// comparison follows the cycle once and walks the long chain without recursion.
TEST(LosslessCompareBounds, LongCyclicChainEnds) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    constexpr int kElements = 20000;
    // Objects 5 to 20004 form a chain: each element's /P is the previous object (4, the root, for
    // the first) and /K is the next. The last one, number 20004, points /K back to 4 and carries
    // lastType as /S, closing the cycle.
    const auto build = [&](const std::string& lastType) {
        PdfBuilder builder;
        builder.Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>")
            .Object(4, "<< /Type /StructTreeRoot /K 5 0 R >>");
        for (int i = 0; i < kElements; ++i) {
            // i = 0 gives object 5 with /P 4 0 R and /K 6 0 R.
            const int number = 5 + i;
            const std::string next =
                i + 1 < kElements ? std::to_string(number + 1) + " 0 R" : "4 0 R";
            const std::string type = i + 1 < kElements ? "/P" : lastType;
            builder.Object(number, "<< /S " + type + " /P " + std::to_string(number - 1) +
                                       " 0 R /K " + next + " /Pg 3 0 R >>");
        }
        return builder.Trailer("/Root 1 0 R").Build();
    };
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "a.pdf", build("/P"));
    testsupport::WriteFileBytes(dir / "b.pdf", build("/Span"));
    const testsupport::QpdfJsonDocument source(dir / "a.pdf");
    // A document compared with itself must finish and find nothing despite the cycle.
    EXPECT_TRUE(CompareLossless(source, source).Lossless());
    const auto changed = CompareLossless(source, testsupport::QpdfJsonDocument(dir / "b.pdf"));
    // a.pdf and b.pdf differ only in the last element's /S, so exactly one difference is expected;
    // the failure message shows only its last 100 characters.
    ASSERT_EQ(changed.DifferenceCount, 1u) << changed.Report();
    EXPECT_NE(changed.Differences[0].find("/S: \"/P\" became \"/Span\""), std::string::npos)
        << changed.Differences[0].substr(changed.Differences[0].size() - 100);
}

// The path overload reports unreadable files through Error, and such a result does not count as
// lossless.
TEST(LosslessCompareErrors, MissingFileIsAnError) {
    const auto result = CompareLossless("/nonexistent/a.pdf", "/nonexistent/b.pdf");
    EXPECT_FALSE(result.Error.empty());
    EXPECT_FALSE(result.Lossless());
}

} // namespace
