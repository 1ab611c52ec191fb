/*
 * Tests the filter registry: mapping filter names to TkvDecodeFilter values, decoding with one
 * filter or with a chain, and the CompressString and ArmourString helpers, which choose an encoder
 * by number. Each decode is checked in both its string and stream forms, which must agree. Errors
 * are compared by exact message through ExpectError.
 */
#include "filters/filter.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "filters/ascii85.h"
#include "filters/flate.h"
#include "filters/run_length.h"
#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

using testing::Bytes;
using testing::ExpectError;

TEST(FilterFromName, KnowsTheFullNamesAndA85) {
    struct NameCase {
        const char* name;
        TkvDecodeFilter filter;
        int number;
    };
    // Enum values are fixed at 0 to 6, and /A85 is the only short name accepted.
    const NameCase cases[] = {
        {"/ASCIIHexDecode", TkvDecodeFilter::ftASCIIHexDecode, 0},
        {"/ASCII85Decode", TkvDecodeFilter::ftASCII85Decode, 1},
        {"/A85", TkvDecodeFilter::ftASCII85Decode, 1},
        {"/FlateDecode", TkvDecodeFilter::ftFlateDecode, 2},
        {"/RunLengthDecode", TkvDecodeFilter::ftRunLengthDecode, 3},
        {"/LZWDecode", TkvDecodeFilter::ftLZWDecode, 4},
        {"/CCITTFaxDecode", TkvDecodeFilter::ftCCITTFaxDecode, 5},
        {"/DCTDecode", TkvDecodeFilter::ftDCTDecode, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilterFromName(c.name), c.filter);
        EXPECT_EQ(static_cast<int>(c.filter), c.number);
    }
}

TEST(FilterFromName, RefusesOtherNames) {
    // Short names, a name without the slash, other letter case, filters outside the enum and the
    // empty name all raise, with the name in the message.
    for (const char* name : {"/Fl", "/AHx", "/RL", "/LZW", "/CCF", "/DCT", "FlateDecode",
                             "/flatedecode", "/JBIG2Decode", "/JPXDecode", "/Crypt", ""}) {
        SCOPED_TRACE(name);
        ExpectError<EUnsupportedFilterError>([&] { FilterFromName(name); },
                                             std::string("Unsupported filter (") + name + ")");
    }
    // The explicit length keeps the NUL, which the message shows as '?'.
    ExpectError<EUnsupportedFilterError>([] { FilterFromName(std::string("/F\0l", 4)); },
                                         "Unsupported filter (/F?l)");
}

TEST(FilterList, KeepsTheOrder) {
    EXPECT_EQ(FilterList({"/A85", "/FlateDecode", "/DCTDecode"}),
              (TkvDecodeFilters{TkvDecodeFilter::ftASCII85Decode, TkvDecodeFilter::ftFlateDecode,
                                TkvDecodeFilter::ftDCTDecode}));
    // An empty list gives an empty result.
    EXPECT_TRUE(FilterList({}).empty());
    // One unknown name fails the whole list, and the error names it.
    ExpectError<EUnsupportedFilterError>(
        [] {
            FilterList({"/FlateDecode", "/Fl"});
        },
        "Unsupported filter (/Fl)");
}

// A zlib stream whose last byte (the end of its checksum) is LF, found by trying texts.
std::string FlateEndingInLineFeed(std::string& plain) {
    // Tries "text 0", "text 1" and so on until one encodes to bytes ending in LF; the loop has no
    // other exit, and `plain` is left holding that text.
    for (int i = 0;; ++i) {
        plain = "text " + std::to_string(i);
        std::string encoded = TkvFlateFilter().EncodeStringLevel(plain, kLevelDefault);
        if (encoded.back() == '\n') {
            return encoded;
        }
    }
}

TEST(DecodeOne, TrimsLineEndsAndCompletesAsciiHex) {
    std::string flatePlain;
    const std::string flateLf = FlateEndingInLineFeed(flatePlain);
    struct TrimCase {
        const char* name;
        TkvDecodeFilter filter;
        std::string data;
        std::string decoded;
    };
    // Hex input gets its missing '>' marker, line ends after an end marker are trimmed for
    // ASCIIHex, ASCII85 and RunLength, and DCT data passes unchanged, line end included.
    const TrimCase cases[] = {
        {"hex_marker_added", TkvDecodeFilter::ftASCIIHexDecode, "4142", "AB"},
        {"hex_line_ends_trimmed", TkvDecodeFilter::ftASCIIHexDecode, "41>\r\n", "A"},
        {"hex_empty", TkvDecodeFilter::ftASCIIHexDecode, "", ""},
        {"a85_line_end_after_marker", TkvDecodeFilter::ftASCII85Decode, "!!~>\n", Bytes({0})},
        {"rle_line_end_after_marker", TkvDecodeFilter::ftRunLengthDecode,
         Bytes({254, 'A', 128, '\r', '\n'}), "AAA"},
        // Trimming cuts the checksum of this stream; the data still comes back whole.
        {"flate_checksum_ends_in_lf", TkvDecodeFilter::ftFlateDecode, flateLf, flatePlain},
        {"dct_unchanged", TkvDecodeFilter::ftDCTDecode, "\xFF\xD8 jpeg\r\n", "\xFF\xD8 jpeg\r\n"},
    };
    // Each case runs through both the string and the stream form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeOneString(c.filter, c.data), c.decoded);
        std::istringstream stream(c.data);
        EXPECT_EQ(DecodeOne(c.filter, stream)->str(), c.decoded);
    }
}

TEST(DecodeOne, CcittPassesOnlyThroughTheStreamForm) {
    // CCITT data passes through unchanged only in stream form; the string form raises.
    std::istringstream stream("fax data\n");
    EXPECT_EQ(DecodeOne(TkvDecodeFilter::ftCCITTFaxDecode, stream)->str(), "fax data\n");
    ExpectError<EUnsupportedFilterError>(
        [] { DecodeOneString(TkvDecodeFilter::ftCCITTFaxDecode, "fax data"); },
        "Unsupported filter");
    // 7 is past the last enum value, DCT at 6, and fails in both forms.
    const auto unknown = static_cast<TkvDecodeFilter>(7);
    ExpectError<EUnsupportedFilterError>([&] { DecodeOneString(unknown, "x"); },
                                         "Unsupported filter");
    std::istringstream again("x");
    ExpectError<EUnsupportedFilterError>([&] { DecodeOne(unknown, again); }, "Unsupported filter");
}

TEST(DecodeChain, RunsEveryFilterInOrderAndSkipsDct) {
    const std::string plain = "BT /F1 12 Tf (Hello) Tj ET\n";
    const std::string flate = CompressString(0, plain, kLevelMaximum);
    const std::string armoured = ArmourString(1, flate);
    struct ChainCase {
        const char* name;
        std::string data;
        TkvDecodeFilters filters;
        std::string decoded;
    };
    // An empty filter list copies the data; filters run in list order, so armour is removed before
    // Flate; DCT is skipped after Flate; hex is removed before RunLength.
    const ChainCase cases[] = {
        {"no_filter_copies", plain, {}, plain},
        {"armour_then_flate",
         armoured,
         {TkvDecodeFilter::ftASCII85Decode, TkvDecodeFilter::ftFlateDecode},
         plain},
        {"dct_skipped",
         flate,
         {TkvDecodeFilter::ftFlateDecode, TkvDecodeFilter::ftDCTDecode},
         plain},
        {"hex_over_rle",
         ArmourString(0, CompressString(1, plain, 0)),
         {TkvDecodeFilter::ftASCIIHexDecode, TkvDecodeFilter::ftRunLengthDecode},
         plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeChainString(c.data, c.filters), c.decoded);
        std::istringstream stream(c.data);
        EXPECT_EQ(DecodeChain(stream, c.filters)->str(), c.decoded);
    }
    // Flate bytes are not ASCII85, so decoding them as such fails at the end marker check.
    ExpectError<EAscii85DecodeError>(
        [&] { DecodeChainString(flate, {TkvDecodeFilter::ftASCII85Decode}); },
        "EndOfData marker is wrong");
}

TEST(CompressString, ChoosesTheEncoderByMethod) {
    const std::string plain = "aaaaaaaaaabcbcbcbcbc";
    // Method 0 is Flate at the given level, with the same bytes as the filter itself gives.
    const std::string flate = CompressString(0, plain, kLevelFastest);
    EXPECT_EQ(flate, TkvFlateFilter().EncodeStringLevel(plain, kLevelFastest));
    EXPECT_EQ(TkvFlateFilter().DecodeString(flate), plain);
    // RunLength has no levels: every level gives the same bytes.
    EXPECT_EQ(CompressString(1, plain, kLevelNone), TkvRLEFilter().EncodeString(plain));
    EXPECT_EQ(CompressString(1, plain, kLevelMaximum), TkvRLEFilter().EncodeString(plain));
    // Methods other than 0 and 1, here 2 and -1, return the input unchanged.
    EXPECT_EQ(CompressString(2, plain, kLevelDefault), plain);
    EXPECT_EQ(CompressString(-1, plain, kLevelDefault), plain);
}

TEST(ArmourString, ChoosesTheArmourByKind) {
    // Kind 0 is ASCIIHex ending in '>', kind 1 is ASCII85 where four zero bytes become 'z' before
    // "~>", and any other kind returns the input.
    EXPECT_EQ(ArmourString(0, "AB"), "4142>");
    EXPECT_EQ(ArmourString(1, Bytes({0, 0, 0, 0})), "z~>");
    EXPECT_EQ(ArmourString(2, "AB"), "AB");
}

} // namespace
} // namespace pdfalt
