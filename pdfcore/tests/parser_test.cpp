/*
 * Table-driven tests fix how the parser reads single PDF values, finds stream data and reads
 * indirect objects. Each ParseCase row gives input text, the PDFText expected from the result, and
 * the byte count ParseObjectCounted must report as consumed. A row expecting "null" with 0
 * consumed describes text that yields no value. Every case parses into a fresh TPDFStructure, so
 * no state carries from one row to the next. The FindStreamData tables cover /Length corrections,
 * and the ParseIndirectObject cases check the header match and the Loaded, Decrypted and
 * IsIndirect flags set on the record.
 */
#include "parser.h"

#include "structure.h"

#include <gtest/gtest.h>

#include <string>

namespace pdfcore {
namespace {

// One parser row; consumed counts from the start of text and includes any blanks and comments
// skipped before the value, e.g. 10 for "% note\r\n 5".
struct ParseCase {
    const char* name;
    std::string text;
    std::string written; // ToPDFText of the result, single-line dictionaries
    std::size_t consumed;
};

// Where no value is found, ParseObjectCounted still returns a null object rather than nullptr, as
// the loop below asserts for every row; partial arrays and dictionaries keep what parsed before
// the failure.
const ParseCase kValues[] = {
    // References against numbers.
    {"reference", "1 0 R", "1 0 R", 5},
    {"obj_is_a_number", "1 0 obj", "1", 1}, // position just after the 1
    {"real_never_references", "1.0 0 R", "1", 3},
    {"reference_without_generation", "7 R", "7 0 R", 3}, // a lone R still closes it
    {"reference_across_comment", "3 %c\n0 R", "3 0 R", 8},
    {"number_then_name", "4 /X", "4", 1},
    // Keywords.
    {"true_at_end", "true", "true", 4},
    {"true_before_delimiter", "true]", "true", 4},
    {"true_glued_letter", "truex", "null", 0}, // no value
    {"false", "false ", "false", 5},
    {"null", "null", "null", 4},
    // Numbers.
    {"leading_point", ".5", "0.5", 2},
    {"trailing_point", "5.", "5", 2},
    {"negative_leading_point", "-.5", "-0.5", 3},
    {"lone_minus", "-", "0", 1},
    {"minus_minus", "--5", "0", 1},
    {"second_point_ends", "1.2.3", "1.2", 3},
    {"plus_is_no_value", "+5", "null", 0},
    // Names.
    {"name_hex_escape", "/A#42C", "/ABC", 6},
    {"name_hash_one_digit", "/A#4", "/A#234", 4}, // "#" stays in the value
    {"name_keeps_closing_brace", "/a}b", "/a#7Db", 4},
    {"name_ends_at_delimiter", "/ab(c)", "/ab", 3},
    {"empty_name", "/ ", "/", 1},
    // Literal strings.
    {"escaped_paren", "(a\\(b)", "(a\\(b)", 6},
    {"octal", "(\\101)", "(A)", 6},
    {"octal_wraps", "(\\777)", "(\xff)", 6},
    {"octal_short", "(\\53x)", "(+x)", 6},
    {"unknown_escape_kept", "(\\q)", "(\\\\q)", 4},
    {"bare_cr_becomes_lf", "(a\rb)", "(a\\nb)", 5},
    {"cr_lf_becomes_lf", "(a\r\nb)", "(a\\nb)", 6},
    {"escaped_line_end_removed", "(a\\\r\nb)", "(ab)", 7},
    {"nested_parens", "(a(b)c)", "(a\\(b\\)c)", 7},
    {"unbalanced_string", "(abc", "null", 0},
    // Hexadecimal strings.
    {"hex_blank_and_odd", "<41 4>", "<4140>", 6},
    {"hex_drops_non_hex", "<4g1>", "<41>", 5},
    {"hex_unclosed", "<414", "<4140>", 4},
    // Dictionaries.
    {"dict_missing_last_value", "<< /A 1 /B >>", "<< /A 1 >>", 13},
    {"dict_repeated_key", "<</A 1 /B 2 /A 3>>", "<<\n/A 3\n/B 2\n>>", 18},
    {"dict_non_name_key", "<< /A 1 2 3 >>", "<< /A 1 >>", 11},
    {"dict_empty", "<<>>", "<< >>", 4},
    {"dict_too_short_is_hex", "<<>", "<>", 3},
    // Arrays.
    {"array", "[1 2 3]", "[ 1 2 3 ]", 7},
    {"array_of_refs", "[1 0 R 2 0 R]", "[ 1 0 R 2 0 R ]", 13},
    {"array_stops_at_unparsable", "[1 (a", "[ 1 ]", 3},
    {"lone_bracket", "[", "null", 0},
    {"array_closing_brace", "[1 }", "[ 1 ]", 3},
    // Skipping.
    {"comment_then_value", "% note\r\n 5", "5", 10},
    {"empty_text", "", "null", 0},
    {"only_blanks", " \t\r\n\f", "null", 0},
    {"closing_delimiter", ")", "null", 0},
};

TEST(ParseObjectCounted, ValueRules) {
    for (const auto& c : kValues) {
        SCOPED_TRACE(c.name);
        TPDFStructure store;
        // The written column assumes LineBreaks is off, yet the two-entry dictionary row
        // (dict_repeated_key) is still expected across lines.
        store.LineBreaks = false;
        // Starting at 99 makes any path that forgets to set consumed fail its row, including the
        // rows that expect 0.
        std::size_t consumed = 99;
        TPDFObject* value = ParseObjectCounted(store, c.text, consumed);
        ASSERT_NE(value, nullptr);
        std::string written = value->PDFText();
        // PDFText may end with a line break, which the written column leaves out.
        if (!written.empty() && written.back() == '\n') {
            written.pop_back();
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(consumed, c.consumed);
    }
}

struct NumberCase {
    const char* name;
    const char* text;
    double value;
};
// These rows fix numeric precision: an eleven-digit integer stays exact, a tenth fraction digit is
// dropped (0.1234567891 reads as 0.123456789, far outside EXPECT_DOUBLE_EQ's few-ULP tolerance),
// and a 24-digit integer keeps its magnitude as a double.
const NumberCase kNumbers[] = {
    {"nine_digits_exact", "123456789", 123456789.0},
    {"eleven_digits", "12345678901", 12345678901.0},
    {"ten_fraction_digits_drop_tenth", "0.1234567891", 0.123456789},
    {"negative_real", "-12.25", -12.25},
    {"negative_integer", "-42", -42},
    {"huge_integer_keeps_magnitude", "123456789012345678901234", 1.2345678901234568e23},
};

TEST(ParseObjectCounted, NumberValues) {
    for (const auto& c : kNumbers) {
        SCOPED_TRACE(c.name);
        TPDFStructure store;
        // A null result from As counts as a parse that did not produce a number.
        const auto* number = As<TPDFNumeric>(store.ParseObject(c.text));
        ASSERT_NE(number, nullptr);
        EXPECT_DOUBLE_EQ(number->Value, c.value);
    }
}

// Checks stored bytes rather than written text: the odd hex digit 4 is completed with 0 to give
// 0x40, and the blank between digits is ignored.
TEST(ParseObjectCounted, StringBytesAreExact) {
    TPDFStructure store;
    const auto* hex = As<TPDFString>(store.ParseObject("<41 4>"));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->Value, "\x41\x40");
    EXPECT_EQ(hex->Mode, TPDFStringMode::Hex);
    // Backslash-9 is expected to give byte 0x09 and backslash-0 a single zero byte; the explicit
    // length 2 keeps that zero byte inside the std::string.
    const auto* literal = As<TPDFString>(store.ParseObject("(\\9\\0)"));
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->Value, std::string("\x09\x00", 2));
    // The #20 escape decodes to a space in Value; the name is also expected not to be marked
    // Shared.
    const auto* name = As<TPDFName>(store.ParseObject("/A#20B"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Value, "A B");
    EXPECT_FALSE(name->Shared);
}

TEST(ParseObjectCounted, ReferenceArraysArePresized) {
    TPDFStructure store;
    const auto* array = As<TPDFArray>(store.ParseObject("[1 0 R 2 0 R 3 0 R 4 0 R]"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->Count(), 4);
    // Capacity of at least four shows the item vector was reserved for the four references, not
    // grown by chance.
    EXPECT_GE(array->Items().capacity(), 4u);
}

TEST(ParseObjectCounted, DeepNestingEndsAtTheBound) {
    // Both an array opener and a dictionary opener with a key are repeated a million times, far
    // past kMaxNesting.
    for (const std::string open : {"[", "<< /K "}) {
        SCOPED_TRACE(open);
        std::string text;
        for (int i = 0; i < 1000000; ++i) {
            text += open;
        }
        TPDFStructure store;
        std::size_t consumed = 0;
        TPDFObject* value = ParseObjectCounted(store, text, consumed);
        ASSERT_NE(value, nullptr);
        EXPECT_NE(value->Kind, TPDFKind::Null);
        // Parsing stops at the bound, so consumed is one opener's length times kMaxNesting, e.g. 6
        // bytes per "<< /K " level.
        EXPECT_EQ(consumed, open.size() * kMaxNesting);
        // Writing the result walks the same depth without trouble.
        EXPECT_FALSE(value->PDFText().empty());
    }
    // A value just inside the bound is kept whole.
    std::string inside(kMaxNesting, '[');
    inside += std::string(kMaxNesting, ']');
    TPDFStructure store;
    std::size_t consumed = 0;
    // kMaxNesting openers followed by as many closers is the deepest value accepted whole, so
    // every byte must be consumed.
    ParseObjectCounted(store, inside, consumed);
    EXPECT_EQ(consumed, inside.size());
}

// One stream row; when found is true, data is the expected slice body.substr(start, length).
struct StreamCase {
    const char* name;
    std::string body;
    bool found;
    std::string data;
};

// Every stream body ends with this endstream and endobj text unless a row changes it.
const std::string kTail = "endstream\nendobj\n";
// After the stream keyword only blanks followed by CR, CRLF or LF may come before the data. A
// /Length that does not end just before endstream is corrected by searching for endstream, and a
// negative length is handled like a short one; a missing or name-valued /Length, a non-dictionary
// head, or a missing stream or endstream keyword gives found false.
const StreamCase kStreams[] = {
    {"exact_length", "<< /Length 10 >>\nstream\n0123456789\n" + kTail, true, "0123456789"},
    {"cr_lf_after_keyword", "<< /Length 4 >>\nstream\r\nabcd\r\n" + kTail, true, "abcd"},
    {"blanks_before_line_end", "<< /Length 4 >>\nstream \t\nabcd\n" + kTail, true, "abcd"},
    {"lone_cr_after_keyword", "<< /Length 4 >>\nstream\rabcd\n" + kTail, true, "abcd"},
    {"no_line_end_after_keyword", "<< /Length 4 >>\nstreamabcd\n" + kTail, false, ""},
    // Five bytes short: extended up to "endstream", the line end before it included.
    {"five_bytes_short", "<< /Length 5 >>\nstream\n0123456789\n" + kTail, true, "0123456789\n"},
    // Three bytes long inside the body: "endstream" found a few bytes back; cut before it.
    {"three_bytes_long", "<< /Length 14 >>\nstream\n0123456789\n" + kTail, true, "0123456789"},
    // Far too long: "endstream" lies within the body's last 20 bytes; cut before it.
    {"overlong_end_near_tail", "<< /Length 1000 >>\nstream\n0123456789\r\n" + kTail, true,
     "0123456789"},
    {"overlong_end_far_from_tail",
     "<< /Length 1000 >>\nstream\n0123456789\n" + kTail + std::string(30, ' '), false, ""},
    {"no_length", "<< /Filter /X >>\nstream\n0123456789\n" + kTail, false, ""},
    {"name_length", "<< /Length /X >>\nstream\n0123456789\n" + kTail, false, ""},
    {"negative_length", "<< /Length -3 >>\nstream\nabc\n" + kTail, true, "abc\n"},
    {"not_a_dictionary", "[ /Length 3 ]\nstream\nabc\n" + kTail, false, ""},
    {"no_stream_keyword", "<< /Length 3 >>\nendobj\n", false, ""},
    {"too_little_after_dictionary", "<< /Length 0 >>stream\n", false, ""},
    {"no_endstream", "<< /Length 3 >>\nstream\nabc\nendobj\n", false, ""},
};

TEST(FindStreamData, LengthCorrections) {
    for (const auto& c : kStreams) {
        SCOPED_TRACE(c.name);
        TPDFStructure owner;
        std::size_t start = 0;
        std::size_t length = 0;
        // owner is only consulted to resolve an indirect /Length; every /Length in this table is
        // direct.
        const bool found = FindStreamData(c.body, owner, start, length);
        EXPECT_EQ(found, c.found);
        if (found) {
            EXPECT_EQ(c.body.substr(start, length), c.data);
        }
    }
}

TEST(FindStreamData, IndirectLengthGoesThroughTheOwner) {
    const std::string body = "<< /Length 8 0 R >>\nstream\nabcdef\n" + kTail;
    TPDFStructure owner;
    std::size_t start = 0;
    std::size_t length = 0;
    // No Resolver is set yet, so the reference 8 0 R has no value.
    EXPECT_FALSE(FindStreamData(body, owner, start, length)); // unresolvable
    TPDFNumeric* six = owner.NewNumeric(6);
    // Once object 8 resolves to the numeric 6, exactly six bytes are taken even though a newline
    // follows them before endstream.
    owner.Resolver = [&](std::int32_t number, std::int32_t) -> TPDFObject* {
        return number == 8 ? six : nullptr;
    };
    ASSERT_TRUE(FindStreamData(body, owner, start, length));
    EXPECT_EQ(body.substr(start, length), "abcdef");
}

TEST(ParseIndirectObject, HeaderAndBody) {
    struct Case {
        const char* name;
        std::string text;
        TPDFKind kind;
        std::int32_t headerNumber;
    };
    // record.ObjectNumber is 3 in every case, so a header with another number or generation gives
    // a Null object; headerNumber is what the resulting object carries, taken from the header even
    // when it does not match (4 in other_number) and 0 for empty text.
    const Case cases[] = {
        {"number_body", "3 0 obj\n12\nendobj\n", TPDFKind::Numeric, 3},
        {"glued_dictionary", "3 0 obj<</A 1>>endobj", TPDFKind::Dictionary, 3},
        {"glued_array", "3 0 obj[1]endobj", TPDFKind::Array, 3},
        {"leading_blank_line", "\r\n3 0 obj 5 endobj", TPDFKind::Numeric, 3},
        {"other_number", "4 0 obj 5 endobj", TPDFKind::Null, 4},
        {"other_generation", "3 1 obj 5 endobj", TPDFKind::Null, 3},
        {"bad_keyword", "3 0 objx 5 endobj", TPDFKind::Null, 3},
        {"keyword_only", "3 0 obj", TPDFKind::Null, 3},
        {"empty_text", "", TPDFKind::Null, 0},
        {"stream", "3 0 obj\n<< /Length 4 >>\nstream\nabcd\nendstream\nendobj", TPDFKind::Stream,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPDFStructure store;
        TPDFIndObj record;
        record.ObjectNumber = 3;
        ParseIndirectObject(store, record, c.text);
        // Loaded is expected true even when parsing failed, and Decrypted stays false for records
        // that are not compressed.
        EXPECT_TRUE(record.Loaded);
        EXPECT_FALSE(record.Decrypted);
        ASSERT_NE(record.Object, nullptr);
        EXPECT_EQ(record.Object->Kind, c.kind);
        EXPECT_TRUE(record.Object->IsIndirect);
        EXPECT_EQ(record.Object->ObjectNumber, c.headerNumber);
    }
}

TEST(ParseIndirectObject, StreamTakesTheDataAndItsTrueLength) {
    TPDFStructure store;
    TPDFIndObj record;
    record.ObjectNumber = 7;
    record.Generation = 2;
    // The declared /Length 3 is too short; the stream keeps the eleven bytes up to endstream, the
    // newline included, and its /Length entry is rewritten to 11.
    ParseIndirectObject(store, record,
                        "7 2 obj\n<< /Filter /FlateDecode /Length 3 >>\nstream\n0123456789\n"
                        "endstream\nendobj\n");
    auto* stream = As<TPDFStream>(record.Object);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Data(), "0123456789\n");
    EXPECT_EQ(stream->Dictionary()->GetInteger("Length", 0), 11);
    // Without a /Type entry the type name is empty.
    EXPECT_EQ(stream->Dictionary()->GetTypeName(), "");
    EXPECT_EQ(stream->Dictionary()->IndexOf("Filter"), 0); // entry order of the file
    EXPECT_EQ(stream->Generation, 2);

    // Objects inside object streams need no decryption.
    TPDFIndObj compressed;
    compressed.ObjectNumber = 1;
    compressed.Compressed = true;
    // Lone CR line ends around the body are accepted, and a compressed record comes out with
    // Decrypted already true.
    ParseIndirectObject(store, compressed, "1 0 obj\r(x)\rendobj");
    EXPECT_TRUE(compressed.Decrypted);
    EXPECT_EQ(compressed.Object->Kind, TPDFKind::String);
}

TEST(DecimalText, CheckAndValue) {
    // Empty text and surrounding blanks count as decimal; a second point, an inner minus or an
    // exponent is rejected, and DecimalTextValue gives 0 for text with no digits.
    EXPECT_TRUE(IsDecimalText(""));
    EXPECT_TRUE(IsDecimalText(" 1.4 "));
    EXPECT_TRUE(IsDecimalText("-3"));
    EXPECT_FALSE(IsDecimalText("1.2.3"));
    EXPECT_FALSE(IsDecimalText("1-2"));
    EXPECT_FALSE(IsDecimalText("1e5"));
    EXPECT_DOUBLE_EQ(DecimalTextValue("1.7"), 1.7);
    EXPECT_DOUBLE_EQ(DecimalTextValue("-0.25"), -0.25);
    EXPECT_DOUBLE_EQ(DecimalTextValue("x"), 0);
    EXPECT_DOUBLE_EQ(DecimalTextValue("."), 0);
}

} // namespace
} // namespace pdfcore
