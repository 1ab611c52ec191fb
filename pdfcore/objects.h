#pragma once

// The nine kinds of PDF value of the primary library. Every value is created, registered and
// freed by one TPDFStructure (structure.h); containers only point at their members.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdfcore {

class TPDFStructure;
class TPDFObjectStream;
class TPDFDictionary;
struct TPDFDecodeContext;

// Deepest nesting of arrays and dictionaries that the parser builds and that ToPDFText and
// ShiftObjectNumbers walk. Real files nest a few levels; the bound keeps hostile input
// ("[[[[..." a million times) and containers made to hold themselves from exhausting the
// stack. A container deeper than this ends where the bound is hit.
inline constexpr int kMaxNesting = 256;

// Kind tags; each enumerator carries the tag character stored in TPDFObject::Kind.
enum class TPDFKind : char {
    Object = 0,
    Boolean = 'B',
    Numeric = 'n',
    Name = 'N',
    String = 's',
    Array = 'A',
    Dictionary = 'D',
    Stream = 'S',
    IndRef = 'I',
    Null = '0',
};

// Base of every value. Objects are never freed by their holders: only the owning store frees
// them (TPDFStructure::RemoveObject, Clear, destruction). A raw pointer always observes.
class TPDFObject {
public:
    TPDFObject(const TPDFObject&) = delete;
    TPDFObject& operator=(const TPDFObject&) = delete;
    virtual ~TPDFObject();

    // Appends the object in PDF syntax to `text` (the caller passes an empty string for the
    // text alone). Containers nested deeper than kMaxNesting (a cycle made by hand) are cut:
    // a dictionary entry that cannot be written becomes "% bug \n".
    virtual void ToPDFText(std::string& text) const = 0;
    // Frees the object through its store when nothing else holds it; a container first lets
    // go of its members and releases those that are then held by nobody. An object that is
    // still held by a container, or a shared name, stays.
    virtual void Release();
    // Adds `delta` to the object number of every TPDFIndRef reached from this object.
    virtual void ShiftObjectNumbers(std::int32_t delta);
    // True when `object` is a direct member (dictionary key or value, array item; a stream
    // asks its dictionary).
    virtual bool Contains(const TPDFObject* object) const;

    // The text of ToPDFText as a new string.
    std::string PDFText() const;

    TPDFStructure& Owner() const { return *m_owner; }
    // Number of container slots (dictionary keys and values, array items, stream dictionary)
    // that point at this object; RemoveObject keeps an object while this is above 0.
    std::int32_t HolderCount() const { return m_holders; }

    // Set when the object is the body of an indirect object; the two numbers are meaningful
    // only then.
    bool IsIndirect = false;
    std::int32_t ObjectNumber = 0;
    std::int32_t Generation = 0;
    const TPDFKind Kind;

protected:
    TPDFObject(TPDFStructure& owner, TPDFKind kind) : Kind(kind), m_owner(&owner) {}

    // Containers call these for every slot they fill or empty.
    static void Hold(TPDFObject* member) { ++member->m_holders; }
    static void Unhold(TPDFObject* member) { --member->m_holders; }
    // Runs `walk` one nesting level deeper; false (and `walk` not run) at kMaxNesting.
    template <class F> bool Nested(F&& walk) const;

private:
    friend class TPDFStructure;
    TPDFStructure* m_owner;
    std::int32_t m_holders = 0;
    std::size_t m_slot = 0; // position in the store's table, kept by the store
};

// Checked downcast by kind tag: nullptr when `object` is null or of another kind.
template <class T> T* As(TPDFObject* object) {
    return object != nullptr && object->Kind == T::kKind ? static_cast<T*>(object) : nullptr;
}
template <class T> const T* As(const TPDFObject* object) {
    return object != nullptr && object->Kind == T::kKind ? static_cast<const T*>(object) : nullptr;
}

class TPDFBoolean final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::Boolean;
    void ToPDFText(std::string& text) const override;
    bool Value = false;

private:
    friend class TPDFStructure;
    TPDFBoolean(TPDFStructure& owner, bool value) : TPDFObject(owner, kKind), Value(value) {}
};

// Integers are stored as doubles too.
class TPDFNumeric final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::Numeric;
    void ToPDFText(std::string& text) const override;
    // The value rounded to the nearest integer (ties to even), clamped to 32 bits.
    std::int32_t IntValue() const;
    double Value = 0;

private:
    friend class TPDFStructure;
    TPDFNumeric(TPDFStructure& owner, double value) : TPDFObject(owner, kKind), Value(value) {}
};

// Value without the leading slash, escapes resolved. Shared names (made by InternName) are
// never freed by RemoveObject.
class TPDFName final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::Name;
    void ToPDFText(std::string& text) const override;
    std::string Value;
    bool Shared = false;

private:
    friend class TPDFStructure;
    TPDFName(TPDFStructure& owner, std::string_view value)
        : TPDFObject(owner, kKind), Value(value) {}
};

enum class TPDFStringMode : std::uint8_t { Literal = 0, Hex = 1 };

// Value with escapes resolved; the mode decides how it is written.
class TPDFString final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::String;
    void ToPDFText(std::string& text) const override;
    std::string Value;
    TPDFStringMode Mode = TPDFStringMode::Literal;

private:
    friend class TPDFStructure;
    TPDFString(TPDFStructure& owner, std::string_view value, TPDFStringMode mode)
        : TPDFObject(owner, kKind), Value(value), Mode(mode) {}
};

class TPDFArray final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::Array;
    ~TPDFArray() override;
    void ToPDFText(std::string& text) const override;
    void ShiftObjectNumbers(std::int32_t delta) override;
    bool Contains(const TPDFObject* object) const override;

    // Appends an item (of the same store; a null pointer is ignored).
    void Add(TPDFObject* object);
    // Makes room for `n` more items without further growth.
    void Reserve(std::size_t n);
    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    // nullptr outside 0..Count()-1.
    TPDFObject* Item(std::int32_t index) const;
    // Stores `object` at `index` and passes the old item to RemoveObject (it is freed when
    // nothing else holds it). Does nothing outside 0..Count()-1 or for a null pointer.
    void Replace(std::int32_t index, TPDFObject* object);
    // Deletes the item at `index` without freeing it; later items move down.
    void Delete(std::int32_t index);
    const std::vector<TPDFObject*>& Items() const { return m_items; }

private:
    friend class TPDFStructure;
    explicit TPDFArray(TPDFStructure& owner) : TPDFObject(owner, kKind) {}
    std::vector<TPDFObject*> TakeMembers();
    std::vector<TPDFObject*> m_items; // not owned
};

class TPDFDictionary final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::Dictionary;
    using Entry = std::pair<TPDFName*, TPDFObject*>;

    ~TPDFDictionary() override;
    void ToPDFText(std::string& text) const override;
    void ShiftObjectNumbers(std::int32_t delta) override;
    bool Contains(const TPDFObject* object) const override;

    // Position of the key in entry order (byte comparison), -1 when absent.
    std::int32_t IndexOf(std::string_view key) const;
    // Replaces the value of an existing key in place (the old value is neither released nor
    // freed) or appends the pair. Null pointers are ignored.
    void SetEntry(TPDFName* key, TPDFObject* value);
    // SetEntry(store.InternName(key), value); does nothing when `value` is this dictionary.
    void SetValue(std::string_view key, TPDFObject* value);
    // Returns nullptr when the key is absent. An indirect value is resolved only when
    // `resolve` is true; an unresolvable reference also gives nullptr.
    TPDFObject* GetValue(std::string_view key, bool resolve = false) const;
    // The value (resolved) rounded to the nearest integer when it is a number, else `def`.
    std::int32_t GetInteger(std::string_view key, std::int32_t def) const;
    // The value of /Type when it is a name, else empty.
    std::string GetTypeName() const;
    // Deletes the pair; a dictionary or array value is released, and a key that is not in the
    // shared name list goes to RemoveObject.
    void Remove(std::string_view key);
    // Deletes the pair without releasing or freeing anything.
    void Delete(std::string_view key);
    // Passes every key and value to RemoveObject, then empties the entries.
    void RemoveAll();
    // Replaces the entries by those of `source`. Within one store the members are shared; from
    // another store the source is written as text and parsed again in this store.
    void CopyFrom(const TPDFDictionary& source);

    std::int32_t Count() const { return static_cast<std::int32_t>(m_entries.size()); }
    // nullptr outside 0..Count()-1.
    TPDFName* Key(std::int32_t index) const;
    TPDFObject* Value(std::int32_t index) const;
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    friend class TPDFStructure;
    explicit TPDFDictionary(TPDFStructure& owner) : TPDFObject(owner, kKind) {}
    void AssignEntries(const std::vector<Entry>& entries);
    std::vector<TPDFObject*> TakeMembers();
    std::vector<Entry> m_entries; // not owned; insertion order
};

// Data is kept exactly as stored in the file (still encoded, and still encrypted before
// decryption).
class TPDFStream final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::Stream;
    ~TPDFStream() override;
    void ToPDFText(std::string& text) const override;
    void ShiftObjectNumbers(std::int32_t delta) override;
    bool Contains(const TPDFObject* object) const override;

    TPDFDictionary* Dictionary() const { return m_dictionary; }
    std::string_view Data() const { return m_backing ? m_shared : std::string_view(m_data); }
    // Stores the bytes and sets /Length to their count (an existing numeric is updated in
    // place).
    void SetData(std::string bytes);
    // Like SetData, but `bytes` lie inside `backing` and are not copied: a stream read from
    // the file shares the file's bytes until something stores new data.
    void ShareData(std::shared_ptr<const std::string> backing, std::string_view bytes);
    // With `compress`, stores the Flate-compressed bytes and sets /Filter /FlateDecode;
    // otherwise stores the bytes as they are. /Filter is removed first in both cases, and
    // /DecodeParms with it (it described the old encoding).
    void SetContent(std::string_view bytes, bool compress);
    // The old dictionary goes to RemoveObject and `dictionary` takes its place.
    void ReplaceDictionary(TPDFDictionary* dictionary);
    // The data run through the stream's /Filter chain. Never fails: the worst result is
    // partial or unchanged data. `context` (may be null) bounds the output and records
    // whether the decoding was faithful (write/filter_output.h).
    std::string Decode(TPDFDecodeContext* context = nullptr) const;

    // Object-stream cache (owned), or nullptr.
    TPDFObjectStream* Linked() const { return m_linked.get(); }
    void SetLinked(std::unique_ptr<TPDFObjectStream> linked);

private:
    friend class TPDFStructure;
    TPDFStream(TPDFStructure& owner, TPDFDictionary* dictionary);
    std::vector<TPDFObject*> TakeMembers();
    void SetLength(std::size_t length);
    TPDFDictionary* m_dictionary; // not owned; never null
    std::string m_data;           // owned data, used when m_backing is null
    std::shared_ptr<const std::string> m_backing;
    std::string_view m_shared; // inside *m_backing
    std::unique_ptr<TPDFObjectStream> m_linked;
};

class TPDFIndRef final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::IndRef;
    void ToPDFText(std::string& text) const override;
    void ShiftObjectNumbers(std::int32_t delta) override;
    // The object through the store's resolver, nullptr when there is none or it fails.
    TPDFObject* Resolve() const;
    std::int32_t RefNumber = 0;
    std::int32_t RefGeneration = 0;

private:
    friend class TPDFStructure;
    TPDFIndRef(TPDFStructure& owner, std::int32_t number, std::int32_t generation)
        : TPDFObject(owner, kKind), RefNumber(number), RefGeneration(generation) {}
};

class TPDFNull final : public TPDFObject {
public:
    static constexpr TPDFKind kKind = TPDFKind::Null;
    void ToPDFText(std::string& text) const override;

private:
    friend class TPDFStructure;
    explicit TPDFNull(TPDFStructure& owner) : TPDFObject(owner, kKind) {}
};

// Number text at `precision` decimal places: ties to even, trailing zeros and a bare point
// dropped, "0" for anything that rounds to zero.
void AppendNumberText(std::string& text, double value, std::int32_t precision);
// "/" and the name with every byte 0..32, 127..255 and # % ( ) / < > [ ] { } written as #XX.
void AppendNameText(std::string& text, std::string_view name);

} // namespace pdfcore
