/*
 * Tests TkvFlateFilter against zlib output from DeflateData. Level codes must map onto zlib
 * levels. Decoding must handle empty, large, chunk-sized, trailing and truncated input, and
 * corrupt data must raise zlib's message. An output limit must stop decompression bombs, and the
 * encode methods without a level keep the base results.
 */
#include "filters/flate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "pdfalt/errors.h"
#include "testsupport/simple_filters.h"

namespace pdfalt {
namespace {

using testing::ExpectError;
using testsupport::DeflateData;

// Text that compresses differently at every zlib level.
std::string SampleText() {
    std::string text;
    // 7919 and 1000 share no factor, so i * 7919 % 1000 runs through all of 0 to 999 in mixed
    // order, four times; the text repeats only in part.
    for (int i = 0; i < 4000; ++i) {
        text += "line " + std::to_string(i * 7919 % 1000) + " of the sample, ";
    }
    return text;
}

TEST(TkvFlateFilter, LevelCodesMapToZlibLevels) {
    struct LevelCase {
        const char* name;
        int code;
        int zlibLevel;
        unsigned char headerByte; // the FLEVEL bits of the zlib header
    };
    // kLevelDefault maps to zlib's default rather than level 2; each case's second header byte
    // must match what zlib writes for that level.
    const LevelCase cases[] = {
        {"none", kLevelNone, 0, 0x01},
        {"fastest", kLevelFastest, 1, 0x01},
        {"default_is_not_level_2", kLevelDefault, Z_DEFAULT_COMPRESSION, 0x9C},
        {"maximum", kLevelMaximum, 9, 0xDA},
    };
    const std::string text = SampleText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encoded = TkvFlateFilter().EncodeStringLevel(text, c.code);
        EXPECT_EQ(encoded, DeflateData(text, c.zlibLevel));
        ASSERT_GE(encoded.size(), 2U);
        EXPECT_EQ(static_cast<unsigned char>(encoded[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(encoded[1]), c.headerByte);
        EXPECT_EQ(TkvFlateFilter().DecodeString(encoded), text);
    }
    // Confirms the default differs from level 2.
    EXPECT_NE(TkvFlateFilter().EncodeStringLevel(text, kLevelDefault), DeflateData(text, 2));
    // Level none stores the data uncompressed, so the output is larger than the input.
    EXPECT_GT(TkvFlateFilter().EncodeStringLevel(text, kLevelNone).size(), text.size());
}

TEST(TkvFlateFilter, LevelLessEncodeKeepsTheBaseBehaviour) {
    TkvFlateFilter filter;
    std::istringstream source("abc");
    // Without a level, EncodeStream gives nullptr and EncodeString an empty string; only the Level
    // forms compress.
    EXPECT_EQ(filter.EncodeStream(source), nullptr);
    EXPECT_EQ(filter.EncodeString("abc"), "");
    std::istringstream again("abc");
    EXPECT_EQ(TkvFlateFilter().DecodeString(filter.EncodeStreamLevel(again, 3)->str()), "abc");
    // Code 4 is rejected, with the code in the message.
    ExpectError<EZCompressionError>([] { TkvFlateFilter().EncodeStringLevel("abc", 4); },
                                    "Invalid compression level (4)");
}

TEST(TkvFlateFilter, Decodes) {
    const std::string big = testing::PseudoRandomBytes(100000, 16, 3); // many 10240-byte chunks
    // Its truncated forms are used for the checksum and partial cases below.
    const std::string compressedBig = DeflateData(big, 6);
    struct DecodeCase {
        const char* name;
        std::string encoded;
        std::string decoded;
    };
    // Empty input decodes to empty, and bytes after the end of the zlib stream are ignored.
    const DecodeCase cases[] = {
        {"empty_input", "", ""},
        {"empty_stream", DeflateData("", 6), ""},
        {"many_chunks", compressedBig, big},
        {"exact_chunk", DeflateData(std::string(10240, 'q'), 9), std::string(10240, 'q')},
        {"bytes_after_end_ignored", DeflateData("abc", 6) + "\r\nendstream", "abc"},
        // A truncated stream keeps what it held (here: all but the checksum).
        {"checksum_missing", compressedBig.substr(0, compressedBig.size() - 4), big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TkvFlateFilter().DecodeString(c.encoded), c.decoded);
    }
    // Only the first 1000 compressed bytes: whatever comes out must be the start of the data.
    const std::string half = TkvFlateFilter().DecodeString(compressedBig.substr(0, 1000));
    EXPECT_EQ(half, big.substr(0, half.size()));
}

TEST(TkvFlateFilter, DataErrorsRaiseTheZlibError) {
    struct ErrorCase {
        const char* name;
        std::string encoded;
        const char* message;
    };
    std::string badChecksum = DeflateData("hello", 6);
    // Flips the low bit of the checksum's last byte.
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    std::string badBlock = DeflateData(SampleText(), 6);
    badBlock[2] = static_cast<char>(0xFF); // reserved block type 3
    const ErrorCase cases[] = {
        {"not_zlib", "plain text", "Flate data error: incorrect header check"},
        {"bad_checksum", badChecksum, "Flate data error: incorrect data check"},
        {"bad_block", badBlock, "Flate data error: invalid block type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError<EZDecompressionError>([&] { TkvFlateFilter().DecodeString(c.encoded); },
                                          c.message);
    }
}

TEST(TkvFlateFilter, BombsStopAtTheOutputLimit) {
    // 20 MiB of zeros compresses below 30000 bytes; with the limit lowered to 1 MiB, decoding must
    // stop with the limit in the message, and DecodeLimit restores the old limit when the test
    // ends.
    const std::string bomb = DeflateData(std::string(20 << 20, '\0'), 9); // 20 MiB of zeros
    ASSERT_LT(bomb.size(), 30000U);
    const testing::DecodeLimit limit(1 << 20);
    ExpectError<EDecodeMemoryLimitError>([&] { TkvFlateFilter().DecodeString(bomb); },
                                         "Decoded stream data exceeds the limit of 1048576 bytes");
}

} // namespace
} // namespace pdfalt
