// Content in its shortest exact text: the rewrite keeps every token's value, and content that
// does not tokenise cleanly gets no rewrite at all.

#include "optimize/content_tokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pdfcore {
namespace {

std::optional<std::string> Compact(std::vector<std::string_view> parts) {
    return CompactContent(parts);
}

struct RewriteCase {
    const char* name;
    std::string content;
    std::string compact;
};

// Unfiltered image data that holds "EI" followed by more than a look-ahead's worth of valid
// operators: only the size from /W /H /BPC /CS finds the real end.
const std::string kTrickyImageData = " EI q q q q q q q q q q ";
const std::string kTrickyImage = "BI /W " + std::to_string(kTrickyImageData.size()) +
                                 " /H 1 /BPC 8 /CS /G ID " + kTrickyImageData + " EI";
// ASCII85 data with a free-standing "EI" followed by bytes that are no content.
const std::string kFilteredImage = "BI /F /A85 /W 2 /H 1 /CS /G /BPC 8 ID 8hh\nEI g~>\nEI";

const RewriteCase kRewrites[] = {
    // Numbers keep their exact decimal value, never rounded.
    {"numbers_shortest_exact", "1.000 0.500 -0.0 +3 007 5. 0.00001 123456.789 -.50 cm",
     "1 .5 0 3 7 5 .00001 123456.789 -.5 cm"},
    {"many_decimals_kept", "0.1234567890123456789 w", ".1234567890123456789 w"},
    // Only unbalanced parentheses and backslashes need escapes; hex becomes literal.
    {"string_escapes", "(a\\(b\\)c) Tj (x\\\\y) Tj (\\() Tj", "(a(b)c)Tj(x\\\\y)Tj(\\()Tj"},
    {"hex_string", "<41 42\n43> Tj <414> Tj", "(ABC)Tj(A@)Tj"},
    {"octal_escape", "(\\101\\0612) Tj", "(A12)Tj"},
    // Escapes readers and our parser could read apart are kept byte for byte.
    {"unknown_escape_kept", "(a\\qb) Tj (\\8) Tj", "(a\\qb)Tj(\\8)Tj"},
    {"names", "/F1 12 Tf /A#42 gs / 1 Tf", "/F1 12 Tf/AB gs/ 1 Tf"},
    {"comment_dropped", "q % a comment\n1 0 0 1 0 0 cm Q", "q 1 0 0 1 0 0 cm Q"},
    {"comment_at_end_without_line_end", "q Q %end", "q Q"},
    {"text_array", "[ (a) -120 (b) ] TJ", "[(a)-120(b)]TJ"},
    {"marked_content", "/Span << /MCID 0 /Alt (x) >> BDC EMC", "/Span<</MCID 0/Alt(x)>>BDC EMC"},
    {"operators_without_operands", "q\nBT\nET\nh\nW*\nn\nQ", "q BT ET h W* n Q"},
    {"quote_operators", "(a) ' 1 2 (b) \"", "(a)' 1 2(b)\""},
    {"unknown_operator_in_compatibility", "BX 1 foo EX", "BX 1 foo EX"},
    {"glyph_procedure", "750 0 0 0 750 750 d1 0 0 750 750 re f",
     "750 0 0 0 750 750 d1 0 0 750 750 re f"},
    {"inline_image_sized", "q " + kTrickyImage + " Q", "q " + kTrickyImage + " Q"},
    {"inline_image_filtered", kFilteredImage + "\n0 g", kFilteredImage + " 0 g"},
};

TEST(ContentTokens, RewriteKeepsEveryTokenInTheShortestText) {
    for (const auto& c : kRewrites) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> compact = Compact({c.content});
        ASSERT_TRUE(compact.has_value());
        EXPECT_EQ(*compact, c.compact);
        // The rewrite reads back as the same tokens, and rewriting it again changes nothing.
        EXPECT_EQ(ContentTokens(*compact), ContentTokens(c.content));
        EXPECT_EQ(Compact({*compact}), compact);
    }
}

TEST(ContentTokens, TokensCompareByValue) {
    const auto tokens = ContentTokens("1.0 (A) <41> /A#42 Tj");
    ASSERT_TRUE(tokens.has_value());
    const std::vector<TContentToken> expected = {
        {TContentTokenKind::Number, "1"},   {TContentTokenKind::String, "(A)"},
        {TContentTokenKind::String, "(A)"}, {TContentTokenKind::Name, "/AB"},
        {TContentTokenKind::Keyword, "Tj"},
    };
    EXPECT_EQ(*tokens, expected);
    EXPECT_NE(ContentTokens("0.00001 w"), ContentTokens("0.00002 w"));
    EXPECT_NE(ContentTokens("(a) Tj"), ContentTokens("/a Tj"));
}

struct BrokenCase {
    const char* name;
    std::string content;
};

const BrokenCase kBroken[] = {
    {"string_left_open", "q (unclosed Tj"},
    {"array_left_open", "[1 2 TJ"},
    {"array_closed_unopened", "] TJ"},
    {"dictionary_mismatched", "/P << /A 1 ] BDC"},
    {"unknown_operator", "1 2 xyz"},
    {"number_with_two_points", "1.2.3 w"},
    {"number_with_letters", "12abc w"},
    {"lone_sign", "- w"},
    {"stray_close_parenthesis", ") Tj"},
    {"braces", "{ 1 } w"},
    {"operator_inside_array", "[ 1 l ] TJ"},
    {"bad_hex_string", "<4G> Tj"},
    {"inline_image_without_end", "BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 00>"},
    {"data_marker_outside_image", "ID 1 EI"},
    {"truncated_dictionary", "/P << /A"},
};

TEST(ContentTokens, ContentThatDoesNotParseCleanlyHasNoRewrite) {
    for (const auto& c : kBroken) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Compact({c.content}).has_value());
        EXPECT_FALSE(ContentTokens(c.content).has_value());
    }
}

struct PartsCase {
    const char* name;
    std::vector<std::string_view> parts;
    std::optional<std::string> joined;
};

TEST(ContentTokens, PartsJoinOnlyWhereTheBoundaryIsExact) {
    const PartsCase cases[] = {
        {"operands_and_operator_apart", {"q 1 0 0 1 0 0", "", "\ncm Q"}, "q 1 0 0 1 0 0 cm Q"},
        // Without white space between them a reader may take "cm" and "Q" as one token.
        {"operators_meet", {"q 1 0 0 1 0 0 cm", "Q"}, std::nullopt},
        {"array_across_parts", {"[(a)", "(b)]TJ"}, "[(a)(b)]TJ"},
        {"split_inside_a_number", {"0 0 m 10", "0 l"}, std::nullopt},
        {"split_inside_a_string", {"(abc", "def) Tj"}, std::nullopt},
        {"part_ends_inside_a_comment", {"q %c", "Q"}, std::nullopt},
        {"split_inside_an_image", {"BI /W 1 /H 1 /CS /G /BPC 8 ID", " x EI"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compact(c.parts), c.joined);
    }
}

} // namespace
} // namespace pdfcore
