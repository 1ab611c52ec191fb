/*
 * Checks ContentTokenDifference on pairs of content streams. Text that differs only in spacing,
 * comments, number spelling, string or name encoding, or white space after an inline image
 * compares equal. Changed values, order or token kinds, changed image data and untokenisable text
 * that differs by a byte do not.
 */
#include "testsupport/content_token_compare.h"

#include <gtest/gtest.h>

namespace {

struct TokenCase {
    const char* name;
    std::string a;
    std::string b;
    bool same;
};

TEST(ContentTokenCompare, EqualValuesInAnyTextAreTheSame) {
    const std::string image = "BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x02 EI";
    const TokenCase cases[] = {
        {"spacing_and_comments", "q  1 0 0 1 0 0 cm % c\nQ", "q 1 0 0 1 0 0 cm Q", true},
        {"number_forms", "0.500 -0.0 +3 1.", ".5 0 3 1", true},
        {"number_value", "0.00001 w", "0 w", false},
        {"string_forms", "(a\\(b\\)) Tj <4142> Tj (\\101)", "(a(b))Tj(AB)Tj(A)", true},
        {"unknown_escape_drops_backslash", "(\\q) Tj", "(q) Tj", true},
        {"string_value", "(ab) Tj", "(aB) Tj", false},
        {"name_escape", "/A#42 gs", "/AB gs", true},
        {"operator_order", "q Q", "Q q", false},
        {"name_for_string", "/a Tj", "(a) Tj", false},
        {"inline_image_bytes", image + " Q", image + "\nQ", true},
        {"inline_image_changed", image, "BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x03 EI", false},
        {"untokenisable_compares_bytes", "(open", "(open ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto difference = testsupport::ContentTokenDifference(c.a, c.b);
        // A value means a difference was found, and its text is printed when the expectation
        // fails.
        EXPECT_EQ(!difference.has_value(), c.same) << difference.value_or("");
    }
}

} // namespace
