/*
 * Tests the text conversions: the single-byte code page in both directions, with '?' for what it
 * cannot hold; UTF-8 to UTF-16 and back, including a surrogate pair; and DisplayText, which keeps
 * printable UTF-8 and escapes every other byte.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

struct CodePageCase {
    const char* name;
    std::u16string wide;
    std::string bytes;
};

TEST(Text, CodePageRoundTripsAndReplacesUnmappable) {
    const CodePageCase cases[] = {
        {"ascii", u"pass word", "pass word"},
        {"latin1_range", u"caf\u00E9", "caf\xE9"},
        {"euro_in_high_controls", u"\u20AC5",
         "\x80"
         "5"},
        {"unmappable_is_question", u"\u4E2D", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf16ToCodePage(c.wide), c.bytes);
        // '?' reads back as '?', not as the original character, so that case is checked one way
        // only.
        if (c.bytes != "?") {
            EXPECT_EQ(platform::CodePageToUtf16(c.bytes), c.wide);
        }
    }
}

TEST(Text, Utf8AndUtf16RoundTripIncludingSurrogates) {
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string wide = platform::Utf8ToUtf16(utf8);
    EXPECT_EQ(wide, std::u16string(u"a\u00E9\u20AC\U0001F600"));
    EXPECT_EQ(platform::Utf16ToUtf8(wide), utf8);
    // A lead byte with no continuation becomes U+FFFD.
    EXPECT_EQ(platform::Utf8ToUtf16("\xC3"), std::u16string(u"\uFFFD")); // truncated sequence
}

// File names shown in reports: UTF-8 as it is, anything else escaped, never a line break.
TEST(Text, DisplayTextEscapesWhatIsNotPrintableUtf8) {
    struct DisplayCase {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    // The last four cases are refused as an overlong form, an encoded surrogate, a C1 control and
    // a cut sequence, and every byte of them is escaped on its own in uppercase hex.
    const DisplayCase cases[] = {
        {"ascii", "report.pdf", "report.pdf"},
        {"utf8_kept", "caf\xC3\xA9 \xE2\x82\xAC.pdf", "caf\xC3\xA9 \xE2\x82\xAC.pdf"},
        {"latin1_byte", "caf\xE9.pdf", "caf\\xE9.pdf"},
        {"line_breaks", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"other_controls", std::string("a\x01\x7F", 3), "a\\x01\\x7F"},
        {"overlong_slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"c1_control", "\xC2\x85", "\\xC2\\x85"},
        {"cut_sequence", "\xE2\x82", "\\xE2\\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::DisplayText(c.bytes), c.shown);
    }
}

} // namespace
