/*
 * Tests the helpers that format PDF dates and text strings, and the SetInformation path that
 * writes both the information dictionary and an XMP metadata packet. The first group checks
 * PDFDateText, PDFDateToXMPDate, PDFDateNow under an installed clock and under SOURCE_DATE_EPOCH,
 * and how PDFTextString chooses between single bytes and UTF-16. The second group builds small
 * documents with PdfBuilder and runs them through SetAndSave: load, one SetInformation call per
 * entry on a shared TPDFWriteState, WriteToStream, then reload. It then inspects the reloaded Info
 * dictionary and Metadata stream. The clock and environment tests change process-wide state and
 * restore it before they end.
 */
#include "write/information.h"

#include "document.h"
#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/render_check.h"
#include "write/pdf_date.h"
#include "write/writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <cstdlib>
#include <gtest/gtest.h>

namespace pdfcore {
namespace {

// Converts calendar values to struct tm conventions, which count years from 1900 and months from
// 0; At(2024, 1, 31, ...) stores tm_year 124 and tm_mon 0. The offset is in seconds east of UTC,
// so western zones are negative.
platform::LocalTime At(int year, int month, int day, int hour, int minute, int second,
                       long offsetSeconds) {
    platform::LocalTime t;
    t.Fields.tm_year = year - 1900;
    t.Fields.tm_mon = month - 1;
    t.Fields.tm_mday = day;
    t.Fields.tm_hour = hour;
    t.Fields.tm_min = minute;
    t.Fields.tm_sec = second;
    t.OffsetSeconds = offsetSeconds;
    return t;
}

// Each case formats the same instant with a different zone offset. The XMP form is derived from
// the PDF text, not from the time. Offsets are split into hours and minutes: 5*3600+1800 = 19800
// seconds gives +05'30'. An offset of 59 seconds holds no whole minute, so the zone counts as UTC
// and is written Z.
TEST(PDFDate, TextAndXMPFormFollowTheZone) {
    struct Case {
        const char* name;
        long offsetSeconds;
        const char* pdf;
        const char* xmp;
    };
    const Case cases[] = {
        {"east_two_hours", 2 * 3600, "D:20240131235959+02'00'", "2024-01-31T23:59:59+02:00"},
        {"east_half_hour", 5 * 3600 + 1800, "D:20240131235959+05'30'", "2024-01-31T23:59:59+05:30"},
        {"west_three_hours", -3 * 3600, "D:20240131235959-03'00'", "2024-01-31T23:59:59-03:00"},
        {"west_with_minutes", -(9 * 3600 + 1800), "D:20240131235959-09'30'",
         "2024-01-31T23:59:59-09:30"},
        {"utc", 0, "D:20240131235959Z", "2024-01-31T23:59:59Z"},
        {"seconds_of_offset_dropped", 59, "D:20240131235959Z", "2024-01-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = PDFDateText(At(2024, 1, 31, 23, 59, 59, c.offsetSeconds));
        EXPECT_EQ(text, c.pdf);
        EXPECT_EQ(PDFDateToXMPDate(text), c.xmp);
    }
}

// The conversion copies digits from fixed offsets after the "D:" prefix and inserts every
// separator whatever the length. A truncated input such as "D:2024" therefore leaves empty fields
// between separators, and a cut zone "+0" becomes "+0:". Text without the prefix, including the
// empty string, is returned unchanged.
TEST(PDFDate, XMPConversionCutsFixedPositions) {
    struct Case {
        const char* pdf;
        const char* xmp;
    };
    const Case cases[] = {
        {"D:20240131235959", "2024-01-31T23:59:59"}, // no zone part
        {"D:2024", "2024--T::"},                     // shortened date, shortened value
        {"D:20240131235959+0", "2024-01-31T23:59:59+0:"},
        {"2024-01-31", "2024-01-31"}, // not a PDF date: unchanged
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf);
        EXPECT_EQ(PDFDateToXMPDate(c.pdf), c.xmp);
    }
}

// SetPDFClock replaces the time source used by PDFDateNow, and an empty function restores the
// system clock. Since the real time varies, only the shape is checked: "D:" plus 14 digits plus at
// least one zone byte gives the 17-byte minimum.
TEST(PDFDate, NowUsesTheInstalledClock) {
    SetPDFClock([] { return At(1999, 12, 31, 1, 2, 3, -5 * 3600); });
    EXPECT_EQ(PDFDateNow(), "D:19991231010203-05'00'");
    SetPDFClock({});
    const std::string now = PDFDateNow();
    EXPECT_TRUE(now.starts_with("D:20")) << now;
    EXPECT_GE(now.size(), 17u);
}

// SOURCE_DATE_EPOCH pins the system clock (in UTC); text that is not a count of seconds is
// ignored.
TEST(PDFDate, SourceDateEpochPinsTheSystemClock) {
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // The variable holds a decimal count of seconds, so the pinned result carries the Z zone.
    EXPECT_EQ(PDFDateNow(), "D:20231114221320Z");
    ::setenv("SOURCE_DATE_EPOCH", "17000x", 1);
    // Text that does not parse as seconds is ignored, so the result comes from the real clock and
    // must differ from the pinned value. The variable is removed afterwards so later tests see the
    // real clock.
    EXPECT_TRUE(PDFDateNow().starts_with("D:20")) << PDFDateNow();
    EXPECT_NE(PDFDateNow(), "D:20231114221320Z");
    ::unsetenv("SOURCE_DATE_EPOCH");
}

// Text stays single-byte when every code unit has a PDFDocEncoding byte, including characters that
// sit at other positions in that encoding. Otherwise the output is the FE FF byte order mark
// followed by big-endian UTF-16 units. The undefined code, control character and NUL cases each
// force UTF-16, and a character beyond the BMP is written as its surrogate pair. Empty text stays
// empty, with no mark.
TEST(PDFTextString, PicksPDFDocEncodingOrUTF16) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    // The UTF-16 expectations pass an explicit length because their bytes contain NUL, which would
    // otherwise end the C string early.
    const Case cases[] = {
        {"ascii", u"Report", "Report"},
        {"empty", u"", ""},
        {"latin1", u"Caf\u00E9", "Caf\xE9"},
        {"moved_codes", u"\u2022\u20AC\u0141\u02DC", "\x80\xA0\x95\x1F"}, // searched codes
        {"cyrillic", u"A\u0416", std::string("\xFE\xFF\x00\x41\x04\x16", 6)},
        {"undefined_code", u"a\u00AD", std::string("\xFE\xFF\x00\x61\x00\xAD", 6)},
        {"control", std::u16string(u"\u0001", 1), std::string("\xFE\xFF\x00\x01", 4)},
        {"nul", std::u16string(1, u'\0'), std::string("\xFE\xFF\x00\x00", 4)},
        {"surrogate_pair", u"\U0001F600", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFTextString(c.text), c.bytes);
    }
}

} // namespace
} // namespace pdfcore

namespace pdfcore {
namespace {

using testsupport::PdfBuilder;

// Catalog 1 (with `catalogExtra`), pages 2, page 3; trailer /Root plus `trailerExtra`.
PdfBuilder Document(const std::string& catalogExtra = "", const std::string& trailerExtra = "") {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + ">>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R >>")
        .Trailer("/Root 1 0 R " + trailerExtra);
    // The builder is returned before Build so callers can add objects 4 to 6 that the catalog or
    // trailer text refers to.
    return builder;
}

// Keeps the written bytes beside the document reloaded from them. The accessors pass true to
// GetValue so an indirect /Info or /Metadata entry is followed to its object before the cast.
// Tests check the result against nullptr before using it.
struct Saved {
    std::string file;
    std::unique_ptr<TPDFDocument> reloaded;
    TPDFDictionary* Info() const {
        return As<TPDFDictionary>(reloaded->Trailer()->GetValue("Info", true));
    }
    TPDFStream* Metadata() const {
        return As<TPDFStream>(reloaded->GetCatalog()->GetValue("Metadata", true));
    }
};

// Loads `file`, sets the information entries, writes the document and loads the result.
Saved SetAndSave(const std::string& file,
                 const std::vector<std::pair<std::string, std::u16string>>& entries,
                 const std::u16string& password = u"") {
    TPDFDocument document;
    // EXPECT is used rather than ASSERT because the helper returns a value; a failed load is
    // reported and the steps continue. The same password opens the input and the written output,
    // which lets encrypted files pass through.
    EXPECT_EQ(document.LoadFromBytes(file, password), TPDFDocument::kLoaded);
    TPDFWriteState state;
    for (const auto& [key, value] : entries) {
        // All entries share state.XMP, so packet edits from several keys accumulate before the
        // single write.
        SetInformation(document, state.XMP, key, value);
    }
    std::ostringstream out;
    EXPECT_TRUE(WriteToStream(document, state, out));
    // The checks run on a document parsed back from the output bytes, so they see what a reader of
    // the file would see.
    Saved saved{out.str(), std::make_unique<TPDFDocument>()};
    EXPECT_EQ(saved.reloaded->LoadFromBytes(saved.file, password), TPDFDocument::kLoaded);
    return saved;
}

// A PDF date with a +05'30' zone. Its XMP form is expected to end in +05:30.
const std::u16string kDate = u"D:20240131235959+05'30'";

// A document with neither Info nor Metadata gains both. The trailer /Info becomes an indirect
// reference to a dictionary holding only the entry set. The catalog gets a new XML metadata stream
// with no Filter. The packet comes from the full new template, so every listed property element
// appears although only ModDate was set. It ends with 1023 spaces of padding before the closing
// instruction.
TEST(SetInformation, NewInformationDictionaryAndPacket) {
    const Saved saved = SetAndSave(Document().Build(), {{"ModDate", kDate}});
    TPDFDictionary* info = saved.Info();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(As<TPDFIndRef>(saved.reloaded->Trailer()->GetValue("Info")) != nullptr);
    EXPECT_EQ(info->PDFText(), "<<\n/ModDate (D:20240131235959+05'30')\n>>\n");
    TPDFStream* metadata = saved.Metadata();
    ASSERT_NE(metadata, nullptr);
    const TPDFDictionary& dictionary = *metadata->Dictionary();
    EXPECT_EQ(dictionary.GetValue("Type")->PDFText(), "/Metadata");
    EXPECT_EQ(dictionary.GetValue("Subtype")->PDFText(), "/XML");
    EXPECT_EQ(dictionary.GetValue("Filter"), nullptr);
    const std::string packet(metadata->Data());
    EXPECT_TRUE(packet.starts_with("<?xpacket begin=")) << packet.substr(0, 40);
    EXPECT_NE(packet.find("<xmp:ModifyDate>2024-01-31T23:59:59+05:30</xmp:ModifyDate>"),
              std::string::npos);
    EXPECT_NE(packet.find(std::string(1023, ' ') + "\n<?xpacket end=\"w\"?>"), std::string::npos);
    for (const char* property :
         {"dc:format", "dc:creator", "dc:description", "dc:title", "xmp:CreatorTool",
          "xmp:CreateDate", "xmp:ModifyDate", "pdf:Keywords", "pdf:Producer"}) {
        EXPECT_NE(packet.find(std::string("<") + property), std::string::npos) << property;
    }
}

// Each case starts from an existing information dictionary and sets Title. A value keeps its
// string form (literal or hex) and its position, and a new key goes after the existing ones. An
// indirect string is changed inside object 5 and the reference stays. A stream cannot hold the
// text, so its data is emptied and a direct literal replaces the reference. The UTF-16 expectation
// gives its length because it contains NUL bytes.
TEST(SetInformation, ValuesKeepTheirFormAndPlace) {
    struct Case {
        const char* name;
        std::string infoBody; // object 4, the information dictionary
        std::string extra;    // object 5, when not empty
        std::u16string title;
        std::string infoText; // the information dictionary afterwards
        const char* object5;  // object 5 afterwards (empty: not checked)
    };
    const Case cases[] = {
        {"ascii_new_key_at_end", "<< /Author (A) >>", "", u"Plain",
         "<<\n/Author (A)\n/Title (Plain)\n>>\n", ""},
        {"cyrillic_as_utf16", "<< >>", "", u"\u0416x",
         std::string("<<\n/Title (\xFE\xFF\x04\x16\x00x)\n>>\n", 22), ""},
        {"literal_replaced_in_place", "<< /Title (Old) /Author (A) >>", "", u"New",
         "<<\n/Title (New)\n/Author (A)\n>>\n", ""},
        {"hex_form_kept", "<< /Title <4F6C64> >>", "", u"New", "<<\n/Title <4E6577>\n>>\n", ""},
        {"indirect_string_changed_there", "<< /Title 5 0 R >>", "(Old)", u"New",
         "<<\n/Title 5 0 R\n>>\n", "(New)"},
        {"stream_emptied_and_replaced", "<< /Title 5 0 R >>", "stream", u"New",
         "<<\n/Title (New)\n>>\n", "<<\n/Length 0\n>>\nstream\n\nendstream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder builder = Document("", "/Info 4 0 R");
        builder.Object(4, c.infoBody);
        // The "stream" marker makes object 5 a hex-encoded stream instead of a plain object.
        if (c.extra == "stream") {
            builder.Stream(5, "/Filter /ASCIIHexDecode", "4142>");
        } else if (!c.extra.empty()) {
            builder.Object(5, c.extra);
        }
        const Saved saved = SetAndSave(builder.Build(), {{"Title", c.title}});
        ASSERT_NE(saved.Info(), nullptr);
        EXPECT_EQ(saved.Info()->PDFText(), c.infoText);
        // An empty object5 text means object 5 is not checked.
        if (*c.object5 != '\0') {
            TPDFIndObj* record = saved.reloaded->FindObject(5);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(saved.reloaded->GetObject(*record)->PDFText(), c.object5);
        }
    }
}

// A stored packet without padding, holding one creator item and a CreatorTool value. It shows that
// setting Author replaces the creator while unrelated properties stay.
const std::string kStoredPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
    "<dc:creator><rdf:Bag><rdf:li>Old Author</rdf:li></rdf:Bag></dc:creator>"
    "<xmp:CreatorTool>Original Tool</xmp:CreatorTool>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// The stream is rewritten only when its dictionary says /Type /Metadata with an XML subtype (the
// SubType spelling is also accepted) and its data decodes and parses. Otherwise the stored bytes
// stay exactly as they were. After an update the subtype is found under the Subtype spelling.
TEST(SetInformation, StoredPacketIsUpdatedOrKept) {
    struct Case {
        const char* name;
        std::string dictionary; // of the /Metadata stream, object 6
        std::string data;
        bool replaced; // false: the stored bytes stay as they were
    };
    const Case cases[] = {
        {"packet_updated", "/Type /Metadata /Subtype /XML", kStoredPacket, true},
        {"subtype_spelled_SubType", "/Type /Metadata /SubType /XML", kStoredPacket, true},
        {"not_well_formed_kept", "/Type /Metadata /Subtype /XML", "<x:xmpmeta><broken", false},
        {"unknown_type_kept", "/Type /Other", kStoredPacket, false},
        {"undecodable_kept", "/Type /Metadata /Subtype /XML /Filter /FlateDecode", "not flate data",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder builder = Document("/Metadata 6 0 R");
        builder.Stream(6, c.dictionary, c.data);
        const Saved saved = SetAndSave(builder.Build(), {{"Author", u"New Author"}});
        ASSERT_NE(saved.Metadata(), nullptr);
        const std::string packet(saved.Metadata()->Data());
        // A kept stream must still hold the input bytes unchanged, including data that could not
        // be decoded.
        if (!c.replaced) {
            EXPECT_EQ(packet, c.data);
            continue;
        }
        EXPECT_NE(packet.find("<rdf:li>New Author</rdf:li>"), std::string::npos) << packet;
        EXPECT_EQ(packet.find("Old Author"), std::string::npos);
        EXPECT_NE(packet.find("<xmp:CreatorTool>Original Tool</xmp:CreatorTool>"),
                  std::string::npos);
        EXPECT_EQ(saved.Metadata()->Dictionary()->GetValue("Subtype")->PDFText(), "/XML");
    }
}

// An external tool produces the encrypted input, and the test is skipped when that tool is absent.
// For an encrypted document no metadata stream is added. The information dictionary is still
// written, and after reloading with the user password its ModDate reads back as set.
TEST(SetInformation, EncryptedDocumentGetsNoPacket) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    testsupport::TempDir temp;
    testsupport::WriteFileBytes(temp / "in.pdf", Document().Build());
    // Encrypts with user password "u", owner password "o" and a 256-bit key. Paths are
    // shell-quoted, and the command must exit with status 0.
    ASSERT_EQ(testsupport::RunCommand("qpdf --encrypt u o 256 -- " +
                                      testsupport::ShellQuote((temp / "in.pdf").string()) + " " +
                                      testsupport::ShellQuote((temp / "out.pdf").string())),
              0);
    const Saved saved =
        SetAndSave(testsupport::ReadFileBytes(temp / "out.pdf"), {{"ModDate", kDate}}, u"u");
    EXPECT_EQ(saved.Metadata(), nullptr);
    ASSERT_NE(saved.Info(), nullptr); // the information dictionary is written, encrypted
    EXPECT_EQ(As<TPDFString>(saved.Info()->GetValue("ModDate", true))->Value,
              "D:20240131235959+05'30'");
}

} // namespace
} // namespace pdfcore
