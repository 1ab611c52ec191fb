/*
 * Tests ReadValue and ScanPdf. Describe turns a ScanValue into one line, so each expectation is a
 * plain string comparison. The ReadValue cases check each value kind and where pos stops after it.
 * The ScanPdf tests build files with PdfBuilder, including an incremental update written with both
 * cross-reference forms, and check object lookup, stream data, trailer merging and how missing
 * parts come out.
 */
#include "testsupport/pdf_scan.h"

#include "testsupport/pdf_builder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace testsupport {
namespace {

// One line per value: strings as (bytes), with <...> when written in hexadecimal.
std::string Describe(const ScanValue& value) {
    switch (value.Kind) {
    case ScanValue::Type::Null:
        return "null";
    case ScanValue::Type::Boolean:
        return value.Boolean ? "true" : "false";
    case ScanValue::Type::Number: {
        char digits[32];
        // to_chars without a format gives the shortest text that reads back as the same value, so
        // .5 shows as 0.5 and +3 as 3.
        const auto result = std::to_chars(digits, digits + sizeof digits, value.Number);
        return std::string(digits, result.ptr);
    }
    case ScanValue::Type::Name:
        return "/" + value.Text;
    case ScanValue::Type::String:
        return value.HexForm ? "<(" + value.Text + ")>" : "(" + value.Text + ")";
    case ScanValue::Type::Reference:
        return std::to_string(value.ObjectNumber) + " " + std::to_string(value.Generation) + " R";
    case ScanValue::Type::Keyword:
        return "keyword " + value.Text;
    case ScanValue::Type::Array: {
        std::string text = "[";
        for (const ScanValue& item : value.Items) {
            // A separator goes before every item but the first, since text is just "[" until then.
            text += (text.size() > 1 ? " " : "") + Describe(item);
        }
        return text + "]";
    }
    case ScanValue::Type::Dictionary: {
        std::string text = "<<";
        for (const auto& [key, entry] : value.Entries) {
            text += " /" + key + " " + Describe(entry);
        }
        return text + " >>";
    }
    }
    // Reached only for a Kind outside the listed cases.
    return "?";
}

TEST(ReadValue, ReadsEachKindAndStopsAfterTheValue) {
    struct Case {
        const char* name;
        std::string text;
        std::string value;
        std::string rest; // what follows the value
    };
    // In literal_escapes, \101 is octal A and \0616 reads at most three digits, \061 giving 1
    // before the plain 6, hence A16; in reference_needs_a_delimiter_after_r, RG is no R token, so
    // only 7 is read.
    const Case cases[] = {
        {"nested_dictionaries", "<</A<</B<</C 1>>>>/D[2<</E/F>>]>> tail",
         "<< /A << /B << /C 1 >> >> /D [2 << /E /F >>] >>", " tail"},
        {"literal_escapes", R"((a\(b\)\n\t\101\0616\\z\q) x)", "(a(b)\n\tA16\\zq)", " x"},
        {"literal_nested_parentheses", "(outer (inner (deep)) done)) x",
         "(outer (inner (deep)) done)", ") x"},
        {"literal_line_continuation", "(one\\\r\ntwo\\\nthree)", "(onetwothree)", ""},
        {"literal_bare_ends_of_line", "(a\r\nb\rc\nd)", "(a\nb\nc\nd)", ""},
        {"hex_string_blanks_and_case", "<48 65\n6C6c 6>>", "<(Hell`)>", ">"}, // odd digit: 0x60
        {"references", "[1 0 R 12 3 R 4 5] 6", "[1 0 R 12 3 R 4 5]", " 6"},
        {"reference_needs_a_delimiter_after_r", "7 0 RG", "7", " 0 RG"},
        {"comments_are_blanks", "<< /A % ) ( >> [\n1 /B%x\r2 >>", "<< /A 1 /B 2 >>", ""},
        {"name_escapes", "/A#20B#2fC/D", "/A B/C", "/D"},
        {"numbers_and_words", "[-2.5 +3 .5 true false null obj]",
         "[-2.5 3 0.5 true false null keyword obj]", ""},
        {"empty_text", "  % only a comment", "null", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t pos = 0;
        const ScanValue value = ReadValue(c.text, pos);
        EXPECT_EQ(Describe(value), c.value);
        // rest is whatever remains after pos, so a value read too far or too short shows up here.
        EXPECT_EQ(c.text.substr(pos), c.rest);
    }
}

TEST(ScanPdf, FindsObjectsStreamsAndTheTrailerChain) {
    // The same file is built once with classic tables and once with cross-reference streams.
    for (const bool xrefStream : {false, true}) {
        SCOPED_TRACE(xrefStream ? "cross-reference streams" : "classic tables");
        XrefOptions xref;
        xref.stream = xrefStream;
        const std::string data = "BT (endobj) Tj ET";
        const std::string pdf = PdfBuilder()
                                    .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                    .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                                    .Stream(3, "/Filter /None", data, {.indirectLengthObject = 4})
                                    .Object(5, "(first title)")
                                    .Trailer("/Root 1 0 R /Info 5 0 R /ID [<0A0B> (two)]")
                                    .EndSection(xref)
                                    .Object(5, "% the update\n(second title)", 1)
                                    .Trailer("/Root 1 0 R")
                                    .Build(xref);
        const ScannedPdf scanned = ScanPdf(pdf);

        // The update's definition wins over the first one.
        const ScanObject& title = scanned.Objects.at(5);
        EXPECT_EQ(title.Generation, 1);
        EXPECT_EQ(Describe(title.Value), "(second title)");
        // Text is the whole object as written, comment included.
        EXPECT_EQ(title.Text, "5 1 obj\n% the update\n(second title)\nendobj");

        const ScanObject& stream = scanned.Objects.at(3);
        EXPECT_TRUE(stream.IsStream);
        EXPECT_EQ(stream.Data, data); // through the indirect /Length, past "endobj" in the data
        EXPECT_EQ(stream.Text.substr(0, 8), "3 0 obj\n");
        // endstream\nendobj is exactly 16 characters.
        EXPECT_EQ(stream.Text.substr(stream.Text.size() - 16), "endstream\nendobj");
        EXPECT_FALSE(scanned.Objects.at(2).IsStream);

        // Entries the newest section lacks come from the section its /Prev names.
        EXPECT_EQ(Describe(*scanned.Trailer.Get("Root")), "1 0 R");
        // <0A0B> gives the bytes 0x0A and 0x0B, which Describe shows as a newline and a vertical
        // tab.
        EXPECT_EQ(Describe(*scanned.Trailer.Get("ID")), "[<(\n\v)> (two)]");
        const ScanValue* info = scanned.Resolve(scanned.Trailer.Get("Info"));
        ASSERT_NE(info, nullptr);
        // /Info also comes from the first trailer but resolves to the update's object 5.
        EXPECT_EQ(Describe(*info), "(second title)");
        const ScanValue* catalog = scanned.Resolve(scanned.Trailer.Get("Root"));
        ASSERT_NE(catalog, nullptr);
        EXPECT_TRUE(catalog->Get("Type")->IsName("Catalog"));
    }
}

// The file has one object whose /Length 99 runs past the end of the file, one line that is not an
// object header, and no trailer.
TEST(ScanPdf, MissingPartsGiveEmptyResults) {
    const ScannedPdf scanned = ScanPdf("%PDF-1.4\n1 0 obj\n<< /Length 99 >>\nstream\nshort\n"
                                       "endstream\nendobj\nx2 0 obj (no header) endobj\n");
    ASSERT_EQ(scanned.Objects.size(), 1U); // "x2 0 obj" is no object header
    EXPECT_TRUE(scanned.Objects.at(1).IsStream);
    EXPECT_EQ(scanned.Objects.at(1).Data, ""); // /Length runs past the end of the file
    EXPECT_EQ(scanned.Trailer.Kind, ScanValue::Type::Null);
    ScanValue missing;
    missing.Kind = ScanValue::Type::Reference;
    missing.ObjectNumber = 8;
    // Resolve gives nullptr both for a reference to an object that is not there and for a null
    // pointer.
    EXPECT_EQ(scanned.Resolve(&missing), nullptr);
    EXPECT_EQ(scanned.Resolve(nullptr), nullptr);
}

} // namespace
} // namespace testsupport
