#pragma once

#include <array>
#include <string>
#include <string_view>

// libxml2 types, declared here so that users of this header do not see libxml2.
struct _xmlDoc;
struct _xmlNode;

namespace pdfcore {

// The XMP metadata packet of one document, held as an XML tree. The information update keeps
// the packet's properties in step with the information dictionary; the writer stores
// PacketText() in the catalog's /Metadata stream.
//
// Three states:
// - a packet (new or loaded) that the setters edit;
// - unavailable: the XML tree could not be made; every operation does nothing and the packet
//   text is empty;
// - kept: Load was given text that is not well-formed XML. The setters only remember their
//   values and the packet text is empty, so the stored packet stays as it is.
class TVeltranPDFLibraryXMP {
    enum TProperty : int {
        Title,
        Author,
        Subject,
        Keywords,
        Creator,
        Producer,
        CreationDate,
        ModDate,
        PropertyCount
    };

public:
    // Makes a new packet (Create).
    TVeltranPDFLibraryXMP();
    ~TVeltranPDFLibraryXMP();
    TVeltranPDFLibraryXMP(const TVeltranPDFLibraryXMP&) = delete;
    TVeltranPDFLibraryXMP& operator=(const TVeltranPDFLibraryXMP&) = delete;

    // Replaces the tree by a new packet holding dc:format "application/pdf" and the eight
    // mapped properties with empty values; forgets the remembered values.
    void Create();

    // Replaces the tree by the packet in `bytes` (UTF-8). Empty bytes, or a well-formed text
    // without x:xmpmeta, give a new packet; a missing rdf:RDF is added. The remembered author
    // is the first dc:creator item of the loaded packet; the other remembered values are empty.
    void Load(std::string_view bytes);

    // Drops the tree and enters the kept state: the document holds a packet we cannot read,
    // which must stay as it is.
    void KeepStoredPacket();

    // Each setter does nothing when the value equals the one it last wrote; otherwise it
    // remembers the value and writes the property into its rdf:Description. The date setters
    // convert values starting with "D:" to the XMP date form first.
    // Properties: Title dc:title and Subject dc:description (language alternatives), Author
    // dc:creator (bag), Keywords pdf:Keywords, Creator xmp:CreatorTool, Producer pdf:Producer,
    // CreationDate xmp:CreateDate, ModDate xmp:ModifyDate.
    void SetTitle(std::u16string_view value) { Set(Title, value); }
    void SetAuthor(std::u16string_view value) { Set(Author, value); }
    void SetSubject(std::u16string_view value) { Set(Subject, value); }
    void SetKeywords(std::u16string_view value) { Set(Keywords, value); }
    void SetCreator(std::u16string_view value) { Set(Creator, value); }
    void SetProducer(std::u16string_view value) { Set(Producer, value); }
    void SetCreationDate(std::u16string_view value) { Set(CreationDate, value); }
    void SetModDate(std::u16string_view value) { Set(ModDate, value); }

    // The packet as stored in a PDF: re-indented, UTF-8 without byte-order mark, starting with
    // the opening xpacket instruction, with 1023 spaces and a line feed before the closing
    // one. Empty when unavailable, kept, or when the tree has no opening xpacket instruction
    // before its root element.
    std::string PacketText() const;

    bool Unavailable() const { return m_unavailable; }
    // True after a Load of text that is not well-formed XML, or KeepStoredPacket.
    bool KeepsStoredPacket() const { return m_keepStored; }

private:
    void FreeDocument();
    bool NewDocument();
    void BuildNewPacket();
    void Set(TProperty property, std::u16string_view value);
    void WriteProperty(TProperty property);
    void WriteSimple(int ns, const char* name, const std::string& value);
    _xmlNode* DescriptionFor(int ns);

    _xmlDoc* m_doc = nullptr;
    _xmlNode* m_xmpmeta = nullptr;
    _xmlNode* m_rdf = nullptr;
    bool m_unavailable = false;
    bool m_keepStored = false;
    std::array<std::u16string, PropertyCount> m_values;
};

} // namespace pdfcore
