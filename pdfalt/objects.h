#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdfalt {

// Kind codes of the value classes. The writer, the loader and the store dispatch on these
// numbers, so their values are fixed.
enum class TkvObjectKind : std::uint8_t {
    Boolean = 0,
    Integer = 1,
    Int64 = 2,
    Real = 3,
    String = 4,
    Name = 5,
    Array = 6,
    Dict = 7,
    Stream = 8,
    Null = 9,
    IndirectReference = 10,
    IndirectObject = 11,
};

// The kind's name as messages show it ("Dictionary Object"); both integer kinds are
// "Integer Object".
const char* KindName(TkvObjectKind kind);

// Base of every value. Each container owns its members; an object is never in two places, so
// code that puts an existing object somewhere else stores a Clone().
class TkvPDFObject {
public:
    const TkvObjectKind Kind;

    virtual ~TkvPDFObject() = default;
    TkvPDFObject(const TkvPDFObject&) = delete;
    TkvPDFObject& operator=(const TkvPDFObject&) = delete;

    // A new, independent deep copy of the same class; the caller owns it.
    virtual std::unique_ptr<TkvPDFObject> Clone() const = 0;

    // Clone() already typed; T must be this object's class.
    template <typename T> std::unique_ptr<T> CloneAs() const {
        return std::unique_ptr<T>(static_cast<T*>(Clone().release()));
    }

protected:
    explicit TkvPDFObject(TkvObjectKind kind) : Kind(kind) {}
};

// Checked downcast: nullptr when `object` is nullptr or of another kind.
template <typename T> T* As(TkvPDFObject* object) {
    return object != nullptr && object->Kind == T::kKind ? static_cast<T*>(object) : nullptr;
}
template <typename T> const T* As(const TkvPDFObject* object) {
    return object != nullptr && object->Kind == T::kKind ? static_cast<const T*>(object) : nullptr;
}

class TkvPDFBooleanObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Boolean;
    explicit TkvPDFBooleanObject(std::uint8_t value = 0) : TkvPDFObject(kKind), Value(value) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::uint8_t Value; // 0 false, 1 true
};

class TkvPDFIntegerObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Integer;
    explicit TkvPDFIntegerObject(std::int32_t value = 0) : TkvPDFObject(kKind), Value(value) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::int32_t Value;
};

class TkvPDFInt64Object final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Int64;
    explicit TkvPDFInt64Object(std::int64_t value = 0) : TkvPDFObject(kKind), Value(value) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::int64_t Value;
};

class TkvPDFRealObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Real;
    explicit TkvPDFRealObject(double value = 0) : TkvPDFObject(kKind), Value(value) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    double Value;
};

class TkvPDFStringObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::String;
    explicit TkvPDFStringObject(std::string text = "()", bool isHex = false)
        : TkvPDFObject(kKind), Text(std::move(text)), IsHex(isHex) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    // Text without its first and last byte (the delimiters); empty for an empty Text.
    std::string Content() const;
    // Wide form. Hexadecimal: the digits are decoded; content beginning "FEFF" (any case) is
    // read as UTF-16 big-endian units of four digits, otherwise each byte is one character.
    // Literal: the content converted from the Windows-1252 code page.
    std::u16string AsWide() const;

    std::string Text; // with its delimiters "(" ")" or "<" ">"
    bool IsHex;       // came from, or is to be written as, a hexadecimal string
};

class TkvPDFNameObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Name;
    explicit TkvPDFNameObject(std::string name = "/")
        : TkvPDFObject(kKind), Name(std::move(name)) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::string NameWithoutSlash() const;

    std::string Name; // with the leading "/" and any # escapes as written
};

class TkvPDFArrayObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Array;
    TkvPDFArrayObject() : TkvPDFObject(kKind) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    void Add(std::unique_ptr<TkvPDFObject> object);
    void AddInteger(std::int32_t value);
    std::int32_t Count() const { return static_cast<std::int32_t>(Items.size()); }
    // nullptr for an index out of range.
    TkvPDFObject* Item(std::int32_t index) const;
    // Inserts before `index`; an index past the end appends, a negative one inserts first.
    void Insert(std::int32_t index, std::unique_ptr<TkvPDFObject> object);
    // Frees the item; no effect for an index out of range.
    void Delete(std::int32_t index);
    // Replaces the item and hands the old one back to the caller (nullptr and no change for an
    // index out of range, in which case `object` is freed).
    std::unique_ptr<TkvPDFObject> Put(std::int32_t index, std::unique_ptr<TkvPDFObject> object);

    std::vector<std::unique_ptr<TkvPDFObject>> Items;
};

// Keys are passed with their "/"; comparisons are exact and case-sensitive, and the first
// pair with a key wins, so a duplicate appended by Add stays hidden behind the first.
class TkvPDFDictObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Dict;
    TkvPDFDictObject() : TkvPDFObject(kKind) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::int32_t Count() const { return static_cast<std::int32_t>(Keys.size()); }

    // Append a pair without looking for an existing key.
    void Add(std::unique_ptr<TkvPDFNameObject> key, std::unique_ptr<TkvPDFObject> value);
    void Add(std::string_view key, std::unique_ptr<TkvPDFObject> value);
    void AddObject(std::string_view key, std::unique_ptr<TkvPDFObject> value);
    // Appends a name value; does nothing when `text` is empty. A missing "/" is prepended.
    void AddName(std::string_view key, std::string_view text);
    void AddInteger(std::string_view key, std::int32_t value);
    void AddInt64(std::string_view key, std::int64_t value);
    void AddReal(std::string_view key, double value);

    // Index of the first pair with `key`, or -1.
    std::int32_t IndexOf(std::string_view key) const;
    // Value of the first pair with `key`, or nullptr; references are not resolved.
    TkvPDFObject* Find(std::string_view key) const;
    // Free and remove the first pair with `key`; no effect when absent.
    void Delete(std::string_view key);
    void Remove(std::string_view key) { Delete(key); }
    // No effect for an index out of range.
    void DeleteAt(std::int32_t index);
    // nullptr for an index out of range.
    TkvPDFNameObject* KeyAt(std::int32_t index) const;
    TkvPDFObject* ValueAt(std::int32_t index) const;

    // Replaces the value of the first pair with `key` in place (the old value is freed), or
    // appends a pair when the key is absent.
    void SetObject(std::string_view key, std::unique_ptr<TkvPDFObject> value);
    void SetName(std::string_view key, std::string_view text);
    void SetBoolean(std::string_view key, bool value);
    void SetInteger(std::string_view key, std::int32_t value);
    // Replaces the value at `index` and hands the old value back to the caller. An index
    // outside 0..Count-1 raises EInvalidIndex "Index Out Of Bounds!".
    std::unique_ptr<TkvPDFObject> SetValueAt(std::int32_t index,
                                             std::unique_ptr<TkvPDFObject> value);
    // SetObject with clones of every pair of `other`, in order.
    void Merge(const TkvPDFDictObject& other);

    std::vector<std::unique_ptr<TkvPDFNameObject>> Keys;
    std::vector<std::unique_ptr<TkvPDFObject>> Values; // parallel to Keys
};

class TkvPDFStreamObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Stream;
    explicit TkvPDFStreamObject(std::unique_ptr<TkvPDFDictObject> dict = nullptr);
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::unique_ptr<TkvPDFDictObject> Dict; // never nullptr
    std::string Data; // the bytes as they stood in the file, decrypted, filters not undone
};

class TkvPDFNullObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::Null;
    TkvPDFNullObject() : TkvPDFObject(kKind) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;
};

class TkvPDFIndirectReference final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::IndirectReference;
    TkvPDFIndirectReference(std::uint32_t owner = 0, std::int32_t number = 0,
                            std::uint16_t generation = 0)
        : TkvPDFObject(kKind), Owner(owner), ObjectNumber(number), Generation(generation) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::uint32_t Owner; // document tag
    std::int32_t ObjectNumber;
    std::uint16_t Generation;
};

class TkvPDFIndirectObject final : public TkvPDFObject {
public:
    static constexpr TkvObjectKind kKind = TkvObjectKind::IndirectObject;
    TkvPDFIndirectObject(std::uint32_t owner = 0, std::int32_t number = 0,
                         std::uint16_t generation = 0,
                         std::unique_ptr<TkvPDFObject> value = nullptr)
        : TkvPDFObject(kKind), Owner(owner), ObjectNumber(number), Generation(generation),
          Value(std::move(value)) {}
    std::unique_ptr<TkvPDFObject> Clone() const override;

    std::uint32_t Owner;
    std::int32_t ObjectNumber;
    std::uint16_t Generation;
    std::int32_t NewNumber = 0; // number given on save, 0 = none yet
    std::int32_t UseCount = 0;
    std::unique_ptr<TkvPDFObject> Value;
};

// The value of a direct integer of either width; nullopt for anything else.
std::optional<std::int64_t> IntegerValue(const TkvPDFObject* object);

// A fresh document tag from the process-wide counter (incremented under a lock).
std::uint32_t NextDocumentTag();

// The decimal key of (owner, number, generation): the three numbers written one after another,
// so owner 1, object 12, generation 0 give 1120. Keys of different documents may coincide
// (owner 11, object 2 also gives 1120), and so may keys within one document when generations
// differ (object 1 generation 10 and object 11 generation 0), so look-ups by key must still
// compare the three numbers. A negative object number, or a key past the 64-bit range,
// gives -1, which the object list rejects.
std::int64_t ObjectKey(std::uint32_t owner, std::int32_t number, std::uint16_t generation);

// The /Filter names of a /Filter value: a name gives itself, an array its names in order.
// Anything else (an array item included) raises EUnexpectedFilterObject
// "Unexpected filter object, found (%s)" with the kind name; nullptr gives no names.
std::vector<std::string> FilterNames(const TkvPDFObject* filter);

// Literal-string escaping: BS, LF, FF, CR, "(", ")" and "\" escaped. With `expandTabs`, a TAB
// is replaced by blanks up to the next multiple of eight characters (BS and FF not counted);
// without it, TAB bytes stay, as binary content (UTF-16 text, encrypted bytes) needs.
std::string EscapeLiteral(std::string_view bytes, bool expandTabs = true);

// Decodes hexadecimal digits (white space skipped, a final odd digit completed with 0, any
// other byte ignored).
std::string HexToBytes(std::string_view digits);

} // namespace pdfalt
