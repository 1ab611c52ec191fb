/*
 * Tests how TPDFStream::Decode follows /Filter and /DecodeParms (or /DP), including direct, array
 * and indirect forms, LZW parameters, the decode context, re-compression by SetContent, and real
 * streams compared with qpdf. StreamFixture gives a TPDFStructure whose Resolver answers from
 * objects registered with Define, so "n 0 R" references in test dictionaries resolve. Stream
 * builds a stream from raw data and copies a parsed dictionary into it, so each case needs only
 * its dictionary text and stored bytes.
 */
#include "write/filter_stream.h"

#include "failing_zlib.h"
#include "objects.h"
#include "structure.h"
#include "testsupport/corpus.h"
#include "testsupport/hex.h"
#include "write/filter_flate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pdfcore {
namespace {

using testsupport::Hex;

// If compression fails, the current test is marked failed and an empty string is returned, so
// callers still get a value.
std::string Deflate(std::string_view data) {
    auto compressed = DeflateBytes(data);
    EXPECT_TRUE(compressed.has_value());
    return compressed.value_or("");
}

// PNG "Up" prediction of `data` in rows of `columns` bytes, each row tagged 2.
std::string PredictUp(std::string_view data, std::size_t columns) {
    std::string out;
    // Only whole rows are written, so 10 bytes at 4 columns give two rows and the last 2 bytes are
    // dropped.
    for (std::size_t at = 0; at + columns <= data.size(); at += columns) {
        out += '\x02';
        for (std::size_t i = 0; i < columns; ++i) {
            // The previous row's original byte is subtracted, with 0 for the first row; the
            // unsigned char cast wraps the result modulo 256.
            const int up = at > 0 ? static_cast<unsigned char>(data[at - columns + i]) : 0;
            out += static_cast<char>(static_cast<unsigned char>(data[at + i]) - up);
        }
    }
    return out;
}

// A store whose resolver answers from a table of indirect objects parsed from text.
class StreamFixture : public ::testing::Test {
protected:
    StreamFixture() {
        // The generation number is ignored. Numbers never passed to Define give nullptr, which
        // unresolvable_filter relies on.
        store.Resolver = [this](std::int32_t number, std::int32_t) -> TPDFObject* {
            const auto found = objects.find(number);
            return found == objects.end() ? nullptr : found->second;
        };
    }

    void Define(std::int32_t number, std::string_view text) {
        // Defining the same number again replaces the earlier object in the table.
        objects[number] = store.ParseObject(text);
    }

    TPDFStream* Stream(std::string_view dictionary, std::string_view data) {
        TPDFStream* stream = store.NewStream(data, false);
        // If the text does not parse to a dictionary, the expectation fails and the stream keeps
        // the dictionary NewStream gave it.
        auto* parsed = As<TPDFDictionary>(store.ParseObject(dictionary));
        EXPECT_NE(parsed, nullptr) << dictionary;
        if (parsed) {
            stream->Dictionary()->CopyFrom(*parsed);
        }
        return stream;
    }

    TPDFStructure store;
    std::map<std::int32_t, TPDFObject*> objects;
};

TEST_F(StreamFixture, DecodeFollowsFilterAndParameters) {
    const std::string plain = "BT /F1 12 Tf 72 712 Td (Hello, filters) Tj ET\n";
    const std::string rows = "0123456789ABCDEFGHIJ"; // five rows of four bytes
    // Spaces pad the hex text to a multiple of 4 bytes, so PredictUp keeps every byte: a length of
    // 93 gets (4 - 1) % 4 = 3 spaces, and 96 gets none. The hex decoder skips the blanks.
    std::string hexText = Hex(plain) + ">";
    hexText.append((4 - hexText.size() % 4) % 4, ' '); // whole rows of four bytes
    Define(10, "/FlateDecode");
    Define(11, "<< /Predictor 12 /Columns 4 >>");
    Define(12, "[ /ASCIIHexDecode /FlateDecode ]");
    struct Case {
        const char* name;
        std::string dictionary;
        std::string data;
        std::string expected;
    };
    // In short_parms_array, Flate runs first with the predictor and yields hexText, whose padding
    // spaces the hex step skips. In parms_array_null_first, null pairs with ASCIIHexDecode and the
    // predictor dictionary with FlateDecode. In indirect_items, both an array entry and a
    // parameter entry are references resolved through the fixture.
    const Case cases[] = {
        {"no_filter", "<< >>", plain, plain},
        {"dct_only_as_stored", "<< /Filter /DCTDecode >>", "\xFF\xD8raw", "\xFF\xD8raw"},
        {"filter_not_a_name", "<< /Filter 5 >>", "stored", "stored"},
        {"hex_then_flate", "<< /Filter [ /ASCIIHexDecode /FlateDecode ] >>",
         Hex(Deflate(plain)) + ">", plain},
        {"non_names_in_array_skipped", "<< /Filter [ 1 /ASCIIHexDecode (x) /FlateDecode ] >>",
         Hex(Deflate(plain)) + ">", plain},
        {"predictor_up_rows",
         "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>",
         Deflate(PredictUp(rows, 4) + "\x02\x01"), rows}, // trailing partial row dropped
        {"dp_used_when_decodeparms_absent", "<< /Filter /Fl /DP << /Predictor 12 /Columns 4 >> >>",
         Deflate(PredictUp(rows, 4)), rows},
        {"decodeparms_wins_over_dp",
         "<< /Filter /Fl /DecodeParms << /Predictor 1 >> /DP << /Predictor 12 /Columns 4 >> >>",
         Deflate("plain"), "plain"},
        // The array's one dictionary belongs to the first filter; the second keeps defaults.
        {"short_parms_array",
         "<< /Filter [ /FlateDecode /ASCIIHexDecode ] "
         "/DecodeParms [ << /Predictor 12 /Columns 4 >> ] >>",
         Deflate(PredictUp(hexText, 4)), plain},
        {"parms_array_null_first",
         "<< /Filter [ /ASCIIHexDecode /FlateDecode ] "
         "/DecodeParms [ null << /Predictor 12 /Columns 4 >> ] >>",
         Hex(Deflate(PredictUp(rows, 4))), rows},
        {"indirect_filter_and_parms", "<< /Filter 10 0 R /DecodeParms 11 0 R >>",
         Deflate(PredictUp(rows, 4)), rows},
        {"indirect_filter_array", "<< /Filter 12 0 R >>", Hex(Deflate(plain)), plain},
        {"indirect_items", "<< /Filter [ /ASCIIHexDecode 10 0 R ] /DecodeParms [ null 11 0 R ] >>",
         Hex(Deflate(PredictUp(rows, 4))), rows},
        {"unresolvable_filter", "<< /Filter 99 0 R >>", "stored", "stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPDFStream* stream = Stream(c.dictionary, c.data);
        EXPECT_EQ(stream->Decode(), c.expected);
    }
}

TEST_F(StreamFixture, LzwEarlyChangeComesFromTheParameters) {
    // "-----A---B" as 9-bit codes; with no width change in play both settings agree, so the
    // parameter is checked on what ReadFilterChain hands over.
    const std::string codes("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
    // With no /DecodeParms, early change defaults to 1, and these codes decode to the expected
    // text.
    EXPECT_EQ(Stream("<< /Filter /LZWDecode >>", codes)->Decode(), "-----A---B");
    const TPDFStream* late =
        Stream("<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 /Columns 7.6 >> >>", codes);
    // The chain shows the parameters as read: /EarlyChange 0 is kept, /Columns 7.6 is rounded to
    // 8, and /Predictor, absent here, comes out as 1.
    const TPDFFilterChain chain = ReadFilterChain(*late->Dictionary());
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].Name, "LZWDecode");
    EXPECT_EQ(chain[0].Parms.EarlyChange, 0);
    EXPECT_EQ(chain[0].Parms.Columns, 8); // numbers are rounded
    EXPECT_EQ(chain[0].Parms.Predictor, 1);
    EXPECT_EQ(late->Decode(), "-----A---B");
}

TEST_F(StreamFixture, ContextReportsWhatWasNotDecoded) {
    TPDFDecodeContext context;
    // Flate is applied and RunLengthDecode is not, so the result is the inflated bytes.
    const TPDFStream* stream = Stream("<< /Filter [ /Fl /RunLengthDecode ] >>", Deflate("abc"));
    EXPECT_EQ(DecodeStreamData(*stream, &context), "abc");
    // The skipped filter is reported in the context, and DecodesEveryFilter says the same from the
    // chain alone.
    EXPECT_TRUE(context.FilterNotApplied);
    EXPECT_FALSE(DecodesEveryFilter(ReadFilterChain(*stream->Dictionary())));
}

TEST_F(StreamFixture, SetContentCompressesAndDecodesBack) {
    const std::string plain(5000, 'x');
    // The stream starts with a hex filter and a /DP predictor that no longer fit once the content
    // is replaced.
    TPDFStream* stream = Stream("<< /Filter /ASCIIHexDecode /DP << /Predictor 2 >> >>", "78>");
    stream->SetContent(plain, true);
    // The stored bytes must equal plain Flate output of the new content, and decoding must give it
    // back. So the old /Filter and /DP no longer take effect.
    EXPECT_EQ(stream->Data(), Deflate(plain));
    EXPECT_EQ(stream->Decode(), plain);
}

TEST_F(StreamFixture, FailedCompressionKeepsTheContent) {
    TPDFStream* stream = Stream("<< /Filter /FlateDecode >>", Deflate("old content"));
    {
        // Within this scope zlib allocations fail, so compression cannot succeed, as the next line
        // checks.
        const TFailingZlibAllocation failing;
        EXPECT_FALSE(DeflateStreamBytes("new content").has_value());
        // SetContent is called while compression fails; afterwards decoding must still give the
        // new content, whether it was stored compressed or raw.
        stream->SetContent("new content", true);
    }
    // Whatever form the stream takes, its content is never lost.
    EXPECT_EQ(stream->Decode(), "new content");
}

// Streams of real files with PNG (8 and 16 bits) and TIFF predictors, against qpdf's decoding.
TEST_F(StreamFixture, CorpusPredictorStreamsMatchQpdf) {
    // The test is skipped, not failed, when the corpus folder or the qpdf program is missing.
    const auto corpus = testsupport::CorpusDir();
    if (!corpus) {
        GTEST_SKIP() << "corpus folder ../shared/corpus not found";
    }
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    testsupport::TempDir temp;
    int compared = 0;
    for (const char* name : {"png-filters.pdf", "tiff-predictor.pdf"}) {
        const auto file = *corpus / "peer" / name;
        for (int number = 1; number < 60; ++number) {
            // Shared by all three qpdf commands; the file name and output path sit inside single
            // quotes.
            const std::string object =
                " --show-object=" + std::to_string(number) + " '" + file.string() + "' > '";
            const auto dictionaryFile = temp / "dictionary";
            if (testsupport::RunCommand("qpdf" + object + dictionaryFile.string() +
                                        "' 2>/dev/null") != 0) {
                continue;
            }
            std::string dictionary = testsupport::ReadFileBytes(dictionaryFile);
            const std::string marker = "Object is stream.  Dictionary:\n";
            // qpdf prints this marker first only for streams; any other object is skipped.
            if (dictionary.rfind(marker, 0) != 0) {
                continue;
            }
            dictionary.erase(0, marker.size());
            const auto raw = temp / "raw";
            const auto filtered = temp / "filtered";
            // Once an object is known to be a stream, dumping its raw data must succeed.
            ASSERT_EQ(
                testsupport::RunCommand("qpdf --raw-stream-data" + object + raw.string() + "'"), 0);
            // Streams that qpdf cannot decode are skipped rather than compared.
            if (testsupport::RunCommand("qpdf --filtered-stream-data" + object + filtered.string() +
                                        "' 2>/dev/null") != 0) {
                continue;
            }
            SCOPED_TRACE(std::string(name) + " object " + std::to_string(number));
            // The dictionary text from qpdf is parsed by the fixture and paired with the raw
            // bytes.
            const TPDFStream* stream = Stream(dictionary, testsupport::ReadFileBytes(raw));
            EXPECT_EQ(stream->Decode(), testsupport::ReadFileBytes(filtered));
            ++compared;
        }
    }
    // The test fails if fewer than 10 streams were compared, so a corpus that yields too few
    // streams is not passed by mistake.
    EXPECT_GE(compared, 10);
}

} // namespace
} // namespace pdfcore
