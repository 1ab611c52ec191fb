#include "filters/ascii85.h"

#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

using testing::Bytes;
using testing::ExpectError;

TEST(TkvAscii85Filter, DecodesGroups) {
    testing::ExpectDecodes<TkvAscii85Filter>({
        {"z_is_four_zeros", "z~>", Bytes({0, 0, 0, 0})},
        {"two_digits_one_zero_byte", "!!~>", Bytes({0})},
        {"text", "87cURD]i,\"Ebo80~>", "Hello World!"},
        {"blanks_skipped", "87cU\tRD]i\r\n,\"Eb o80~>", "Hello World!"},
        {"z_between_groups", "87cURz~>", Bytes({'H', 'e', 'l', 'l', 0, 0, 0, 0})},
        {"empty", "~>", ""},
        // The dropped part of a short group is non-zero: one is added to the kept bytes as a
        // number, so the 00 below the 01 comes back (adding to the last byte alone gives 00 00).
        {"carry_into_previous_byte", "!<<~>", Bytes({0x01, 0x00})},
        {"largest_group", "s8W-!~>", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        // One above 2^32 - 1: the group keeps the low 32 bits of its value.
        {"group_above_32_bits", "s8W-\"~>", Bytes({0, 0, 0, 0})},
    });
}

TEST(TkvAscii85Filter, RejectsMalformedData) {
    testing::ExpectDecodeErrors<EAscii85DecodeError, TkvAscii85Filter>({
        {"empty", "", "EndOfData marker is wrong"},
        {"tilde_only", "~", "EndOfData marker is wrong"},
        {"no_marker", "87cUR", "EndOfData marker is wrong"},
        {"single_final_digit", "!~>", "Single Final Character"},
        {"single_final_after_group", "87cURD~>", "Single Final Character"},
        {"z_inside_group", "!z!!!~>", "\"z\" found at inappropriate position"},
        {"beyond_u", "v~>", "Illeagal character within stream"},
        {"marker_inside", "!!~>!!~>", "Illeagal character within stream"},
        {"form_feed", "!!\f~>", "Illeagal character within stream"},
    });
}

TEST(TkvAscii85Filter, Encodes) {
    const testing::DecodeCase cases[] = {
        {"zero_group_is_z", "z~>", Bytes({0, 0, 0, 0})},
        {"final_zero_group_never_z", "!!~>", Bytes({0})},
        {"text", "87cURD]i,\"Ebo80~>", "Hello World!"},
        {"empty", "~>", ""},
        {"short_tail", "!<<~>", Bytes({0x01, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TkvAscii85Filter().EncodeString(c.decoded), c.encoded);
    }
}

TEST(TkvAscii85Filter, RoundTripsEveryTailLength) {
    // Tails of 1 to 3 bytes over many values check the short-group rounding both ways.
    for (std::size_t size = 0; size < 64; ++size) {
        for (unsigned seed = 0; seed < 40; ++seed) {
            const std::string data =
                testing::PseudoRandomBytes(size, seed % 2 == 0 ? 256 : 3, seed + 17 * size);
            const std::string encoded = TkvAscii85Filter().EncodeString(data);
            ASSERT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
            ASSERT_EQ(TkvAscii85Filter().DecodeString(encoded), data)
                << "size " << size << " seed " << seed;
        }
    }
}

TEST(TkvAscii85Filter, ZerosObeyTheOutputLimit) {
    const testing::DecodeLimit limit(1000);
    ExpectError<EDecodeMemoryLimitError>(
        [] { TkvAscii85Filter().DecodeString(std::string(300, 'z') + "~>"); },
        "Decoded stream data exceeds the limit of 1000 bytes");
}

} // namespace
} // namespace pdfalt
