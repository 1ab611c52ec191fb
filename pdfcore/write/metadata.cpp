/*
 * Keeps an XMP metadata packet as a libxml2 tree and turns it back into packet text. The XMP
 * object owns the tree, pointers to its x:xmpmeta root and first rdf:RDF element, and one UTF-16
 * value per property. Set records a value and, unless the stored packet must be kept, rewrites
 * that property's element through WriteProperty, which places it in the rdf:Description declaring
 * its namespace. Load parses stored bytes or falls back to BuildNewPacket, and PacketText
 * serialises the tree. m_unavailable marks a failed document allocation; m_keepStored marks a
 * packet that must stay as stored, with no tree kept.
 */
#include "write/metadata.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "platform/text.h"
#include "write/pdf_date.h"
#include "xml_setup.h"

namespace pdfcore {
namespace {

// Namespaces the packet uses; indices name them in the code below.
enum TNamespace : int { NsX, NsRdf, NsDc, NsXmp, NsPdf };

struct TNamespaceInfo {
    const char* prefix;
    const char* uri;
};

// The order must follow TNamespace, whose values index this array.
constexpr TNamespaceInfo kNamespaces[] = {
    {"x", "adobe:ns:meta/"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
};

// Property table, in the order of TVeltranPDFLibraryXMP::TProperty.
enum class TForm { Simple, Bag, Alternative };
struct TPropertyInfo {
    int ns;
    const char* name;
    TForm form;
};
// WriteProperty looks a property up by its TProperty value, so reordering these rows would give
// properties another element's name and form.
constexpr TPropertyInfo kProperties[] = {
    {NsDc, "title", TForm::Alternative},       {NsDc, "creator", TForm::Bag},
    {NsDc, "description", TForm::Alternative}, {NsPdf, "Keywords", TForm::Simple},
    {NsXmp, "CreatorTool", TForm::Simple},     {NsPdf, "Producer", TForm::Simple},
    {NsXmp, "CreateDate", TForm::Simple},      {NsXmp, "ModifyDate", TForm::Simple},
};

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Matching goes by namespace URI and local name, not by prefix, so an element written with another
// prefix bound to the same URI still matches.
bool HasName(const xmlNode* node, int ns, const char* localName) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           node->ns->href != nullptr && xmlStrEqual(node->ns->href, X(kNamespaces[ns].uri)) != 0 &&
           xmlStrEqual(node->name, X(localName)) != 0;
}

// A null parent gives null, which lets lookups be chained, as Load does for dc:creator, rdf:Bag
// and rdf:li.
xmlNode* FirstChild(xmlNode* parent, int ns, const char* localName) {
    for (xmlNode* child = parent != nullptr ? parent->children : nullptr; child != nullptr;
         child = child->next) {
        if (HasName(child, ns, localName)) {
            return child;
        }
    }
    return nullptr;
}

// A new element ns:localName appended to `parent`. The namespace declaration in scope is used
// when it binds the same prefix to the same URI; otherwise the element declares it itself.
xmlNode* AppendElement(xmlNode* parent, int ns, const char* localName) {
    xmlNode* node = xmlNewDocNode(parent->doc, nullptr, X(localName), nullptr);
    if (node == nullptr) {
        throw std::bad_alloc();
    }
    xmlAddChild(parent, node);
    const TNamespaceInfo& info = kNamespaces[ns];
    xmlNs* found = xmlSearchNs(parent->doc, parent, X(info.prefix));
    if (found == nullptr || found->href == nullptr || !xmlStrEqual(found->href, X(info.uri))) {
        found = xmlNewNs(node, X(info.uri), X(info.prefix));
    }
    xmlSetNs(node, found);
    return node;
}

// XML 1.0 allows no control characters other than tab, line feed and carriage return; a value
// holding one would make the packet unreadable, so those characters are left out.
std::string XmlText(std::u16string_view value) {
    std::u16string clean;
    clean.reserve(value.size());
    for (const char16_t c : value) {
        // For example, "a", U+0001, "b" becomes "ab", while tabs and line breaks stay. U+FFFE and
        // U+FFFF are dropped as well.
        if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') {
            if (c != 0xFFFE && c != 0xFFFF) {
                clean += c;
            }
        }
    }
    return platform::Utf16ToUtf8(clean);
}

void AppendText(xmlNode* node, const std::string& text) {
    if (!text.empty()) {
        // Empty text adds no child, so the element stays empty.
        xmlNodeAddContentLen(node, X(text.c_str()), static_cast<int>(text.size()));
    }
}

// One deleter serves both libxml2 types, chosen by overload when it is held in a std::unique_ptr.
struct TXmlFree {
    void operator()(xmlChar* p) const { xmlFree(p); }
    void operator()(xmlBuffer* p) const { xmlBufferFree(p); }
};

} // namespace

TVeltranPDFLibraryXMP::TVeltranPDFLibraryXMP() {
    PrepareXmlParser();
    Create();
}

TVeltranPDFLibraryXMP::~TVeltranPDFLibraryXMP() {
    FreeDocument();
}

void TVeltranPDFLibraryXMP::FreeDocument() {
    if (m_doc != nullptr) {
        xmlFreeDoc(m_doc);
    }
    // The two element pointers point into the freed tree, so they are cleared with it.
    m_doc = nullptr;
    m_xmpmeta = nullptr;
    m_rdf = nullptr;
}

bool TVeltranPDFLibraryXMP::NewDocument() {
    FreeDocument();
    m_keepStored = false;
    for (auto& value : m_values) {
        value.clear();
    }
    m_doc = xmlNewDoc(X("1.0"));
    // Without a document, Set and PacketText do nothing until a later call manages to make one.
    m_unavailable = m_doc == nullptr;
    return !m_unavailable;
}

void TVeltranPDFLibraryXMP::Create() {
    BuildNewPacket();
}

void TVeltranPDFLibraryXMP::BuildNewPacket() {
    // Starts from an empty document: Load may call this after a parse left other nodes.
    if (!NewDocument()) {
        return;
    }
    auto* docNode = reinterpret_cast<xmlNode*>(m_doc);
    xmlAddChild(docNode, xmlNewDocPI(m_doc, X("xpacket"),
                                     X("begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"")));
    m_xmpmeta = xmlNewDocNode(m_doc, nullptr, X("xmpmeta"), nullptr);
    xmlAddChild(docNode, m_xmpmeta);
    xmlSetNs(m_xmpmeta, xmlNewNs(m_xmpmeta, X(kNamespaces[NsX].uri), X(kNamespaces[NsX].prefix)));
    m_rdf = AppendElement(m_xmpmeta, NsRdf, "RDF");
    xmlAddChild(docNode, xmlNewDocPI(m_doc, X("xpacket"), X("end=\"w\"")));

    WriteSimple(NsDc, "format", "application/pdf");
    // NewDocument has just cleared every value, so a fresh packet carries every property element,
    // empty, after dc:format.
    for (const TProperty property :
         {Author, Subject, Title, Creator, CreationDate, ModDate, Keywords, Producer}) {
        WriteProperty(property);
    }
}

void TVeltranPDFLibraryXMP::KeepStoredPacket() {
    if (NewDocument()) {
        // The document NewDocument made only shows that libxml2 can make one. It is dropped, and
        // the object keeps no tree, so later values are recorded but never written.
        FreeDocument();
        m_keepStored = true;
    }
}

void TVeltranPDFLibraryXMP::Load(std::string_view bytes) {
    if (!NewDocument()) {
        return;
    }
    // Empty stored bytes count as no packet at all and get a fresh one.
    if (bytes.empty()) {
        BuildNewPacket();
        return;
    }
    // The packet is UTF-8 as the metadata stream holds it; a UTF-16 text announces itself
    // with its byte-order mark and is left to the parser's detection.
    const bool utf16 = bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
                                             (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
    // The empty document from NewDocument is dropped before the parse replaces it. The length is
    // capped at INT_MAX because xmlReadMemory takes an int. The flags forbid network access, drop
    // blank text nodes and silence error and warning reports.
    FreeDocument();
    m_doc = xmlReadMemory(
        bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)), nullptr,
        utf16 ? nullptr : "UTF-8",
        XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (m_doc == nullptr) {
        // Not well-formed: we keep no tree and leave the stored packet alone.
        m_keepStored = true;
        return;
    }
    xmlNode* root = xmlDocGetRootElement(m_doc);
    // A well-formed document with another root is not an XMP packet. It is replaced by a fresh
    // one, which PacketText will then produce.
    if (!HasName(root, NsX, "xmpmeta")) {
        BuildNewPacket();
        return;
    }
    m_xmpmeta = root;
    m_rdf = FirstChild(m_xmpmeta, NsRdf, "RDF");
    if (m_rdf == nullptr) {
        m_rdf = AppendElement(m_xmpmeta, NsRdf, "RDF");
    }
    // Every rdf:RDF child of the root is scanned, not only m_rdf. Only the first rdf:li under
    // dc:creator's rdf:Bag, in the first Description that has one, is read back, into Author; the
    // other values stay empty as NewDocument left them.
    for (xmlNode* rdf = m_xmpmeta->children; rdf != nullptr; rdf = rdf->next) {
        if (!HasName(rdf, NsRdf, "RDF")) {
            continue;
        }
        for (xmlNode* desc = rdf->children; desc != nullptr; desc = desc->next) {
            if (!HasName(desc, NsRdf, "Description")) {
                continue;
            }
            xmlNode* li = FirstChild(FirstChild(FirstChild(desc, NsDc, "creator"), NsRdf, "Bag"),
                                     NsRdf, "li");
            if (li == nullptr) {
                continue;
            }
            if (li->children != nullptr) {
                std::unique_ptr<xmlChar, TXmlFree> text(xmlNodeGetContent(li->children));
                if (text) {
                    m_values[Author] = platform::Utf8ToUtf16(reinterpret_cast<char*>(text.get()));
                }
            }
            return;
        }
    }
}

void TVeltranPDFLibraryXMP::Set(TProperty property, std::u16string_view value) {
    if (m_unavailable) {
        return;
    }
    std::u16string converted(value);
    // Only CreationDate and ModDate values that start with "D:" go through PDFDateToXMPDate; any
    // other text is stored as given.
    if ((property == CreationDate || property == ModDate) && value.substr(0, 2) == u"D:") {
        // Dates are ASCII; the conversion works on bytes.
        converted = platform::Utf8ToUtf16(PDFDateToXMPDate(platform::Utf16ToUtf8(value)));
    }
    // An unchanged value returns early and leaves the tree as it is.
    if (converted == m_values[property]) {
        return;
    }
    m_values[property] = std::move(converted);
    if (!m_keepStored) {
        WriteProperty(property);
    }
}

// The Description chosen is the last one, across every rdf:RDF child, that declares the URI with a
// prefix; a default-namespace declaration does not count.
xmlNode* TVeltranPDFLibraryXMP::DescriptionFor(int ns) {
    const xmlChar* uri = X(kNamespaces[ns].uri);
    xmlNode* last = nullptr;
    for (xmlNode* rdf = m_xmpmeta->children; rdf != nullptr; rdf = rdf->next) {
        if (!HasName(rdf, NsRdf, "RDF")) {
            continue;
        }
        for (xmlNode* desc = rdf->children; desc != nullptr; desc = desc->next) {
            if (!HasName(desc, NsRdf, "Description")) {
                continue;
            }
            // A prefixed declaration (xmlns:p="uri") of the namespace on the element itself.
            for (const xmlNs* decl = desc->nsDef; decl != nullptr; decl = decl->next) {
                if (decl->prefix != nullptr && decl->href != nullptr &&
                    xmlStrEqual(decl->href, uri)) {
                    last = desc;
                    break;
                }
            }
        }
    }
    if (last == nullptr) {
        last = AppendElement(m_rdf, NsRdf, "Description");
        // Because the Description declares the binding, the property element appended under it
        // finds it in scope and declares nothing itself.
        xmlNewNs(last, uri, X(kNamespaces[ns].prefix));
    }
    return last;
}

void TVeltranPDFLibraryXMP::WriteSimple(int ns, const char* name, const std::string& value) {
    xmlNode* desc = DescriptionFor(ns);
    // Only the first existing element of that name is removed; the new one goes at the end of the
    // Description.
    if (xmlNode* old = FirstChild(desc, ns, name)) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    AppendText(AppendElement(desc, ns, name), value);
}

void TVeltranPDFLibraryXMP::WriteProperty(TProperty property) {
    const TPropertyInfo& info = kProperties[property];
    const std::string text = XmlText(m_values[property]);
    if (info.form == TForm::Simple) {
        WriteSimple(info.ns, info.name, text);
        return;
    }
    xmlNode* desc = DescriptionFor(info.ns);
    if (xmlNode* old = FirstChild(desc, info.ns, info.name)) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    xmlNode* element = AppendElement(desc, info.ns, info.name);
    // Bag and Alt properties become ns:name holding rdf:Bag or rdf:Alt holding a single rdf:li;
    // the Alt item gets xml:lang x-default.
    xmlNode* container = AppendElement(element, NsRdf, info.form == TForm::Bag ? "Bag" : "Alt");
    xmlNode* li = AppendElement(container, NsRdf, "li");
    if (info.form == TForm::Alternative) {
        xmlNodeSetLang(li, X("x-default"));
    }
    AppendText(li, text);
}

std::string TVeltranPDFLibraryXMP::PacketText() const {
    if (m_unavailable || m_keepStored || m_doc == nullptr) {
        return {};
    }
    // The packet must open with its xpacket instruction, ahead of the root element.
    bool opened = false;
    // Only nodes ahead of the root element are examined; an xpacket instruction after it does not
    // count.
    for (const xmlNode* node = m_doc->children; node != nullptr && node->type != XML_ELEMENT_NODE;
         node = node->next) {
        if (node->type == XML_PI_NODE && xmlStrEqual(node->name, X("xpacket"))) {
            opened = true;
        }
    }
    if (!opened) {
        return {};
    }
    std::unique_ptr<xmlBuffer, TXmlFree> buffer(xmlBufferCreate());
    if (!buffer) {
        return {};
    }
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_FORMAT);
    if (save == nullptr) {
        return {};
    }
    const long saved = xmlSaveDoc(save, m_doc);
    xmlSaveClose(save);
    if (saved < 0) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
    // Everything before the opening xpacket instruction, the XML declaration included, is cut
    // away.
    if (text.starts_with("<?xml")) {
        const std::size_t start = text.find("<?xpacket");
        text.erase(0, start == std::string::npos ? text.size() : start);
    }
    // 1023 spaces and a newline go in before the closing xpacket instruction as whitespace
    // padding. This is skipped when that instruction is missing or starts the text.
    const std::size_t end = text.rfind("<?xpacket end=");
    if (end != std::string::npos && end > 0) {
        text.insert(end, std::string(1023, ' ') + "\n");
    }
    return text;
}

} // namespace pdfcore
