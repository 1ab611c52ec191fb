/*
 * Exercises the tokenizer and object parser of TkvPDFStreamReader over in-memory text, along with
 * the stream-data, header and startxref scanners, the read-only and write-only filters, and the
 * PNG and TIFF predictor decoders. Most tests are tables of cases run under SCOPED_TRACE, so a
 * failure names its case. Each error case is checked through ErrorOf, which compares the exact
 * message text. Object-level reads depend on reader state set by earlier calls: ParseObject
 * records the current object number and generation from an "obj" header. ReadStreamData and
 * decryption then use that state.
 */
#include "stream_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypt.h"
#include "pdfalt/errors.h"
#include "tests/error_text.h"
#include "testsupport/corpus.h"
#include "testsupport/hex.h"

namespace pdfalt {
namespace {

using testsupport::Hex;

// Wraps text in a reader with owner 1, so every indirect reference it parses carries Owner 1, as
// the reference test checks.
TkvPDFStreamReader Reader(const std::string& text) {
    return TkvPDFStreamReader(text, 1);
}

TEST(TkvPDFStreamReader, LiteralAndHexStrings) {
    struct StringCase {
        const char* name;
        std::string input;
        std::string text; // Text with delimiters
        bool isHex;
    };
    // Text keeps the delimiters but holds the bytes after escape processing. Hex strings stay as
    // written, spaces included.
    const StringCase cases[] = {
        {"nested_parens", "(a(b)c)", "(a(b)c)", false},
        {"escaped_close", "(a\\)b)", "(a)b)", false},
        {"octal", "(\\101)", "(A)", false},
        {"octal_short_run", "(\\0612)", "(12)", false}, // \061 then a plain 2
        {"octal_one_digit", "(\\7x)", "(\x07x)", false},
        {"octal_past_byte", "(\\777)", "(\xFF)", false}, // kept to the low byte
        {"eight_is_not_octal", "(\\8)", "(\\8)", false},
        {"unknown_escape_kept", "(x\\q)", "(x\\q)", false},
        {"named_escapes", "(\\n\\r\\t\\b\\f\\\\\\()", "(\n\r\t\b\f\\()", false},
        {"line_join_lf", "(ab\\\ncd)", "(abcd)", false},
        {"line_join_crlf", "(ab\\\r\ncd)", "(abcd)", false},
        {"raw_newline_kept", "(a\nb)", "(a\nb)", false},
        {"nul_byte", std::string("(a\0b)", 5), std::string("(a\0b)", 5), false},
        {"hex_as_written", "<41 42>", "<41 42>", true},
        {"leading_white", " \r\n%c\n(x)", "(x)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Reader(c.input);
        const auto string = reader.ReadString();
        EXPECT_EQ(string->Text, c.text);
        EXPECT_EQ(string->IsHex, c.isHex);
    }
    // Each message quotes one character: the 'a' that opens no string, and the '(' of a literal
    // whose close never came.
    EXPECT_EQ(ErrorOf([] { Reader("abc").ReadString(); }), "Error reading PDF string (a)");
    EXPECT_EQ(ErrorOf([] { Reader("(never closed").ReadString(); }),
              "Error reading PDF string (()");
}

TEST(TkvPDFStreamReader, NamesKeepEscapesAndTheirTerminator) {
    struct NameCase {
        const char* name;
        const char* input;
        const char* expected;
        std::int64_t endPosition;
    };
    // endPosition shows how much each read consumed. In "/Name#20X rest" the nine name bytes plus
    // the blank end at 10. In "/A/B" the reader stops at 2, so the next slash starts a fresh name.
    const NameCase cases[] = {
        {"escape_kept", "/Name#20X rest", "/Name#20X", 10}, // the blank is consumed
        {"slash_ends", "/A/B", "/A", 2},                    // left for the next read
        {"bracket_ends", "/A]", "/A", 2},
        {"percent_is_ordinary", "/A%b\n", "/A%b", 5},
        {"empty_name", "/ x", "/", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Reader(c.input);
        EXPECT_EQ(reader.ReadName()->Name, c.expected);
        EXPECT_EQ(reader.Position(), c.endPosition);
    }
    // Leading blanks are skipped before the check, so the message quotes the 'x' found instead of
    // '/'. On empty input it quotes nothing.
    EXPECT_EQ(ErrorOf([] { Reader("  x").ReadName(); }), "Error reading PDF name string (x)");
    EXPECT_EQ(ErrorOf([] { Reader("").ReadName(); }), "Error reading PDF name string ()");
}

TEST(TkvPDFStreamReader, Numbers) {
    struct NumberCase {
        const char* name;
        const char* input;
        TkvObjectKind kind;
        double value;     // for numeric kinds
        const char* text; // for the string fallback
    };
    // A value that fits in 32 bits stays Integer, while 2^40 becomes Int64. Two decimal points
    // make the token fall back to a non-hex string holding the raw text.
    const NumberCase cases[] = {
        {"real", "1.5", TkvObjectKind::Real, 1.5, ""},
        {"real_leading_point", "-.25", TkvObjectKind::Real, -0.25, ""},
        {"real_plus", "+2.", TkvObjectKind::Real, 2.0, ""},
        {"integer", "12", TkvObjectKind::Integer, 12, ""},
        {"negative_integer", "-7", TkvObjectKind::Integer, -7, ""},
        {"int32_max", "2147483647", TkvObjectKind::Integer, 2147483647.0, ""},
        {"two_to_forty", "1099511627776", TkvObjectKind::Int64, 1099511627776.0, ""},
        {"two_points_is_string", "1.2.3", TkvObjectKind::String, 0, "1.2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Reader(std::string(c.input) + " ]");
        const auto object = reader.ParseObject();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->Kind, c.kind);
        switch (c.kind) {
        case TkvObjectKind::Real:
            EXPECT_DOUBLE_EQ(As<TkvPDFRealObject>(object.get())->Value, c.value);
            break;
        case TkvObjectKind::Integer:
            EXPECT_EQ(As<TkvPDFIntegerObject>(object.get())->Value, c.value);
            break;
        case TkvObjectKind::Int64:
            EXPECT_EQ(As<TkvPDFInt64Object>(object.get())->Value, c.value);
            break;
        default:
            EXPECT_EQ(As<TkvPDFStringObject>(object.get())->Text, c.text);
            EXPECT_FALSE(As<TkvPDFStringObject>(object.get())->IsHex);
            break;
        }
        EXPECT_EQ(reader.PeekChar(), ']'); // the look-ahead tokens were given back
    }
    // A value too big even for 64 bits, a keyword that opens no object, and empty input all take
    // the integer path and fail with its message.
    EXPECT_EQ(ErrorOf([] { Reader("99999999999999999999").ParseObject(); }),
              "'99999999999999999999' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { Reader("endobj").ParseObject(); }),
              "'endobj' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { Reader("").ParseObject(); }), "'' is not a valid integer value");
}

TEST(TkvPDFStreamReader, KeywordsAndTheirErrors) {
    EXPECT_EQ(As<TkvPDFBooleanObject>(Reader("true").ParseObject().get())->Value, 1);
    EXPECT_EQ(As<TkvPDFBooleanObject>(Reader("false").ParseObject().get())->Value, 0);
    EXPECT_EQ(Reader("null").ParseObject()->Kind, TkvObjectKind::Null);
    // A word that only starts like a keyword is an error, not a name or a string.
    EXPECT_EQ(ErrorOf([] { Reader("trux").ParseObject(); }), "Expected boolean (trux) object");
    EXPECT_EQ(ErrorOf([] { Reader("fals").ParseObject(); }), "Expected boolean (fals) object");
    EXPECT_EQ(ErrorOf([] { Reader("nil").ParseObject(); }), "Expected PDF null object");
    // Each closer yields nullptr and leaves the position at 0, so the closer stays for the caller
    // to consume.
    for (const char* closer : {"]", ")", ">", "}"}) {
        auto reader = Reader(closer);
        EXPECT_EQ(reader.ParseObject(), nullptr);
        EXPECT_EQ(reader.Position(), 0); // nothing consumed
    }
}

TEST(TkvPDFStreamReader, ReferencesContainersAndIndirectObjects) {
    // Besides nesting, this input covers a duplicate key, an empty dictionary and a key with
    // nothing after it before ">>".
    auto reader = Reader("<< /Kids [3 0 R 4 1 R] /Type /Pages /Type /Dup /Sub <<>> /E >>");
    const auto object = reader.ParseObject();
    const auto* dict = As<TkvPDFDictObject>(object.get());
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(dict->Count(), 5); // the duplicate /Type is kept
    // With the duplicate kept, Find returns the first /Type, so /Pages rather than /Dup.
    EXPECT_EQ(As<TkvPDFNameObject>(dict->Find("/Type"))->Name, "/Pages");
    EXPECT_EQ(dict->Find("/E")->Kind, TkvObjectKind::Null); // a key without value
    const auto* kids = As<TkvPDFArrayObject>(dict->Find("/Kids"));
    ASSERT_EQ(kids->Count(), 2);
    const auto* second = As<TkvPDFIndirectReference>(kids->Item(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Owner, 1u);
    EXPECT_EQ(second->ObjectNumber, 4);
    EXPECT_EQ(second->Generation, 1);

    // An uppercase "OBJ" is accepted as the indirect-object keyword. Parsing the header stores 12
    // and 3 in CurrentObjectNumber and CurrentGeneration.
    auto objReader = Reader("12 3 OBJ\n<< /Length 4 >>\nstream\nabcd\nendstream\nendobj");
    const auto indirect = objReader.ParseObject();
    const auto* header = As<TkvPDFIndirectObject>(indirect.get());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->ObjectNumber, 12);
    EXPECT_EQ(header->Generation, 3);
    EXPECT_EQ(objReader.CurrentObjectNumber, 12);
    EXPECT_EQ(objReader.CurrentGeneration, 3);
    const auto* stream = As<TkvPDFStreamObject>(header->Value.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->Data.empty()); // read later, by the loader
    // After ParseObject the reader stands at the "stream" keyword, so ReadStreamData picks up the
    // four bytes from there.
    EXPECT_EQ(objReader.ReadStreamData(4, 12, 3), "abcd");

    // The "stream" keyword is refused after an array value. A generation of 70000 is refused with
    // the integer message. An array with no "]" runs out of input and fails on the empty token.
    EXPECT_EQ(ErrorOf([] { Reader("1 0 obj [1] stream").ParseObject(); }),
              "Error reading PDF stream");
    EXPECT_EQ(ErrorOf([] { Reader("1 70000 R").ParseObject(); }),
              "'70000' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { Reader("[1 2").ParseObject(); }), "'' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { Reader("x").ReadArray(); }), "Error reading PDF array (x)");
    EXPECT_EQ(ErrorOf([] { Reader("<x").ReadDictionary(); }), "Error reading PDF dictionary (x)");
    // Inside a dictionary a key must be a name, so the 1 is reported by the name reader.
    EXPECT_EQ(ErrorOf([] { Reader("<< 1 >>").ReadDictionary(); }),
              "Error reading PDF name string (1)");
}

// Arrays and dictionaries share one depth limit, kMaxNesting. The dictionary input never closes,
// yet the depth error comes first. One hundred levels still parse.
TEST(TkvPDFStreamReader, NestingIsCapped) {
    const int deep = TkvPDFStreamReader::kMaxNesting + 10;
    const std::string arrays = std::string(deep, '[') + std::string(deep, ']');
    EXPECT_EQ(ErrorOf([&] { Reader(arrays).ParseObject(); }), "PDF objects nested too deeply");
    std::string dicts;
    for (int i = 0; i < deep; ++i) {
        dicts += "<</A ";
    }
    EXPECT_EQ(ErrorOf([&] { Reader(dicts).ParseObject(); }), "PDF objects nested too deeply");
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_NE(Reader(fine).ParseObject(), nullptr);
}

TEST(TkvPDFStreamReader, StreamDataLengthIsCheckedAgainstEndstream) {
    struct StreamCase {
        const char* name;
        std::string body; // what follows the dictionary
        std::int64_t length;
        std::string data;
    };
    // Only the "exact" and "blanks_before_eol" cases trust the length, since the bytes there are
    // followed by an end of line and "endstream". In every other case the reader searches for
    // "endstream" and returns everything before it, the newline included. For example, with length
    // 3 over "Hello World\n" it returns all twelve bytes, and with length 3 over "endstream xx" it
    // returns the empty string.
    const StreamCase cases[] = {
        {"exact", "stream\r\nHello\r\nendstream", 5, "Hello"},
        {"five_too_large", "stream\nHello\nendstream\nendobj\n1 0 obj", 10, "Hello\n"},
        {"too_short_searches_forward", "stream\nHello World\nendstream", 3, "Hello World\n"},
        {"negative_searches_forward", "stream\nHi\nendstream", -5, "Hi\n"},
        {"blanks_before_eol", "stream  \t\r\nabc\nendstream", 3, "abc"},
        {"zero_length_empty", "stream\nendstream", 0, ""},
        {"empty_found_backwards", "stream\nendstream xx", 3, ""},
        {"past_the_input", "stream\nabc\nendstream", 1000000, "abc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Reader(c.body);
        EXPECT_EQ(reader.ReadStreamData(c.length, 1, 0), c.data);
    }
    // A truncated keyword, or data with no "endstream", fails. Unlike a negative length, a zero
    // length is not searched past: "endstream" is expected at once and "abc" is found instead.
    EXPECT_EQ(ErrorOf([] { Reader("strea").ReadStreamData(1, 1, 0); }), "Error reading PDF stream");
    EXPECT_EQ(ErrorOf([] { Reader("stream\nabc no end").ReadStreamData(3, 1, 0); }),
              "Expected PDF endstream");
    EXPECT_EQ(ErrorOf([] { Reader("stream\nabc\nendstream").ReadStreamData(0, 1, 0); }),
              "Expected PDF endstream"); // a zero length reads nothing
}

TEST(TkvPDFStreamReader, HeaderVersion) {
    struct HeaderCase {
        const char* input;
        TkvPDFVersion version;
        const char* error;
    };
    // Only 1.0 through 1.7 and 2.0 are shown to be accepted. The version cases quote the header up
    // to its end of line, and the non-PDF cases quote the first bytes of the input.
    const HeaderCase cases[] = {
        {"%PDF-1.0\n", TkvPDFVersion::pvPDF10, ""},
        {"%PDF-1.4\r%\xE2\xE3\n", TkvPDFVersion::pvPDF14, ""},
        {"%PDF-1.7 x", TkvPDFVersion::pvPDF17, ""},
        {"%PDF-2.0\n", TkvPDFVersion::pvPDF20, ""},
        {"%PDF-1.9\n", TkvPDFVersion::pvPDF10, "Unsupported PDF Version (%PDF-1.9)"},
        {"%PDF-1.\n", TkvPDFVersion::pvPDF10, "Unsupported PDF Version (%PDF-1.)"},
        {"%!PS-Adobe-3.0\n", TkvPDFVersion::pvPDF10, "Invalid PDF Header (%!PS-Ad)"},
        {"junk%PDF-1.4\n", TkvPDFVersion::pvPDF10, "Invalid PDF Header (junk%PD)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto reader = Reader(c.input);
        // An empty error string marks a case that must return a version instead of throwing.
        if (*c.error == '\0') {
            EXPECT_EQ(reader.ReadHeaderVersion(), c.version);
        } else {
            EXPECT_EQ(ErrorOf([&] { reader.ReadHeaderVersion(); }), c.error);
        }
    }
}

TEST(TkvPDFStreamReader, FindStartXref) {
    struct StartCase {
        const char* name;
        const char* input;
        std::int64_t offset;
        const char* error;
    };
    // The last "startxref" in the input wins and case is ignored. "startxrefs" does not match, so
    // the 5 after the whole word is taken. The offset must be digits that fit the offset type.
    const StartCase cases[] = {
        {"plain", "xx\nstartxref\n123\n%%EOF\n", 123, ""},
        {"last_wins", "startxref 1\nstartxref\n22\n", 22, ""},
        {"any_case", "STARTXREF\r\n77", 77, ""},
        {"whole_word_only", "startxref 5 startxrefs 9", 5, ""},
        {"missing", "%PDF-1.4 no keyword", 0, "Invalid PDF File"},
        {"no_digits", "startxref\n%%EOF\n", 0, "Error reading document. Unable to read offset"},
        {"too_big", "startxref 99999999999999999999", 0,
         "Error reading document. Unable to read offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Reader(c.input);
        if (*c.error == '\0') {
            EXPECT_EQ(reader.FindStartXref(), c.offset);
        } else {
            EXPECT_EQ(ErrorOf([&] { reader.FindStartXref(); }), c.error);
        }
    }
}

TEST(TkvPDFStreamReader, StreamKindsOfTheInput) {
    // An istringstream counts as a memory source and an ifstream as a file; both find the offset.
    std::istringstream memory("startxref 5");
    EXPECT_EQ(TkvPDFStreamReader(&memory, 1).FindStartXref(), 5);

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "f.pdf", "startxref 6"));
    std::ifstream file(dir / "f.pdf", std::ios::binary);
    TkvPDFStreamReader fileReader(&file, 1);
    EXPECT_EQ(fileReader.SourceKind(), TkvSourceKind::File);
    EXPECT_EQ(fileReader.FindStartXref(), 6);

    // A stream over some other buffer is not a memory, file or handle stream.
    struct OtherBuffer : std::streambuf {};
    // A bare streambuf subclass is neither kind, so using it as a source ends in "Unexpected
    // Stream Type".
    OtherBuffer buffer;
    std::istream other(&buffer);
    EXPECT_EQ(ErrorOf([&] { TkvPDFStreamReader(&other, 1).FindStartXref(); }),
              "Unexpected Stream Type");

    EXPECT_EQ(ErrorOf([] { TkvReadOnlyFilter(static_cast<std::istream*>(nullptr)); }),
              "Invalid Stream! Cannot create with null stream");
    EXPECT_EQ(ErrorOf([] { TkvReadOnlyFilter(std::string("x")).Write("y"); }),
              "A write-only filter cannot read");
    // The write-only filter passes bytes through to its stream, and Position counts the bytes
    // written: 3 after "abc".
    std::ostringstream sink;
    TkvWriteOnlyFilter writer(&sink);
    writer.Write("abc");
    EXPECT_EQ(writer.Position(), 3);
    EXPECT_EQ(sink.str(), "abc");
    EXPECT_EQ(ErrorOf([&] { writer.Read(1); }), "A write-only filter cannot read");
}

TEST(TkvPDFStreamReader, TokensAndWhitespace) {
    // SkipWhitespace passes blanks, CR, LF and the "%comment" line. A token runs until white space
    // or a delimiter such as '/' or '['.
    auto reader = Reader("  %comment\r\n abc/def%x\n[ 1");
    reader.SkipWhitespace();
    EXPECT_EQ(reader.PeekChar(), 'a');
    EXPECT_EQ(reader.PeekToken(), "abc");
    EXPECT_EQ(reader.PeekChar(), 'a'); // peeking keeps the position
    EXPECT_EQ(reader.ReadToken(), "abc");
    EXPECT_EQ(reader.ReadToken(), "/def%x"); // "%" is no delimiter; the first byte always goes
    EXPECT_EQ(reader.ReadToken(), "[");
    EXPECT_EQ(reader.ReadToken(), "1");
    EXPECT_TRUE(reader.AtEnd());
    // At the end of input ReadToken returns an empty string rather than throwing.
    EXPECT_EQ(reader.ReadToken(), "");

    auto formFeed = Reader("\f1");
    formFeed.SkipWhitespace();
    EXPECT_EQ(formFeed.PeekChar(), '\f'); // form feed is not white space here
}

TEST(TkvPDFStreamReader, TrailerDictionary) {
    // ReadTrailer skips the cross-reference entry lines until it meets the "trailer" keyword, then
    // reads the dictionary after it.
    auto reader = Reader("0000000000 65535 f \ntrailer\n<< /Size 3 /Root 1 0 R >>");
    const auto trailer = reader.ReadTrailer();
    EXPECT_EQ(As<TkvPDFIntegerObject>(trailer->Find("/Size"))->Value, 3);
    // A misspelled keyword, or an array where the dictionary belongs, both fail with the trailer
    // message.
    EXPECT_EQ(ErrorOf([] { Reader("xref\n0 1\ntrailor <<>>").ReadTrailer(); }),
              "Error reading PDF trailer");
    EXPECT_EQ(ErrorOf([] { Reader("trailer [1]").ReadTrailer(); }), "Error reading PDF trailer");
}

TEST(DecodePngPredictor, EveryFilterType) {
    struct PngCase {
        const char* name;
        std::string data;
        std::int64_t columns;
        std::string decoded;
    };
    // Each row is a tag byte followed by `columns` data bytes. For "sub", tag 1 over 1,1,1 gives
    // 1, 1+1=2 and 2+1=3. For "wraps_mod_256", FF plus 02 keeps the low byte, 01. A short last row
    // is decoded as far as its bytes go: with "up", 03 plus the byte above it, 01, gives 04.
    const PngCase cases[] = {
        {"none", std::string("\x00\x01\x02", 3), 2, std::string("\x01\x02", 2)},
        {"sub", std::string("\x01\x01\x01\x01", 4), 3, std::string("\x01\x02\x03", 3)},
        {"up", std::string("\x00\x05\x06\x02\x01\x01", 6), 2, std::string("\x05\x06\x06\x07", 4)},
        {"average", std::string("\x00\x04\x08\x03\x02\x02", 6), 2,
         std::string("\x04\x08\x04\x08", 4)}, // (0+4)/2+2, (4+8)/2+2
        {"paeth", std::string("\x00\x0A\x14\x04\x01\x01", 6), 2,
         std::string("\x0B\x15", 2).insert(0, std::string("\x0A\x14", 2))},
        {"wraps_mod_256", std::string("\x01\xFF\x02", 3), 2, std::string("\xFF\x01", 2)},
        {"short_last_row", std::string("\x00\x01\x02\x02\x03", 5), 2,
         std::string("\x01\x02\x04", 3)},
        {"columns_past_data", std::string("\x02\x07", 2), 1000000, std::string("\x07", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodePngPredictor(c.data, c.columns), c.decoded);
    }
    // Tag 5 is outside the PNG filter types 0 to 4 and is refused.
    EXPECT_EQ(ErrorOf([] { DecodePngPredictor(std::string("\x05\x01", 2), 1); }),
              "Improper PNG algorithm tag in stream");
    EXPECT_EQ(ErrorOf([] { DecodePngPredictor(std::string("\x00\x01\x07", 3), 1); }),
              "Improper PNG algorithm tag in stream"); // a final row holding its tag only
}

// Rows hold columns times colours bytes. Each byte adds the byte one colour back in the same row,
// and the first colour of each row is left as is.
TEST(DecodeTiffPredictor, AddsTheByteToTheLeftWithinEachRow) {
    EXPECT_EQ(DecodeTiffPredictor(std::string("\x01\x01\x01\x05\x01", 5), 3, 1),
              std::string("\x01\x02\x03\x05\x06", 5)); // the second row starts afresh
    EXPECT_EQ(DecodeTiffPredictor(std::string("\x01\x02\x01\x01", 4), 2, 2),
              std::string("\x01\x02\x02\x03", 4)); // two colours: two places to the left
}

TEST(TkvPDFStreamReader, DecryptsStringsAndStreamDataOfTheCurrentObject) {
    // An encryption with an empty user password supplies the O, U, P and file ID values for a
    // matching decryptor. CheckUser must succeed so that the decryptor holds a key before any
    // reads.
    TkvPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(TkvPDFEncryptionLevel::el128bit);
    const TkvPDFEncryption encryption(settings, "");
    TkvPDFDecrypt decrypt;
    decrypt.SetFileID(Hex(encryption.FileIDValue()));
    decrypt.SetOwnerValue("<" + Hex(encryption.OValue()) + ">");
    decrypt.SetUserValue("<" + Hex(encryption.UValue()) + ">");
    decrypt.SetP(encryption.PValue());
    decrypt.SetLengthBits(128);
    ASSERT_TRUE(decrypt.CheckUser(""));

    std::string hexText = "Secret";
    // Both strings and the data are encrypted under object 5, generation 2, the numbers of the "5
    // 2 obj" header below. Decryption works only because the reader takes its key from that
    // header.
    encryption.EncryptBytes(hexText, 5, 2);
    std::string literalText = "Plain(";
    encryption.EncryptBytes(literalText, 5, 2);
    std::string data = "stream bytes";
    encryption.EncryptBytes(data, 5, 2);
    auto reader = Reader("5 2 obj << /H <" + Hex(hexText) + "> /L (" + EscapeLiteral(literalText) +
                         ") >>\nstream\n" + data + "\nendstream\nendobj");
    // Setting Decryptor makes every string and stream read from here on be decrypted.
    reader.Decryptor = &decrypt;
    const auto object = reader.ParseObject();
    const auto* stream =
        As<TkvPDFStreamObject>(As<TkvPDFIndirectObject>(object.get())->Value.get());
    ASSERT_NE(stream, nullptr);
    const auto* hex = As<TkvPDFStringObject>(stream->Dict->Find("/H"));
    EXPECT_EQ(hex->Text, "(Secret)"); // decrypted bytes become a literal string
    EXPECT_FALSE(hex->IsHex);
    EXPECT_EQ(As<TkvPDFStringObject>(stream->Dict->Find("/L"))->Text, "(Plain()");
    // ReadStreamData is given the object and generation directly rather than taking them from the
    // reader's state.
    EXPECT_EQ(reader.ReadStreamData(static_cast<std::int64_t>(data.size()), 5, 2), "stream bytes");

    // With a decryptor set but no "obj" header read, no current object number exists, so the
    // string read fails.
    auto headless = Reader("(abc)");
    headless.Decryptor = &decrypt;
    EXPECT_EQ(ErrorOf([&] { headless.ReadString(); }), "Invalid object number");
}

} // namespace
} // namespace pdfalt
