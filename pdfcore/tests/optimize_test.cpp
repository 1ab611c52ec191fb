// The compact writer on small documents built in code: each output is read back by our own
// loader, and the values and decoded stream data that matter are compared with the source.

#include "pdfcore/optimize.h"

#include "document.h"
#include "objects.h"
#include "optimize/compact_syntax.h"
#include "optimize/duplicate_merge.h"
#include "optimize/exact_decode.h"
#include "parser.h"
#include "write/filter_flate.h"

#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"

#include <gtest/gtest.h>

#include <random>

namespace pdfcore {
namespace {

// Runs the writer with the given options and returns its output. A status other than Written is
// recorded as a non-fatal failure, so the test continues with whatever output was written.
std::string Optimized(const std::string& source, TOptimizeOptions options = {}) {
    std::string output;
    const TOptimizeResult result = OptimizeBytes(source, options, output);
    EXPECT_EQ(result.Status, TOptimizeStatus::Written) << result.Message;
    return output;
}

// A document loaded from bytes, with short ways to the objects the tests look at.
struct Loaded {
    // A failed load is only recorded, so the object still exists and the accessors below then find
    // no pages and return null.
    explicit Loaded(const std::string& bytes) {
        EXPECT_EQ(document.LoadFromBytes(bytes, u""), TPDFDocument::kLoaded);
    }
    // Looks for the page only in the pages root's own /Kids, so it assumes a flat page tree. It
    // returns null when /Kids, the entry or the reference is missing, or when the entry does not
    // resolve to a dictionary.
    TPDFDictionary* Page(int index) {
        auto* kids = As<TPDFArray>(document.GetPagesRoot()->GetValue("Kids", true));
        auto* reference = kids ? As<TPDFIndRef>(kids->Item(index)) : nullptr;
        return reference ? As<TPDFDictionary>(reference->Resolve()) : nullptr;
    }
    // The stream under `key`; for an array (loading makes page 1's /Contents one), its first.
    TPDFStream* PageStream(int index, const char* key) {
        TPDFDictionary* page = Page(index);
        TPDFObject* value = page ? page->GetValue(key, true) : nullptr;
        // Only the array's first entry is followed, and only when it is an indirect reference; any
        // other first entry gives null.
        if (auto* array = As<TPDFArray>(value)) {
            auto* first = As<TPDFIndRef>(array->Item(0));
            value = first ? first->Resolve() : nullptr;
        }
        return As<TPDFStream>(value);
    }
    TPDFDocument document;
};

// A fixed seed makes the noise the same on every run, so size and byte comparisons are repeatable.
std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        // Keeps the low 8 bits of each 32-bit draw.
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Returns /Filter as PDF text, for example "/DCTDecode", or an empty string when the stream has no
// filter.
std::string FilterName(const TPDFStream& stream) {
    std::string text;
    if (const TPDFObject* filter = stream.Dictionary()->GetValue("Filter", true)) {
        filter->ToPDFText(text);
    }
    return text;
}

struct NumberCase {
    const char* name;
    double value;
    const char* text;
};
// Each value must print as the expected text and read back equal. -0.0 prints as "0", which reads
// back as 0.0, and that compares equal to -0.0. 4294967296 checks integers beyond 32 bits.
constexpr NumberCase kNumbers[] = {
    {"integer", 612, "612"},
    {"negative_integer", -3, "-3"},
    {"fraction_drops_leading_zero", 0.5, ".5"},
    {"negative_fraction", -0.25, "-.25"},
    {"parser_value_of_nine_decimals", 0.123456789, ".123456789"},
    {"negative_zero", -0.0, "0"},
    {"large_integer", 4294967296.0, "4294967296"},
};

// Each value is printed, checked against the expected text, parsed back with our own parser and
// compared with the original value.
TEST(CompactSyntax, NumbersAreShortestTextThatReadsBack) {
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.name);
        const std::string text = CompactNumberText(c.value);
        EXPECT_EQ(text, c.text);
        TPDFStructure store;
        const auto* numeric = As<TPDFNumeric>(store.ParseObject(text));
        ASSERT_NE(numeric, nullptr);
        EXPECT_EQ(numeric->Value, c.value);
    }
}

struct StringCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// A parenthesis is escaped only when it is unbalanced. A backslash is doubled. A carriage return
// becomes \r, because a bare end-of-line inside a literal string reads back as a line feed. NUL,
// 0xFF and a bare line feed read back unchanged, so they stay raw.
TEST(CompactSyntax, StringsTakeTheShorterFormAndReadBackEqual) {
    const StringCase cases[] = {
        {"plain", "Hello", "(Hello)"},
        {"balanced_parentheses_stay_bare", "a(b)c", "(a(b)c)"},
        {"unbalanced_are_escaped", ")x(", "(\\)x\\()"},
        {"backslash_and_carriage_return", "a\\b\rc", "(a\\\\b\\rc)"},
        {"binary_bytes_stay_bare", std::string("\0\xFF\n", 3), std::string("(\0\xFF\n)", 5)},
        {"empty", "", "()"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = CompactStringText(c.bytes);
        EXPECT_EQ(text, c.text);
        TPDFStructure store;
        const auto* value = As<TPDFString>(store.ParseObject(text));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Value, c.bytes);
    }
}

// Space, delimiters and high bytes become #hh. A '#' is escaped only when two hex digits follow
// it, since "A#20" would otherwise read back as "A B". "Im#1" has one digit after '#' and stays as
// written.
TEST(CompactSyntax, NamesEscapeOnlyWhatReadersCouldMisread) {
    const StringCase cases[] = {
        {"plain", "Type", "/Type"},
        {"space_and_delimiters", "A B(C)", "/A#20B#28C#29"},
        {"hash_before_hex_digits", "A#20", "/A#2320"},
        {"hash_elsewhere_stays", "Im#1", "/Im#1"},
        {"high_byte", "\xE9", "/#E9"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = CompactNameText(c.bytes);
        EXPECT_EQ(text, c.text);
        TPDFStructure store;
        const auto* value = As<TPDFName>(store.ParseObject(text));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Value, c.bytes);
    }
}

// A space is written only where two neighbouring tokens would otherwise run together: a name or
// number followed by a number, "1" followed by "0 R", "-2" followed by "true", and the empty name
// "/" followed by "1", which would otherwise read as the name "1". Delimiters such as "<<", "/"
// and "[" need no space.
TEST(CompactSyntax, TokensAreSeparatedOnlyWhereNeeded) {
    std::string text;
    TCompactText out(text);
    out.Token("<<");
    out.Name("Type");
    out.Name("Page");
    out.Name("Rotate");
    out.Integer(90);
    out.Name("");
    out.Integer(1);
    out.Token("0 R");
    out.Token("[");
    out.Number(1.5);
    out.Number(-2);
    out.Token("true");
    out.Token("]>>");
    EXPECT_EQ(text, "<</Type/Page/Rotate 90/ 1 0 R[1.5 -2 true]>>");
}

// MergeDuplicates gives, for each node, the index of the node it is merged into. Nodes are
// compared together with the nodes they reference, so cycles are followed. A true last field keeps
// nodes 6 and 7 apart even though their text is equal.
TEST(DuplicateMerge, MergesThroughCyclesAndKeepsDistinctNodes) {
    // 0,1: fonts pointing at descriptors 2,3 that point back at them; 4: a font whose
    // descriptor 5 differs in one value; 6,7: equal pages, which stay apart.
    std::vector<TMergeNode> nodes(8);
    nodes[0] = {"<</Font R>>", {}, {2}, false};
    nodes[1] = {"<</Font R>>", {}, {3}, false};
    nodes[2] = {"<</Descriptor R/W 1>>", {}, {0}, false};
    nodes[3] = {"<</Descriptor R/W 1>>", {}, {1}, false};
    nodes[4] = {"<</Font R>>", {}, {5}, false};
    nodes[5] = {"<</Descriptor R/W 2>>", {}, {4}, false};
    nodes[6] = {"<</Page>>", {}, {}, true};
    nodes[7] = {"<</Page>>", {}, {}, true};
    // 1 joins 0 and 3 joins 2 through their cycle. 4 stays alone because its descriptor 5 has /W
    // 2, and 6 and 7 stay apart because they are flagged.
    EXPECT_EQ(MergeDuplicates(nodes), (std::vector<std::int32_t>{0, 0, 2, 2, 4, 5, 6, 7}));
}

// DecodedSteps counts how many leading filters of the chain were decoded to a result that any
// reader would agree on. Decoding stops at the first step that is incomplete or open to differing
// readings.
TEST(ExactDecode, StopsWhereReadersCouldDisagree) {
    struct Case {
        const char* name;
        std::string data;
        TPDFFilterChain chain;
        std::size_t steps;
    };
    // Two PNG rows, each a filter-type byte followed by two data bytes. Type 2 (Up) is valid; type
    // 5 is outside the PNG range 0..4.
    const std::string rows = std::string("\x02\x01\x02", 3) + std::string("\x05\x01\x02", 3);
    TPDFFlateParms png;
    // Predictor 12 with Columns 2 means PNG rows of 1 + 2 bytes, which match the rows above.
    png.Predictor = 12;
    png.Columns = 2;
    TPDFFilterStep pngFlate{"FlateDecode", {}};
    static_cast<TPDFFlateParms&>(pngFlate.Parms) = png;
    // In the first run-length case, 0x01 copies the 2 bytes "ab", 0xFE repeats "z" 257-254=3
    // times, and 0x80 ends the data, so the step counts. The hex case stops after the hex step,
    // since the JPEG step is not decoded. The Flate case keeps only 6 bytes of the compressed
    // data, so the stream is cut short.
    const Case cases[] = {
        {"run_length_complete",
         std::string("\x01"
                     "ab\xFE"
                     "z\x80",
                     6),
         {{"RunLengthDecode", {}}},
         1},
        {"run_length_without_end",
         std::string("\x01"
                     "ab",
                     3),
         {{"RunLengthDecode", {}}},
         0},
        {"hex_then_image_codec", "FFD8>", {{"ASCIIHexDecode", {}}, {"DCTDecode", {}}}, 1},
        {"png_type_out_of_range", *DeflateBytes(rows), {pngFlate}, 0},
        // Clear, "A", end; then clear, "A" and code 300, which the table does not hold yet.
        {"lzw_sound", std::string("\x80\x10\x60\x20", 4), {{"LZWDecode", {}}}, 1},
        {"lzw_code_beyond_table", std::string("\x80\x10\x65\x80", 4), {{"LZWDecode", {}}}, 0},
        {"flate_truncated",
         DeflateBytes("content content")->substr(0, 6),
         {{"FlateDecode", {}}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeExactly(c.data, c.chain, 1 << 20).DecodedSteps, c.steps);
    }
}

// Pages 3 and 4 differ only in their font reference. Fonts 6 and 7 are equal through their
// descriptor cycles, so they merge, but the pages that then look equal must still come out as two
// pages.
TEST(Optimize, KeepsEqualPagesApartAndMergesEqualFontsThroughCycles) {
    const std::string source =
        testsupport::PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                       "/Resources << /Font << /F1 6 0 R >> >> >>")
            .Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                       "/Resources << /Font << /F1 7 0 R >> >> >>")
            .Stream(5, "", "BT /F1 12 Tf 20 20 Td (Hi) Tj ET")
            // Two fonts whose descriptors point back at them: equal through the cycle.
            .Object(6,
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 8 0 R >>")
            .Object(7,
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 9 0 R >>")
            .Object(8, "<< /Type /FontDescriptor /Font 6 0 R /Flags 32 >>")
            .Object(9, "<< /Type /FontDescriptor /Font 7 0 R /Flags 32 >>")
            .Trailer("/Root 1 0 R")
            .Build();
    std::string output;
    const TOptimizeResult result = OptimizeBytes(source, {}, output);
    ASSERT_EQ(result.Status, TOptimizeStatus::Written);
    // Two merges: font 7 into 6, and descriptor 9 into 8.
    EXPECT_EQ(result.ObjectsMerged, 2);
    Loaded loaded(output);
    TPDFDictionary* first = loaded.Page(0);
    TPDFDictionary* second = loaded.Page(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Distinct pointers show that the pages were written as separate objects.
    EXPECT_NE(first, second);
    EXPECT_EQ(loaded.document.GetPagesRoot()->GetInteger("Count", 0), 2);
}

// 4000 random bytes do not shrink under deflate, so the content stream must be written unfiltered
// with its bytes unchanged.
TEST(Optimize, StreamThatWouldGrowIsKeptAsStored) {
    const std::string noise = RandomBytes(4000, 7);
    const std::string source = testsupport::OnePagePdf(noise).Build();
    Loaded loaded(Optimized(source));
    TPDFStream* content = loaded.PageStream(0, "Contents");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(FilterName(*content), "");
    EXPECT_EQ(content->Data(), noise);
}

// The source image is a gradient stored with PNG Sub rows. Whether or not the writer picks a
// predictor itself, the image must decode to the same pixels, decode faithfully and take fewer
// bytes than the source.
TEST(Optimize, PredictedImageDecodesToTheSamePixels) {
    // A gradient image stored with PNG Sub rows, the way many producers write it.
    constexpr int kWidth = 64;
    constexpr int kHeight = 32;
    std::string pixels;
    std::string predicted;
    for (int y = 0; y < kHeight; ++y) {
        // Each row starts with PNG filter type 1 (Sub).
        predicted += '\x01';
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                const auto value = static_cast<char>((x * 3 + y * 5 + c * 40) & 0xFF);
                pixels += value;
                // After the push, pixels.size()-4 is the same channel of the previous pixel, three
                // bytes back. The first pixel of a row has 0 on its left.
                const char left = x > 0 ? pixels[pixels.size() - 4] : 0;
                predicted += static_cast<char>(value - left);
            }
        }
    }
    // Compression level None stores the rows without compressing them, so any real deflate from
    // the writer must come out smaller.
    const std::string stored = *DeflateBytes(predicted, TPDFCompressionLevel::None);
    const std::string source =
        testsupport::PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 32] /Contents 4 0 R "
                       "/Resources << /XObject << /Im1 5 0 R >> >> /Im 5 0 R >>")
            .Stream(4, "", "q 64 0 0 32 0 0 cm /Im1 Do Q")
            .Stream(5,
                    "/Type /XObject /Subtype /Image /Width 64 /Height 32 /ColorSpace "
                    "/DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms "
                    "<< /Predictor 15 /Colors 3 /Columns 64 >>",
                    stored)
            .Trailer("/Root 1 0 R")
            .Build();
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "predictor chosen" : "plain deflate");
        TOptimizeOptions options;
        options.ChoosePredictors = choose;
        Loaded loaded(Optimized(source, options));
        TPDFStream* image = loaded.PageStream(0, "Im");
        ASSERT_NE(image, nullptr);
        TPDFDecodeContext context;
        EXPECT_EQ(image->Decode(&context), pixels);
        EXPECT_TRUE(context.Faithful());
        EXPECT_LT(image->Data().size(), stored.size());
    }
}

// Smooth samples with a little noise, as scanned or rendered images have: PNG rows shrink
// them far more than deflate alone.
std::string NoisyGradient(int width, int height, int bytesPerPixel) {
    std::mt19937 generator(3);
    std::string pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * bytesPerPixel; ++x) {
            pixels += static_cast<char>((x / bytesPerPixel + 2 * y + (x % bytesPerPixel) * 50 +
                                         static_cast<int>(generator() % 4)) &
                                        0xFF);
        }
    }
    return pixels;
}

// Images deflated without a predictor should get /Predictor 15, with /Colors set to the colour
// components and /Columns set to the width. An unknown colour space should get no DecodeParms at
// all. In every case the image must still decode to the same pixels.
TEST(Optimize, ImageStoredWithoutPredictorIsTriedWithPngRows) {
    struct Case {
        const char* name;
        const char* entries; // colour space and depth
        int bytesPerPixel;
        int colors; // expected /Colors of the new predictor; 0: no predictor expected
    };
    const Case cases[] = {
        {"rgb", "/ColorSpace /DeviceRGB /BitsPerComponent 8", 3, 3},
        {"icc_cmyk_indirect", "/ColorSpace [/ICCBased 6 0 R] /BitsPerComponent 8", 4, 4},
        {"gray_16_bit", "/ColorSpace /DeviceGray /BitsPerComponent 16", 2, 1},
        {"unknown_space", "/ColorSpace /Unknown /BitsPerComponent 8", 3, 0},
    };
    constexpr int kWidth = 60;
    constexpr int kHeight = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pixels = NoisyGradient(kWidth, kHeight, c.bytesPerPixel);
        const std::string source =
            testsupport::PdfBuilder()
                .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 40] /Im 4 0 R >>")
                .Stream(4,
                        std::string("/Type /XObject /Subtype /Image /Width 60 /Height 40 ") +
                            c.entries + " /Filter /FlateDecode",
                        *DeflateBytes(pixels))
                .Stream(6, "/N 4", "profile")
                .Trailer("/Root 1 0 R")
                .Build();
        Loaded loaded(Optimized(source));
        TPDFStream* image = loaded.PageStream(0, "Im");
        ASSERT_NE(image, nullptr);
        TPDFDecodeContext context;
        EXPECT_EQ(image->Decode(&context), pixels);
        EXPECT_TRUE(context.Faithful());
        const auto* parms = As<TPDFDictionary>(image->Dictionary()->GetValue("DecodeParms", true));
        if (c.colors == 0) {
            EXPECT_EQ(parms, nullptr);
            continue;
        }
        ASSERT_NE(parms, nullptr);
        // For 16-bit gray, each pixel is 2 bytes, yet /Colors is 1, because it counts components,
        // not bytes.
        EXPECT_EQ(parms->GetInteger("Predictor", 0), 15);
        EXPECT_EQ(parms->GetInteger("Colors", 1), c.colors);
        EXPECT_EQ(parms->GetInteger("Columns", 1), kWidth);
    }
}

// The JPEG is framed by the FF D8 start and FF D9 end markers around random bytes. The writer must
// remove the outer Flate, keep the JPEG bytes unchanged, and reduce the parameter array [null
// <<...>>] to the one dictionary that belongs to /DCTDecode.
TEST(Optimize, OuterFlateOverJpegIsRemovedAndTheJpegBytesKept) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0" + RandomBytes(3000, 11) + "\xFF\xD9";
    const std::string stored = *DeflateBytes(jpeg);
    const std::string source =
        testsupport::PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Im 4 0 R >>")
            .Stream(4,
                    "/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace "
                    "/DeviceGray /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode] "
                    "/DecodeParms [null << /ColorTransform 0 >>]",
                    stored)
            .Trailer("/Root 1 0 R")
            .Build();
    Loaded loaded(Optimized(source));
    TPDFStream* image = loaded.PageStream(0, "Im");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FilterName(*image), "/DCTDecode");
    EXPECT_EQ(image->Data(), jpeg);
    const auto* parms = As<TPDFDictionary>(image->Dictionary()->GetValue("DecodeParms", true));
    ASSERT_NE(parms, nullptr);
    EXPECT_EQ(parms->GetInteger("ColorTransform", -1), 0);
}

// Every cross-reference offset is moved 7 bytes off, so the loader must rebuild its index by
// scanning. The rewritten file must then pass qpdf's check. The test is skipped when qpdf is not
// installed.
TEST(Optimize, DamagedSourceGivesAFileQpdfAccepts) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is needed";
    }
    // Every offset of the table is wrong: the loader rebuilds the index from a scan.
    testsupport::XrefOptions shifted;
    shifted.offsetShift = 7;
    const std::string source =
        testsupport::OnePagePdf("BT /F1 12 Tf (damaged) Tj ET").Build(shifted);
    testsupport::TempDir temp;
    ASSERT_TRUE(testsupport::WriteFileBytes(temp / "out.pdf", Optimized(source)));
    const auto check = testsupport::QpdfCheck(temp / "out.pdf");
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

// The output must be byte-identical whether one thread or two do the work.
TEST(Optimize, OutputDoesNotDependOnTheNumberOfThreads) {
    const std::string source = testsupport::GeneratedDocument(400, true);
    TOptimizeOptions one;
    one.Threads = 1;
    TOptimizeOptions two;
    two.Threads = 2;
    EXPECT_EQ(Optimized(source, one), Optimized(source, two));
}

// Bytes that are not a PDF give NotReadable and leave the output empty. The encrypted corpus
// sample gives Encrypted. That second check is skipped when the corpus folder is missing.
TEST(Optimize, EncryptedAndUnreadableSourcesAreRefused) {
    std::string output;
    EXPECT_EQ(OptimizeBytes("not a pdf", {}, output).Status, TOptimizeStatus::NotReadable);
    EXPECT_TRUE(output.empty());
    const auto dir = testsupport::CorpusDir();
    if (!dir) {
        GTEST_SKIP() << "the corpus folder " << UZ_CORPUS_DIR << " is missing";
    }
    const std::string encrypted = testsupport::ReadFileBytes(*dir / "peer" / "V4.pdf");
    ASSERT_FALSE(encrypted.empty());
    EXPECT_EQ(OptimizeBytes(encrypted, {}, output).Status, TOptimizeStatus::Encrypted);
}

} // namespace
} // namespace pdfcore
