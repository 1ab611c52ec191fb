/*
 * Reads the PDF/A and PDF/X identification properties out of an XMP packet. ReadXmpClaims parses
 * the packet with libxml2. When that works, CollectFromTree walks every element, and Note matches
 * each element and attribute against kProperties by namespace URI and local name. When the packet
 * is not well-formed, FindAsText scans the raw bytes for each property under its usual prefix.
 * Each row of kProperties names its TXmpClaims field through a member pointer, so one loop serves
 * all three fields.
 */
#include "xmp_claims.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "xml_setup.h"

namespace pdfcore {
namespace {

constexpr char kPdfaNamespace[] = "http://www.aiim.org/pdfa/ns/id/";
constexpr char kPdfxNamespace[] = "http://www.npes.org/pdfx/ns/id/";

struct TProperty {
    const char* Namespace;
    const char* Name;
    const char* UsualPrefix;
    std::string TXmpClaims::*Field;
};

constexpr TProperty kProperties[] = {
    {kPdfaNamespace, "part", "pdfaid", &TXmpClaims::PdfaPart},
    {kPdfaNamespace, "conformance", "pdfaid", &TXmpClaims::PdfaConformance},
    {kPdfxNamespace, "GTS_PDFXVersion", "pdfxid", &TXmpClaims::PdfxVersion},
};

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Strips bytes up to and including space (tabs, line ends, other control bytes) from both ends.
// Bytes above 127 count as text because the test is on unsigned char. Example: "\n 2 \t" gives
// "2".
std::string Trimmed(std::string text) {
    const auto notSpace = [](unsigned char c) { return c > ' '; };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

struct TXmlTextFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// xmlNodeGetContent returns a new string that must go to xmlFree, hence the owning pointer. Given
// an attribute node, libxml2 returns the attribute's value, which lets Note pass attributes here.
std::string ContentOf(const xmlNode* node) {
    const std::unique_ptr<xmlChar, TXmlTextFree> text(xmlNodeGetContent(node));
    return text ? Trimmed(reinterpret_cast<const char*>(text.get())) : std::string();
}

void Note(TXmpClaims& claims, const xmlNs* ns, const xmlChar* name, const xmlNode* holder) {
    if (ns == nullptr || ns->href == nullptr) {
        return;
    }
    // A field is written only while it is empty, so the first non-empty match in traversal order
    // wins. A match whose trimmed content is empty leaves the field open for a later one.
    for (const TProperty& property : kProperties) {
        std::string& field = claims.*property.Field;
        if (field.empty() && xmlStrEqual(ns->href, X(property.Namespace)) != 0 &&
            xmlStrEqual(name, X(property.Name)) != 0) {
            field = ContentOf(holder);
        }
    }
}

void CollectFromTree(const xmlDoc* document, TXmpClaims& claims) {
    // An explicit stack replaces recursion. Children are pushed in document order and popped from
    // the back, so siblings are visited last first: of two matching siblings, the later one is
    // kept.
    std::vector<const xmlNode*> pending{xmlDocGetRootElement(document)};
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr || node->type != XML_ELEMENT_NODE) {
            continue;
        }
        Note(claims, node->ns, node->name, node);
        for (const xmlAttr* attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
            // Covers the attribute form on rdf:Description, as in pdfaid:part="1". An unprefixed
            // attribute has no namespace and is skipped.
            Note(claims, attribute->ns, attribute->name,
                 reinterpret_cast<const xmlNode*>(attribute));
        }
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            pending.push_back(child);
        }
    }
}

// "prefix:name" followed by ="value", ='value' or >value<.
std::string FindAsText(std::string_view packet, const TProperty& property) {
    const std::string key = std::string(property.UsualPrefix) + ":" + property.Name;
    for (std::size_t at = packet.find(key); at != std::string_view::npos;
         at = packet.find(key, at + 1)) {
        std::size_t start = at + key.size();
        // Skipping spaces and '=' lets pdfaid:part="1", pdfaid:part = '1' and pdfaid:part>1< all
        // reach the opening character.
        while (start < packet.size() && (packet[start] == ' ' || packet[start] == '=')) {
            ++start;
        }
        if (start >= packet.size()) {
            break;
        }
        const char open = packet[start];
        const char close = open == '>' ? '<' : open;
        if (open != '"' && open != '\'' && open != '>') {
            continue;
        }
        const std::size_t end = packet.find(close, start + 1);
        if (end == std::string_view::npos) {
            break;
        }
        // A closing tag such as </pdfaid:part> also matches the key and takes the text up to the
        // next '<'. That is usually only white space, which trims to empty and is passed over.
        std::string value = Trimmed(std::string(packet.substr(start + 1, end - start - 1)));
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

} // namespace

TXmpClaims ReadXmpClaims(std::string_view packet) {
    TXmpClaims claims;
    if (packet.empty()) {
        return claims;
    }
    PrepareXmlParser();
    // xmlReadMemory takes an int length, so the size is clipped to INT_MAX. The options forbid
    // network access and silence libxml2's error and warning output.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadMemory(packet.data(),
                      static_cast<int>(std::min<std::size_t>(packet.size(), INT_MAX)), nullptr,
                      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (document) {
        CollectFromTree(document.get(), claims);
        return claims;
    }
    // Reached only when no tree could be built: each field becomes the raw-text search result for
    // its property.
    for (const TProperty& property : kProperties) {
        claims.*property.Field = FindAsText(packet, property);
    }
    return claims;
}

} // namespace pdfcore
