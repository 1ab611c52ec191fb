#include "write/content_compression.h"

#include "objects.h"
#include "stream_codec.h"
#include "structure.h"

#include <gtest/gtest.h>

#include <string>

namespace pdfcore {
namespace {

// A stream whose dictionary is `entries` (PDF syntax inside << >>) and whose stored data is
// `stored`; /Length follows the data.
TPDFStream* MakeStream(TPDFStructure& store, const std::string& entries,
                       const std::string& stored) {
    TPDFStream* stream = store.NewStream("", false);
    auto* dictionary = As<TPDFDictionary>(store.ParseObject("<< " + entries + " >>"));
    stream->ReplaceDictionary(dictionary);
    stream->SetData(stored);
    return stream;
}

const std::string kContent = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";

std::string Flate(const std::string& bytes) {
    return DeflateStreamBytes(bytes).value();
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out + ">";
}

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
        TPDFStructure store;
        TPDFStream* stream = MakeStream(store, c.entries, c.stored);
        const std::string before = stream->PDFText();
        EXPECT_EQ(CompressContentStream(*stream), c.reencoded);
        if (!c.reencoded) {
            EXPECT_EQ(stream->PDFText(), before);
            continue;
        }
        const TPDFDictionary& dict = *stream->Dictionary();
        EXPECT_EQ(dict.GetValue("Filter")->PDFText(), "/FlateDecode");
        EXPECT_EQ(dict.GetValue("DecodeParms"), nullptr);
        EXPECT_EQ(dict.GetInteger("Length", -1), static_cast<int>(stream->Data().size()));
        EXPECT_EQ(stream->Decode(), c.decoded);
        EXPECT_TRUE(IsPlainFlateStream(*stream));
        EXPECT_FALSE(CompressContentStream(*stream)); // a second pass changes nothing
    }
}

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

TEST(CompressContentStream, EmptyStreamBecomesEmptyFlateStream) {
    TPDFStructure store;
    TPDFStream* stream = MakeStream(store, "/LC /mZrq", "");
    ASSERT_TRUE(CompressContentStream(*stream));
    EXPECT_EQ(stream->Dictionary()->GetValue("Filter")->PDFText(), "/FlateDecode");
    EXPECT_EQ(stream->Dictionary()->GetInteger("Length", -1), 0);
    EXPECT_EQ(stream->Decode(), "");
}

} // namespace
} // namespace pdfcore
