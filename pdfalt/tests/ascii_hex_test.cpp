/*
 * Checks the ASCII hexadecimal filter three ways: decoding against expected bytes, rejection
 * against exception text, and encoding against expected output. The table helpers run each named
 * case and compare either the result or the message.
 */
#include "filters/ascii_hex.h"

#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

using testing::Bytes;
using testing::ExpectError;

// An odd count of digits before the > marker leaves one digit held. That digit becomes the high
// nibble of a last byte whose low nibble is 0, so 616> gives 61 60.
TEST(TkvAsciiHexFilter, DecodesDigitPairs) {
    testing::ExpectDecodes<TkvAsciiHexFilter>({
        {"blanks_between_digits", "4 1 4>", Bytes({0x41, 0x40})}, // the held 4 is completed with 0
        {"odd_digit_completed", "616>", Bytes({0x61, 0x60})},
        {"lower_case_digits", "6a6B>", "jk"},
        {"every_blank_kind", "4\t1\r\n4 2>", "AB"},
        {"only_marker", ">", ""},
        {"stops_at_first_marker", "41>42>", "A"},
        {"full_byte_range", "00FF80>", Bytes({0x00, 0xFF, 0x80})},
    });
}

// Form feed and NUL are not blanks for this filter; both count as illegal characters, as a letter
// beyond F does.
TEST(TkvAsciiHexFilter, RejectsMalformedData) {
    testing::ExpectDecodeErrors<EAsciiHexDecodeError, TkvAsciiHexFilter>({
        {"empty", "", "EndOfData marker is wrong"},
        {"no_marker", "4142", "EndOfData marker is wrong"},
        {"marker_then_blank", "41> ", "EndOfData marker is wrong"},
        {"letter_beyond_f", "4G>", "Illeagal character within stream"},
        {"form_feed_is_not_blank", "41\f42>", "Illeagal character within stream"},
        {"nul_byte", Bytes({'4', 0, '1', '>'}), "Illeagal character within stream"},
    });
}

// Each input byte becomes two upper-case digits and one > ends the output, so 5000 bytes encode to
// 10001 characters with no line breaks.
TEST(TkvAsciiHexFilter, EncodesUpperCaseWithoutLineBreaks) {
    EXPECT_EQ(TkvAsciiHexFilter().EncodeString(Bytes({0x00, 0xFF, 0x10, 'a'})), "00FF1061>");
    EXPECT_EQ(TkvAsciiHexFilter().EncodeString(""), ">");
    const std::string data = testing::PseudoRandomBytes(5000, 256, 1);
    const std::string encoded = TkvAsciiHexFilter().EncodeString(data);
    EXPECT_EQ(encoded.size(), 2 * data.size() + 1);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(TkvAsciiHexFilter().DecodeString(encoded), data);
}

// The stream forms take an istream and return a stream whose str() holds the same result as the
// string forms.
TEST(TkvAsciiHexFilter, StreamFormsMatchStringForms) {
    TkvAsciiHexFilter filter;
    std::istringstream source("414 2>");
    EXPECT_EQ(filter.DecodeStream(source)->str(), "AB");
    std::istringstream plain("AB");
    EXPECT_EQ(filter.EncodeStream(plain)->str(), "4142>");
}

} // namespace
} // namespace pdfalt
