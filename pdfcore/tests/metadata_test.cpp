/*
 * Tests TVeltranPDFLibraryXMP, which builds or edits an XMP packet and renders it with PacketText.
 * A fresh object renders a fixed template, and each setter fills one property in its RDF form.
 * Load takes stored packet bytes; later setters edit that tree and leave unrelated content alone.
 * When the bytes cannot be parsed, KeepsStoredPacket reports true and PacketText returns empty
 * text. Results are compared either with golden text or through libxml2 XPath queries that Select
 * runs on the rendered packet.
 */
#include "write/metadata.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace pdfcore {
namespace {

// The begin attribute carries the UTF-8 byte order mark bytes.
const std::string kOpening = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
// PacketText always ends with 1023 spaces of padding, a line feed and the writable end
// instruction.
const std::string kClosing = std::string(1023, ' ') + "\n<?xpacket end=\"w\"?>\n";

// Texts of the nodes an XPath expression selects in a packet (prefixes x, rdf, dc, xmp, pdf,
// ex); a packet that does not parse gives {"<unparsable>"}.
std::vector<std::string> Select(const std::string& packet, const char* xpath) {
    // Parser errors and warnings are silenced because some tests feed broken packets. Owning
    // pointers with libxml2 deleters free the document, context and result on every return path.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(packet.data(), static_cast<int>(packet.size()), nullptr, "UTF-8",
                      XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    // A fixed sentinel lets a failed parse be compared like any other result; an empty packet also
    // yields it.
    if (!doc) {
        return {"<unparsable>"};
    }
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext*)> ctx(xmlXPathNewContext(doc.get()),
                                                                     xmlXPathFreeContext);
    // XPath binds prefixes through this context, not through the packet's own declarations. A
    // packet may use any prefix as long as the namespace URI matches.
    const char* const ns[][2] = {{"x", "adobe:ns:meta/"},
                                 {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
                                 {"dc", "http://purl.org/dc/elements/1.1/"},
                                 {"xmp", "http://ns.adobe.com/xap/1.0/"},
                                 {"pdf", "http://ns.adobe.com/pdf/1.3/"},
                                 {"ex", "urn:example:ns"}};
    for (const auto& n : ns) {
        xmlXPathRegisterNs(ctx.get(), BAD_CAST n[0], BAD_CAST n[1]);
    }
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject*)> result(
        xmlXPathEvalExpression(BAD_CAST xpath, ctx.get()), xmlXPathFreeObject);
    std::vector<std::string> texts;
    // A failed expression, or one that does not return a node set, gives an empty vector.
    if (result && result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            // xmlNodeGetContent joins all descendant text, and its result must be released with
            // xmlFree; null becomes an empty string.
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            texts.emplace_back(text != nullptr ? reinterpret_cast<char*>(text) : "");
            xmlFree(text);
        }
    }
    return texts;
}

using Texts = std::vector<std::string>;
// Matches every rdf:Description, so Path queries collect a property from all Descriptions in
// document order.
constexpr const char* kDesc = "/x:xmpmeta/rdf:RDF/rdf:Description/";

std::string Path(const char* tail) {
    return std::string(kDesc) + tail;
}

// The template has one Description per namespace, with no rdf:about attribute. Only dc:format has
// a value; unset properties are empty elements, and lists hold one empty item. Indentation is two
// spaces per level.
TEST(TVeltranPDFLibraryXMP, NewPacketIsGolden) {
    const TVeltranPDFLibraryXMP xmp;
    const std::string expected =
        kOpening + "\n" +
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "    <rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "      <dc:format>application/pdf</dc:format>\n"
        "      <dc:creator>\n"
        "        <rdf:Bag>\n"
        "          <rdf:li/>\n"
        "        </rdf:Bag>\n"
        "      </dc:creator>\n"
        "      <dc:description>\n"
        "        <rdf:Alt>\n"
        "          <rdf:li xml:lang=\"x-default\"/>\n"
        "        </rdf:Alt>\n"
        "      </dc:description>\n"
        "      <dc:title>\n"
        "        <rdf:Alt>\n"
        "          <rdf:li xml:lang=\"x-default\"/>\n"
        "        </rdf:Alt>\n"
        "      </dc:title>\n"
        "    </rdf:Description>\n"
        "    <rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "      <xmp:CreatorTool/>\n"
        "      <xmp:CreateDate/>\n"
        "      <xmp:ModifyDate/>\n"
        "    </rdf:Description>\n"
        "    <rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "      <pdf:Keywords/>\n"
        "      <pdf:Producer/>\n"
        "    </rdf:Description>\n"
        "  </rdf:RDF>\n"
        "</x:xmpmeta>\n" +
        kClosing;
    EXPECT_EQ(xmp.PacketText(), expected);
}

// Setters escape XML characters, encode UTF-16 input as UTF-8 and convert PDF dates to XMP form.
// Title and Subject go into language-alternative lists, Author into a bag, and the rest into
// simple elements. XPath returns unescaped text, so the title compares as written. A repeated
// title must still yield exactly one list item.
TEST(TVeltranPDFLibraryXMP, SettersWriteEachPropertyInItsForm) {
    TVeltranPDFLibraryXMP xmp;
    xmp.SetTitle(u"A & B <x>");
    xmp.SetAuthor(u"Анна");
    xmp.SetSubject(u"Subject");
    xmp.SetKeywords(u"k1, k2");
    xmp.SetCreator(u"Tool");
    xmp.SetProducer(u"Producer");
    xmp.SetCreationDate(u"D:20240131235959+02'00'");
    xmp.SetModDate(u"D:20240201000000Z");
    xmp.SetTitle(u"A & B <x>"); // the same value again writes nothing new
    const std::string packet = xmp.PacketText();
    struct Case {
        const char* path;
        Texts texts;
    };
    const Case cases[] = {
        {"dc:title/rdf:Alt/rdf:li[@xml:lang='x-default']", {"A & B <x>"}},
        {"dc:creator/rdf:Bag/rdf:li", {"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0"}}, // UTF-8
        {"dc:description/rdf:Alt/rdf:li[@xml:lang='x-default']", {"Subject"}},
        {"pdf:Keywords", {"k1, k2"}},
        {"xmp:CreatorTool", {"Tool"}},
        {"pdf:Producer", {"Producer"}},
        {"xmp:CreateDate", {"2024-01-31T23:59:59+02:00"}},
        {"xmp:ModifyDate", {"2024-02-01T00:00:00Z"}},
        {"dc:format", {"application/pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Select(packet, Path(c.path).c_str()), c.texts);
    }
    EXPECT_TRUE(packet.starts_with(kOpening));
    EXPECT_TRUE(packet.ends_with("</x:xmpmeta>\n" + kClosing));
    // The packet starts directly with the xpacket instruction and has no XML declaration.
    EXPECT_EQ(packet.find("<?xml"), std::string::npos);
}

// Without the "D:" prefix a value is stored unchanged. With it, the fixed-position conversion
// applies even to a short date.
TEST(TVeltranPDFLibraryXMP, DateSettersKeepValuesWithoutPrefix) {
    TVeltranPDFLibraryXMP xmp;
    xmp.SetModDate(u"2023-05-06");
    xmp.SetCreationDate(u"D:2024"); // fixed positions: a short date gives a short value
    const std::string packet = xmp.PacketText();
    EXPECT_EQ(Select(packet, Path("xmp:ModifyDate").c_str()), Texts{"2023-05-06"});
    EXPECT_EQ(Select(packet, Path("xmp:CreateDate").c_str()), Texts{"2024--T::"});
}

// U+0001 cannot appear in XML 1.0, so it is dropped, while tab is an allowed character and stays.
TEST(TVeltranPDFLibraryXMP, ControlCharactersAreLeftOut) {
    TVeltranPDFLibraryXMP xmp;
    xmp.SetTitle(std::u16string(u"a\u0001b\tc", 5));
    EXPECT_EQ(Select(xmp.PacketText(), Path("dc:title/rdf:Alt/rdf:li").c_str()), Texts{"ab\tc"});
}

// A source packet with two creator items, a title, and two later Descriptions that both declare
// the xmp namespace. One of them also declares a foreign ex namespace. Its padding is 200 spaces,
// not the standard 1023.
const std::string kSourcePacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Tool 1.0\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "   <dc:creator><rdf:Bag><rdf:li>Old Author</rdf:li><rdf:li>Second</rdf:li></rdf:Bag>"
    "</dc:creator>\n"
    "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old Title</rdf:li></rdf:Alt>"
    "</dc:title>\n"
    "  </rdf:Description>\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmlns:ex=\"urn:example:ns\">\n"
    "   <xmp:ModifyDate>2001-01-01T00:00:00Z</xmp:ModifyDate>\n"
    "   <ex:Custom>kept</ex:Custom>\n"
    "  </rdf:Description>\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
    "   <xmp:MetadataDate>2001-01-01T00:00:00Z</xmp:MetadataDate>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n" +
    std::string(200, ' ') + "\n<?xpacket end=\"w\"?>";

TEST(TVeltranPDFLibraryXMP, LoadedPacketKeepsOtherProperties) {
    TVeltranPDFLibraryXMP xmp;
    xmp.Load(kSourcePacket);
    xmp.SetAuthor(u"New Author");
    xmp.SetModDate(u"D:20240131235959-03'00'");
    const std::string packet = xmp.PacketText();
    struct Case {
        const char* path;
        Texts texts;
    };
    const Case cases[] = {
        {"dc:creator/rdf:Bag/rdf:li", {"New Author"}},  // replaced, both items gone
        {"dc:title/rdf:Alt/rdf:li", {"Old Title"}},     // untouched
        {"ex:Custom", {"kept"}},                        // foreign namespaces stay
        {"xmp:MetadataDate", {"2001-01-01T00:00:00Z"}}, // stays in its own Description
        // The last Description declaring xmp receives the property; the old one keeps its own.
        {"xmp:ModifyDate", {"2001-01-01T00:00:00Z", "2024-01-31T23:59:59-03:00"}},
        {"pdf:Producer", {}}, // a loaded packet gains only the properties set on it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Select(packet, Path(c.path).c_str()), c.texts);
    }
    // Positions in XPath start at 1, so Description[3] is the last one, which received the new
    // ModifyDate.
    EXPECT_EQ(Select(packet, "/x:xmpmeta/rdf:RDF/rdf:Description[3]/xmp:ModifyDate"),
              Texts{"2024-01-31T23:59:59-03:00"});
    // The loaded packet's 200-space padding is replaced by the standard closing.
    EXPECT_TRUE(packet.starts_with(kOpening + "\n<x:xmpmeta"));
    EXPECT_TRUE(packet.ends_with(kClosing));
}

// Load remembers the creator, here the first item "Old Author". Setting an equal value leaves the
// whole bag, second item included, untouched.
TEST(TVeltranPDFLibraryXMP, LoadedAuthorIsRemembered) {
    TVeltranPDFLibraryXMP xmp;
    xmp.Load(kSourcePacket);
    xmp.SetAuthor(u"Old Author"); // equals the remembered creator: the bag stays as it is
    EXPECT_EQ(Select(xmp.PacketText(), Path("dc:creator/rdf:Bag/rdf:li").c_str()),
              (Texts{"Old Author", "Second"}));
}

// Each case loads bytes, sets a title and checks the result. Empty input and input without xmpmeta
// fall back to the new template, which shows through dc:format. A leading XML declaration is
// dropped before parsing. An xmpmeta without rdf:RDF gains one. Bytes that are not well-formed or
// not valid UTF-8 are kept: the object reports it and renders nothing, so Select sees its
// sentinel.
TEST(TVeltranPDFLibraryXMP, LoadVariants) {
    struct Case {
        const char* name;
        std::string bytes;
        bool keeps;       // not well-formed: the stored packet must stay
        const char* path; // checked after SetTitle("T")
        Texts texts;
    };
    const Case cases[] = {
        {"empty_gives_new_packet", "", false, "dc:format", {"application/pdf"}},
        {"declaration_dropped",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + kSourcePacket,
         false,
         "dc:title/rdf:Alt/rdf:li",
         {"T"}},
        {"no_xmpmeta_gives_new_packet",
         "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><a/><?xpacket end=\"w\"?>",
         false,
         "dc:format",
         {"application/pdf"}},
        {"missing_rdf_is_added",
         "<?xpacket begin=\"\" id=\"x\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"
         "<?xpacket end=\"w\"?>",
         false,
         "dc:title/rdf:Alt/rdf:li",
         {"T"}},
        {"not_well_formed_is_kept",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>",
         true,
         "dc:title",
         {"<unparsable>"}},
        {"invalid_utf8_is_kept",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\xFF\xFE\xFD</x:xmpmeta>",
         true,
         "dc:title",
         {"<unparsable>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVeltranPDFLibraryXMP xmp;
        xmp.Load(c.bytes);
        xmp.SetTitle(u"T");
        EXPECT_EQ(xmp.KeepsStoredPacket(), c.keeps);
        const std::string packet = xmp.PacketText();
        // Empty text occurs exactly when the stored packet is kept.
        EXPECT_EQ(packet.empty(), c.keeps);
        EXPECT_EQ(Select(packet, Path(c.path).c_str()), c.texts);
        if (!c.keeps) {
            EXPECT_TRUE(packet.starts_with("<?xpacket begin=")) << packet.substr(0, 60);
        }
    }
}

// These bytes lack the opening xpacket instruction, and even after a setter no text is produced.
TEST(TVeltranPDFLibraryXMP, PacketWithoutOpeningInstructionGivesNoText) {
    TVeltranPDFLibraryXMP xmp;
    xmp.Load("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>"
             "<?xpacket end=\"w\"?>");
    xmp.SetTitle(u"T");
    EXPECT_EQ(xmp.PacketText(), "");
}

// A packet produced here and loaded again must render byte for byte the same: values, layout and
// padding.
TEST(TVeltranPDFLibraryXMP, ReloadOfOwnPacketIsStable) {
    TVeltranPDFLibraryXMP first;
    first.SetTitle(u"Title");
    first.SetModDate(u"D:20240131235959Z");
    TVeltranPDFLibraryXMP second;
    second.Load(first.PacketText());
    // Padding is not carried over by the parser; PacketText adds it again exactly once.
    EXPECT_EQ(second.PacketText(), first.PacketText());
}

} // namespace
} // namespace pdfcore
