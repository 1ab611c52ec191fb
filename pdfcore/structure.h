#pragma once

// The object store of the primary library, the indirect-object record and the object-stream
// cache.

#include "objects.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdfcore {

class TPDFDocument;

// Number and generation of an indirect object.
struct TPDFObjectId {
    std::int32_t Number = 0;
    std::int32_t Generation = 0;
};

// Given the number and generation of a reference, returns the object or nullptr.
using TPDFResolver = std::function<TPDFObject*(std::int32_t number, std::int32_t generation)>;
// Given a direct object, gives it an object number and returns the number and generation.
using TPDFNumbering = std::function<TPDFObjectId(TPDFObject* object)>;

// True when the name value wrapped in square brackets occurs in the shared name list text
// ("[MediaBox][Length]...[BrisPDF][BrisPDFData]").
bool IsSharedName(std::string_view name);

// Creates, registers and frees every TPDFObject of one document. Registration order is kept.
class TPDFStructure {
public:
    TPDFStructure();
    ~TPDFStructure();
    TPDFStructure(const TPDFStructure&) = delete;
    TPDFStructure& operator=(const TPDFStructure&) = delete;

    // Frees every object and resets precision (4, "0.0000") and the line-break flag (1).
    void Clear();

    TPDFBoolean* NewBoolean(bool value);
    TPDFNumeric* NewNumeric(double value);
    TPDFName* NewName(std::string_view text); // not shared
    TPDFString* NewString(std::string_view bytes, TPDFStringMode mode);
    TPDFDictionary* NewDictionary();
    TPDFArray* NewArray();
    TPDFNull* NewNull();
    TPDFIndRef* NewIndRef(std::int32_t number, std::int32_t generation);
    // The highest object number any reference made since the last Clear names, 0 for none.
    // A reference to an object the file lacks still claims its number: a new object must not
    // take it, or that reference would lead to the new object.
    std::int32_t HighestReferencedNumber() const { return m_highestReference; }
    // A stream with a new empty dictionary; the bytes are stored as SetContent does.
    TPDFStream* NewStream(std::string_view bytes, bool compress);
    TPDFArray* NewArrayOf(const std::vector<TPDFObject*>& objects);
    TPDFArray* NewIntegerArray(const std::vector<std::int32_t>& values);
    TPDFArray* NewRealArray(const std::vector<double>& values);

    // The first name in registration order whose value equals `text`, or nullptr.
    TPDFName* FindName(std::string_view text) const;
    // A name for use as a dictionary key: names of the shared list exist once per store;
    // every other text gets a new name. The result is marked shared and is never freed by
    // RemoveObject.
    TPDFName* InternName(std::string_view text);

    // Frees `object` unless it is not registered here, is a shared name, or a container slot
    // still points at it. A freed container lets go of its members without freeing them.
    void RemoveObject(TPDFObject* object);

    // Parses one value (parser.h). Never returns nullptr: when nothing can be parsed a new
    // TPDFNull is returned and `consumed` is 0.
    TPDFObject* ParseObjectCounted(std::string_view text, std::size_t& consumed);
    TPDFObject* ParseObject(std::string_view text);

    // Calls the resolver; nullptr when it is not set.
    TPDFObject* Resolve(std::int32_t number, std::int32_t generation) const;

    // Number of registered objects.
    std::size_t ObjectCount() const { return m_count; }
    // Registered objects in registration order (freed slots skipped).
    template <class F> void ForEachObject(F&& visit) const {
        for (const auto& slot : m_objects) {
            if (slot) {
                visit(slot.get());
            }
        }
    }

    void SetPrecision(std::int32_t precision);
    std::int32_t Precision() const { return m_precision; }
    const std::string& PrecisionText() const { return m_precisionText; }

    // Empty functions mean "not set".
    TPDFResolver Resolver;
    TPDFNumbering Numbering;
    // When set, every dictionary is written on several lines.
    bool LineBreaks = true;

private:
    friend class TPDFObject;
    friend class TPDFArray;
    friend class TPDFDictionary;
    friend class TPDFStream;
    template <class T, class... A> T* Make(A&&... args);
    // Takes ownership of an object made by this store and registers it.
    void AddObject(TPDFObject* object);
    static std::vector<TPDFObject*> TakeMembers(TPDFObject* object);
    void ReleaseObject(TPDFObject* object);
    bool Registered(const TPDFObject* object) const;
    void Free(TPDFObject* object);
    void Compact();

    // Freed objects leave an empty slot that a later compaction removes, so that removing
    // n objects costs O(n) while registration order is kept.
    std::vector<std::unique_ptr<TPDFObject>> m_objects;
    std::int32_t m_highestReference = 0;
    std::size_t m_count = 0;
    std::unordered_map<std::string, TPDFName*> m_sharedNames;
    std::int32_t m_precision = 4;
    std::string m_precisionText = "0.0000";
    mutable std::int32_t m_writeDepth = 0; // nesting of ToPDFText, see objects.cpp
};

// Cache hung on an object stream (TPDFStream::Linked): its decoded data and offset array.
class TPDFObjectStream {
public:
    std::string DecodedData;
    TPDFArray* OffsetArray = nullptr; // owned by the document's store
    std::int32_t First = 0;
    std::int32_t N = 0;
};

// One indirect object known to a document; owned by the document's object list.
struct TPDFIndObj {
    TPDFDocument* Document = nullptr;
    std::int32_t ObjectNumber = 0;
    std::int32_t Generation = 0;
    bool Loaded = false;
    TPDFObject* Object = nullptr; // parsed body, nullptr until loaded
    std::int64_t TextStart = 0;   // 0-based offset of the object's text in the buffer
    std::int64_t TextLength = 0;
    bool Decrypted = false;
    // Writer side: the object's text replaced by ReplacementText (or spilled to the
    // document's temporary file).
    bool TextReplaced = false;
    std::string ReplacementText;
    bool Spilled = false;
    bool Compressed = false; // lives inside an object stream
    std::int32_t ObjectStreamNumber = 0;
    std::int32_t IndexInStream = 0;
    // Set while the object is being loaded, so that a /Length that leads back to the object
    // ends instead of recursing.
    bool Loading = false;
};

} // namespace pdfcore
