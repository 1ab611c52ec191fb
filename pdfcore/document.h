#pragma once

// The primary library's document: loading (header, cross-reference data or the damaged-file
// scan, encryption, catalog, page tree, linearization) and the lazy object index.

#include "page_tree.h"
#include "security.h"
#include "string_list.h"
#include "structure.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

// One cross-reference entry as recorded by the document.
struct TPDFXRefEntry {
    std::int32_t ObjectNumber = 0;
    std::int32_t Generation = 0;
    std::int64_t Offset = 0;
    bool InUse = false;
    std::int32_t ObjectStreamNumber = 0;
    std::int32_t IndexInStream = 0;
    std::int32_t Compressed = 0; // 0 or 1
};

class TPDFDocument {
public:
    // Results of LoadFromStream.
    static constexpr int kLoaded = 0;
    static constexpr int kPasswordNeeded = 1; // encrypted, and the password did not open it
    static constexpr int kNotReadable = 2;    // no header, no catalog with /Pages, or an error

    TPDFDocument();
    ~TPDFDocument();
    TPDFDocument(const TPDFDocument&) = delete;
    TPDFDocument& operator=(const TPDFDocument&) = delete;

    // Reads the whole stream and loads it; see LoadFromBytes.
    int LoadFromStream(std::istream& stream, const std::u16string& password);
    // Loads a document from the bytes of a file: kLoaded, kPasswordNeeded or kNotReadable.
    // Never throws; any failure leaves the document reset. Objects are parsed when first
    // asked for, so the bytes are kept for the document's lifetime.
    int LoadFromBytes(std::string bytes, const std::u16string& password);
    // Back to the empty state: empty store and trailer, no objects, no page tree, no
    // encryption state.
    void Reset();

    // The body of one indirect object, parsed (and decrypted) on first use. Never nullptr: a
    // text that is not a valid object gives a TPDFNull. An object asked for while it is being
    // loaded (a /Length or object stream that leads back to it) gives a new TPDFNull.
    TPDFObject* GetObject(TPDFIndObj& record);
    // The record of an object number, or nullptr. Among several records of one number (a
    // damaged file scanned twice over), the one met last in the file wins.
    TPDFIndObj* FindObject(std::int32_t number) const;
    // The text of an object: its bytes in the buffer, or for an object inside an object
    // stream "n g obj\r" and its bytes there ("n g obj\rnull\rendobj" when it cannot be found).
    void GetObjectText(TPDFIndObj& record, std::string& text);

    // The trailer's /Root (resolved). When it is not a dictionary, a new empty catalog is made
    // an indirect object and set as /Root.
    TPDFDictionary* GetCatalog();
    // The catalog's /Pages (resolved), or nullptr unless it is a dictionary.
    TPDFDictionary* GetPagesRoot();
    // Makes a direct object the body of a new indirect object numbered one above the highest
    // number of the object list, generation 0, and sets the trailer's /Size to that number
    // + 1. An object that already is the body of a record keeps it.
    TPDFIndObj* NewIndirectObject(TPDFObject* object);

    TPDFStructure& Structure() { return m_store; }
    // The trailer; an empty dictionary after a reset.
    TPDFDictionary* Trailer() const { return m_trailer; }
    // Every indirect object, in file order of the index (objects added later at the end).
    const std::vector<std::unique_ptr<TPDFIndObj>>& Objects() const { return m_objects; }
    TPDFPageTree& PageTree() { return *m_pageTree; }
    TPDFSecurityHandler& Security() { return m_security; }
    const std::string& Buffer() const { return *m_buffer; }
    // The header's version digits, e.g. "1.4".
    const std::string& Version() const { return m_version; }
    // The index came from the damaged-file scan.
    bool Rebuilt() const { return m_rebuilt; }
    bool Linearized() const { return m_linearized; }
    // Loading stopped before the page tree was built.
    bool NoPageTree() const { return m_noPageTree; }
    // /Encrypt is present in the trailer.
    bool Encrypted() const { return m_encrypted; }
    // The empty password opens the file as user.
    bool OpenedWithEmptyPassword() const { return m_openedWithEmptyPassword; }
    // Highest object number met in the cross-reference data (any entry type).
    std::int32_t HighestNumber() const { return m_highestNumber; }
    const std::vector<TPDFXRefEntry>& Entries() const { return m_entries; }
    const std::vector<std::int64_t>& SectionOffsets() const { return m_sectionOffsets; }

    // Cross-reference call-backs (TPDFXRefReader) and the index they feed.
    void RecordEntry(std::int64_t number, std::int64_t generation, char type, std::int64_t offset);
    void RecordTrailer(const std::string& text);
    void RecordSection(std::int64_t offset);
    void BuildObjectIndex();
    void SortNumberIndex();

private:
    // `retryFromHeader`: the buffer holds bytes before "%PDF-", and a second pass that counts
    // offsets from the header follows when this one fails.
    int ParseDocument(const std::u16string& password, bool retryFromHeader);
    bool ReadHeader();
    // False when the pass should give way to the retry from the header.
    bool ReadCrossReference(bool retryFromHeader);
    // Removes the in-use entries whose offset does not hold their object's header; answers
    // how many went.
    std::size_t DropMisplacedEntries();
    void ApplyRenumberingCorrection();
    // Rebuilds the index from a scan of the buffer. Entries into object streams stay;
    // `keepFileEntries` keeps the other entries too, and the scan then adds only numbers
    // they lack.
    void RebuildFromScan(bool keepFileEntries);
    void UseAsTrailer(TPDFDictionary* trailer);
    bool HasPageTreeRoot();
    void NoteLinearization();
    void ResetKeepingBuffer();
    std::size_t MaxDecodedBytes() const;
    bool ObjectStreamText(TPDFIndObj& record, std::string& text);
    std::string_view FileObjectText(const TPDFIndObj& record) const;

    TPDFStructure m_store;
    // The whole file; streams read from it share these bytes (never null, never changed).
    std::shared_ptr<const std::string> m_buffer = std::make_shared<const std::string>();
    std::string m_version;
    TPDFDictionary* m_trailer = nullptr;
    std::vector<std::unique_ptr<TPDFIndObj>> m_objects;
    // Number index: object numbers ascending, with positions in m_objects.
    std::vector<std::pair<std::int32_t, std::size_t>> m_numberIndex;
    std::vector<TPDFXRefEntry> m_entries;
    std::vector<std::int64_t> m_sectionOffsets;
    TBPLSortedUniqueIntegerList m_seenNumbers;
    std::int32_t m_highestNumber = 0;
    std::unique_ptr<TPDFPageTree> m_pageTree;
    TPDFSecurityHandler m_security;
    bool m_rebuilt = false;
    bool m_scanned = false; // the damaged-file scan runs at most once per pass of a load
    bool m_noPageTree = false;
    bool m_linearized = false;
    bool m_encrypted = false;
    bool m_openedWithEmptyPassword = false;
    int m_loadDepth = 0; // nesting of GetObject (references from /Length, object streams)
};

} // namespace pdfcore
