/*
 * Implements the PDF object model: deep cloning for every kind, editing helpers for arrays and
 * dictionaries, string and hex decoding, and the shared helpers for document tags, store keys,
 * filter names and literal escaping. Arrays and dictionaries own their items through unique_ptr,
 * and Clone copies whole subtrees, so a clone shares no object with its source. Bad indexes are
 * ignored, clamped or answered with nullptr; SetValueAt is the only accessor here that raises on
 * one. Document tags come from one counter under a mutex.
 */
#include "objects.h"

#include <limits>
#include <mutex>

#include "pdfalt/errors.h"
#include "platform/text.h"

namespace pdfalt {

namespace {

// The -1 result lets HexToBytes skip whitespace and any other non-digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Names are compared exactly as stored, and Add puts no slash on keys, so callers pass keys such
// as "/Length". A null key pointer never matches.
bool SameKey(const TkvPDFNameObject* key, std::string_view name) {
    return key != nullptr && key->Name == name;
}

// "Type" becomes "/Type" and "/Type" stays as it is; empty text becomes "/".
std::string WithSlash(std::string_view text) {
    if (!text.empty() && text.front() == '/') {
        return std::string(text);
    }
    return "/" + std::string(text);
}

// The lock lets threads each get a distinct tag from NextDocumentTag; the first tag given out is
// 1.
std::mutex g_tagLock;
std::uint32_t g_lastTag = 0;

} // namespace

// Both integer kinds share one text. A value outside the enum gives an empty string. FilterNames
// puts this text into its error messages.
const char* KindName(TkvObjectKind kind) {
    switch (kind) {
    case TkvObjectKind::Boolean:
        return "Boolean Object";
    case TkvObjectKind::Integer:
    case TkvObjectKind::Int64:
        return "Integer Object";
    case TkvObjectKind::Real:
        return "Real Object";
    case TkvObjectKind::String:
        return "String Object";
    case TkvObjectKind::Name:
        return "Name Object";
    case TkvObjectKind::Array:
        return "Array Object";
    case TkvObjectKind::Dict:
        return "Dictionary Object";
    case TkvObjectKind::Stream:
        return "Stream Object";
    case TkvObjectKind::Null:
        return "Null Object";
    case TkvObjectKind::IndirectReference:
        return "IndirectReference Object";
    case TkvObjectKind::IndirectObject:
        return "Indirect Object";
    }
    return "";
}

std::unique_ptr<TkvPDFObject> TkvPDFBooleanObject::Clone() const {
    return std::make_unique<TkvPDFBooleanObject>(Value);
}

std::unique_ptr<TkvPDFObject> TkvPDFIntegerObject::Clone() const {
    return std::make_unique<TkvPDFIntegerObject>(Value);
}

std::unique_ptr<TkvPDFObject> TkvPDFInt64Object::Clone() const {
    return std::make_unique<TkvPDFInt64Object>(Value);
}

std::unique_ptr<TkvPDFObject> TkvPDFRealObject::Clone() const {
    return std::make_unique<TkvPDFRealObject>(Value);
}

std::unique_ptr<TkvPDFObject> TkvPDFStringObject::Clone() const {
    return std::make_unique<TkvPDFStringObject>(Text, IsHex);
}

// Text keeps its delimiters, so the first and last characters are cut: "(abc)" gives "abc" and
// "<4142>" gives "4142". Text shorter than two characters gives empty.
std::string TkvPDFStringObject::Content() const {
    if (Text.size() < 2) {
        return {};
    }
    return Text.substr(1, Text.size() - 2);
}

std::u16string TkvPDFStringObject::AsWide() const {
    const std::string content = Content();
    std::u16string wide;
    if (IsHex) {
        // A hex string that starts with FEFF, in either letter case, is read as big-endian UTF-16
        // after that mark. "<FEFF0041>" gives bytes 00 41, which is one unit, U+0041. The loop
        // bound drops an odd last byte.
        const bool utf16 = content.size() >= 4 && (content[0] == 'F' || content[0] == 'f') &&
                           (content[1] == 'E' || content[1] == 'e') &&
                           (content[2] == 'F' || content[2] == 'f') &&
                           (content[3] == 'F' || content[3] == 'f');
        if (utf16) {
            const std::string bytes = HexToBytes(std::string_view(content).substr(4));
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                wide.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                     static_cast<unsigned char>(bytes[i + 1])));
            }
            return wide;
        }
        // Without the mark each decoded byte becomes one unit of the same value, so byte E9 gives
        // U+00E9.
        for (const char c : HexToBytes(content)) {
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        }
        return wide;
    }
    // Literal content goes to the code page conversion as it is; this function undoes no backslash
    // escape.
    return platform::CodePageToUtf16(content);
}

std::unique_ptr<TkvPDFObject> TkvPDFNameObject::Clone() const {
    return std::make_unique<TkvPDFNameObject>(Name);
}

// Drops the first character, whatever it is; an empty name stays empty.
std::string TkvPDFNameObject::NameWithoutSlash() const {
    return Name.empty() ? std::string() : Name.substr(1);
}

std::unique_ptr<TkvPDFObject> TkvPDFArrayObject::Clone() const {
    auto copy = std::make_unique<TkvPDFArrayObject>();
    copy->Items.reserve(Items.size());
    // Null items stay null in the copy rather than being skipped, so the copy's indexes match the
    // source.
    for (const auto& item : Items) {
        copy->Items.push_back(item ? item->Clone() : nullptr);
    }
    return copy;
}

void TkvPDFArrayObject::Add(std::unique_ptr<TkvPDFObject> object) {
    Items.push_back(std::move(object));
}

void TkvPDFArrayObject::AddInteger(std::int32_t value) {
    Items.push_back(std::make_unique<TkvPDFIntegerObject>(value));
}

TkvPDFObject* TkvPDFArrayObject::Item(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return Items[static_cast<std::size_t>(index)].get();
}

// The index is clamped: -5 inserts at the front, and anything past Count appends.
void TkvPDFArrayObject::Insert(std::int32_t index, std::unique_ptr<TkvPDFObject> object) {
    const std::int32_t at = index < 0 ? 0 : (index > Count() ? Count() : index);
    Items.insert(Items.begin() + at, std::move(object));
}

void TkvPDFArrayObject::Delete(std::int32_t index) {
    if (index >= 0 && index < Count()) {
        Items.erase(Items.begin() + index);
    }
}

std::unique_ptr<TkvPDFObject> TkvPDFArrayObject::Put(std::int32_t index,
                                                     std::unique_ptr<TkvPDFObject> object) {
    // Out of range, this returns nullptr and `object` is destroyed with the parameter. Otherwise
    // the old value is swapped out and handed back to the caller.
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    std::swap(Items[static_cast<std::size_t>(index)], object);
    return object;
}

std::unique_ptr<TkvPDFObject> TkvPDFDictObject::Clone() const {
    auto copy = std::make_unique<TkvPDFDictObject>();
    copy->Keys.reserve(Keys.size());
    copy->Values.reserve(Values.size());
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        copy->Keys.push_back(Keys[i]->CloneAs<TkvPDFNameObject>());
        // Null values stay null; keys are cloned without that test.
        copy->Values.push_back(Values[i] ? Values[i]->Clone() : nullptr);
    }
    return copy;
}

// Appends without looking for the key, so a dictionary can hold one key twice. IndexOf, Find,
// SetObject and Delete then act only on the first.
void TkvPDFDictObject::Add(std::unique_ptr<TkvPDFNameObject> key,
                           std::unique_ptr<TkvPDFObject> value) {
    Keys.push_back(std::move(key));
    Values.push_back(std::move(value));
}

void TkvPDFDictObject::Add(std::string_view key, std::unique_ptr<TkvPDFObject> value) {
    Add(std::make_unique<TkvPDFNameObject>(std::string(key)), std::move(value));
}

void TkvPDFDictObject::AddObject(std::string_view key, std::unique_ptr<TkvPDFObject> value) {
    Add(key, std::move(value));
}

// Empty text adds no entry at all, while SetName with empty text stores the name "/".
void TkvPDFDictObject::AddName(std::string_view key, std::string_view text) {
    if (!text.empty()) {
        Add(key, std::make_unique<TkvPDFNameObject>(WithSlash(text)));
    }
}

void TkvPDFDictObject::AddInteger(std::string_view key, std::int32_t value) {
    Add(key, std::make_unique<TkvPDFIntegerObject>(value));
}

void TkvPDFDictObject::AddInt64(std::string_view key, std::int64_t value) {
    Add(key, std::make_unique<TkvPDFInt64Object>(value));
}

void TkvPDFDictObject::AddReal(std::string_view key, double value) {
    Add(key, std::make_unique<TkvPDFRealObject>(value));
}

std::int32_t TkvPDFDictObject::IndexOf(std::string_view key) const {
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        if (SameKey(Keys[i].get(), key)) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

TkvPDFObject* TkvPDFDictObject::Find(std::string_view key) const {
    const std::int32_t index = IndexOf(key);
    return index < 0 ? nullptr : Values[static_cast<std::size_t>(index)].get();
}

void TkvPDFDictObject::Delete(std::string_view key) {
    DeleteAt(IndexOf(key));
}

void TkvPDFDictObject::DeleteAt(std::int32_t index) {
    if (index >= 0 && index < Count()) {
        Keys.erase(Keys.begin() + index);
        Values.erase(Values.begin() + index);
    }
}

TkvPDFNameObject* TkvPDFDictObject::KeyAt(std::int32_t index) const {
    return index >= 0 && index < Count() ? Keys[static_cast<std::size_t>(index)].get() : nullptr;
}

TkvPDFObject* TkvPDFDictObject::ValueAt(std::int32_t index) const {
    return index >= 0 && index < Count() ? Values[static_cast<std::size_t>(index)].get() : nullptr;
}

// Replaces the value of the first entry with this key, in place, destroying the old value; a key
// that is not present is appended.
void TkvPDFDictObject::SetObject(std::string_view key, std::unique_ptr<TkvPDFObject> value) {
    const std::int32_t index = IndexOf(key);
    if (index < 0) {
        Add(key, std::move(value));
    } else {
        Values[static_cast<std::size_t>(index)] = std::move(value);
    }
}

void TkvPDFDictObject::SetName(std::string_view key, std::string_view text) {
    SetObject(key, std::make_unique<TkvPDFNameObject>(WithSlash(text)));
}

void TkvPDFDictObject::SetBoolean(std::string_view key, bool value) {
    SetObject(key, std::make_unique<TkvPDFBooleanObject>(value ? 1 : 0));
}

void TkvPDFDictObject::SetInteger(std::string_view key, std::int32_t value) {
    SetObject(key, std::make_unique<TkvPDFIntegerObject>(value));
}

std::unique_ptr<TkvPDFObject> TkvPDFDictObject::SetValueAt(std::int32_t index,
                                                           std::unique_ptr<TkvPDFObject> value) {
    // On success the replaced value is returned, so the caller takes ownership of it.
    if (index < 0 || index >= Count()) {
        throw EInvalidIndex("Index Out Of Bounds!");
    }
    std::swap(Values[static_cast<std::size_t>(index)], value);
    return value;
}

// Each entry of `other` is cloned and passed through SetObject, so values from `other` win over
// existing ones. If `other` holds a key twice, its later value is the one left.
void TkvPDFDictObject::Merge(const TkvPDFDictObject& other) {
    for (std::size_t i = 0; i < other.Keys.size(); ++i) {
        SetObject(other.Keys[i]->Name, other.Values[i] ? other.Values[i]->Clone() : nullptr);
    }
}

// A null dict is replaced with an empty one, so this constructor never leaves Dict null.
TkvPDFStreamObject::TkvPDFStreamObject(std::unique_ptr<TkvPDFDictObject> dict)
    : TkvPDFObject(kKind), Dict(dict ? std::move(dict) : std::make_unique<TkvPDFDictObject>()) {}

std::unique_ptr<TkvPDFObject> TkvPDFStreamObject::Clone() const {
    auto copy = std::make_unique<TkvPDFStreamObject>(Dict->CloneAs<TkvPDFDictObject>());
    copy->Data = Data;
    return copy;
}

std::unique_ptr<TkvPDFObject> TkvPDFNullObject::Clone() const {
    return std::make_unique<TkvPDFNullObject>();
}

std::unique_ptr<TkvPDFObject> TkvPDFIndirectReference::Clone() const {
    return std::make_unique<TkvPDFIndirectReference>(Owner, ObjectNumber, Generation);
}

std::unique_ptr<TkvPDFObject> TkvPDFIndirectObject::Clone() const {
    auto copy = std::make_unique<TkvPDFIndirectObject>(Owner, ObjectNumber, Generation,
                                                       Value ? Value->Clone() : nullptr);
    copy->NewNumber = NewNumber;
    copy->UseCount = UseCount;
    return copy;
}

// Only the two integer kinds give a value. A real such as 3.0 gives nullopt, and references are
// not followed.
std::optional<std::int64_t> IntegerValue(const TkvPDFObject* object) {
    if (const auto* integer = As<TkvPDFIntegerObject>(object)) {
        return integer->Value;
    }
    if (const auto* wide = As<TkvPDFInt64Object>(object)) {
        return wide->Value;
    }
    return std::nullopt;
}

std::uint32_t NextDocumentTag() {
    const std::lock_guard<std::mutex> lock(g_tagLock);
    return ++g_lastTag;
}

std::int64_t ObjectKey(std::uint32_t owner, std::int32_t number, std::uint16_t generation) {
    if (number < 0) {
        return -1;
    }
    // Exact integer arithmetic: the same value as the floored decimal formula wherever that
    // one is exact, without its rounding for long keys.
    const auto shift = [](std::uint64_t x) {
        // Smallest power of ten above x, at least 10: 0 and 9 give 10, and 23 gives 100.
        std::uint64_t power = 10;
        while (x >= power) {
            power *= 10;
        }
        return power;
    };
    using Wide = unsigned __int128;
    // Writes owner, number and generation one after another in decimal: owner 3, number 12,
    // generation 0 gives (3 * 100 + 12) * 10 + 0 = 3120. The 128-bit type holds the product before
    // the range test, because an owner near 4.29e9 times a shift of 1e10 goes past 64 bits.
    const Wide key = (static_cast<Wide>(owner) * shift(static_cast<std::uint64_t>(number)) +
                      static_cast<Wide>(number)) *
                         shift(generation) +
                     generation;
    // The store treats -1 as no key: Add raises EInvalidID and IndexOf finds nothing.
    if (key > static_cast<Wide>(std::numeric_limits<std::int64_t>::max())) {
        return -1;
    }
    return static_cast<std::int64_t>(key);
}

// Reads a /Filter value: nothing gives no names, a single name gives one, and an array gives its
// names in order. References are not resolved here, so a reference, as the value or as an item,
// raises EUnexpectedFilterObject naming its kind.
std::vector<std::string> FilterNames(const TkvPDFObject* filter) {
    std::vector<std::string> names;
    if (filter == nullptr) {
        return names;
    }
    if (const auto* name = As<TkvPDFNameObject>(filter)) {
        names.push_back(name->Name);
        return names;
    }
    const auto* array = As<TkvPDFArrayObject>(filter);
    if (array == nullptr) {
        throw EUnexpectedFilterObject(
            FormatMessage("Unexpected filter object, found (%s)", KindName(filter->Kind)));
    }
    for (const auto& item : array->Items) {
        const auto* itemName = As<TkvPDFNameObject>(item.get());
        // A null slot is reported as "Null Object".
        if (itemName == nullptr) {
            throw EUnexpectedFilterObject(
                FormatMessage("Unexpected filter object, found (%s)",
                              item ? KindName(item->Kind) : KindName(TkvObjectKind::Null)));
        }
        names.push_back(itemName->Name);
    }
    return names;
}

// Escapes the bytes a literal string cannot hold raw: newline, return, backspace, form feed,
// parentheses and backslash. `column` counts output positions for tab stops every 8; all other
// bytes are copied unchanged.
std::string EscapeLiteral(std::string_view bytes, bool expandTabs) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t column = 0;
    for (const char c : bytes) {
        switch (c) {
        case '\b':
            out += "\\b";
            continue; // BS and FF take no column
        case '\f':
            out += "\\f";
            continue;
        case '\t': {
            if (!expandTabs) {
                // Without expansion the tab is copied and counted as one column.
                out += c;
                break;
            }
            // Pads to the next multiple of 8: from column 3, five spaces reach 8; from column 8,
            // eight spaces reach 16.
            const std::size_t next = (column / 8 + 1) * 8;
            out.append(next - column, ' ');
            column = next;
            continue;
        }
        // Newline and return move the column on by one like any other byte; they do not reset it
        // to 0.
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '(':
            out += "\\(";
            break;
        case ')':
            out += "\\)";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
            break;
        }
        ++column;
    }
    return out;
}

// Non-hex characters are skipped, and digits pair up across them: "41 42" gives "AB". An odd last
// digit becomes the high half of a final byte, so "414" gives 41 40.
std::string HexToBytes(std::string_view digits) {
    std::string bytes;
    bytes.reserve(digits.size() / 2 + 1);
    int held = -1;
    for (const char c : digits) {
        const int value = HexValue(c);
        if (value < 0) {
            continue;
        }
        if (held < 0) {
            held = value;
        } else {
            bytes.push_back(static_cast<char>(held * 16 + value));
            held = -1;
        }
    }
    if (held >= 0) {
        bytes.push_back(static_cast<char>(held * 16));
    }
    return bytes;
}

} // namespace pdfalt
