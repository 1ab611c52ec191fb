/*
 * Implements the object store. Each New* factory goes through Make and AddObject, which hand
 * ownership to m_objects and record the slot index in the object, so Registered can confirm
 * ownership in constant time. Names from the shared list are interned once per store through
 * m_sharedNames. RemoveObject and ReleaseObject both end in Free, which detaches members, empties
 * the slot, trims trailing empty slots and compacts when holes outnumber live objects. Parsing and
 * resolving forward to the parser and to the Resolver callback.
 */
#include "structure.h"

#include "parser.h"

#include <algorithm>

namespace pdfcore {

namespace {

// Names that exist once per store when made through InternName. The last two are the
// library's private keys.
constexpr std::string_view kSharedNameList =
    "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents]"
    "[BaseFont][PDF][Text][ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1]"
    "[TrueType][WinAnsiEncoding][Filter][FlateDecode][Annot][URI][Goto][XYZ][BrisPDF]"
    "[BrisPDFData]";

// Registration grows the table before it is nearly full: by 1000 slots, or by half the table
// when that is more, so that registering stays amortised constant time for large files.
constexpr std::size_t kMinSpare = 100;
constexpr std::size_t kGrowStep = 1000;

// Freed objects leave empty slots; the table is compacted once they outnumber the live ones.
constexpr std::size_t kMinHolesToCompact = 1024;

} // namespace

// A hit that is not bracketed is skipped by advancing one byte. "Page", for example, first matches
// inside "[Pages]", where the next byte is 's', and is then found again as "[Page]". The size test
// keeps the closing-bracket read in range.
bool IsSharedName(std::string_view name) {
    // The bracketed text is matched as a substring of the list, as the list is one text.
    std::size_t from = 0;
    while ((from = kSharedNameList.find(name, from)) != std::string_view::npos) {
        if (from > 0 && kSharedNameList[from - 1] == '[' &&
            from + name.size() < kSharedNameList.size() &&
            kSharedNameList[from + name.size()] == ']') {
            return true;
        }
        ++from;
    }
    return false;
}

// Defaults are set in one place because the constructor calls Clear.
TPDFStructure::TPDFStructure() {
    Clear();
}

TPDFStructure::~TPDFStructure() = default;

// Shared names are cleared before the objects are destroyed, so the map never outlives the names
// it points at. The highest reference and the write depth return to 0 here.
void TPDFStructure::Clear() {
    m_sharedNames.clear();
    // Container destructors never touch their members, so the order of freeing is free.
    m_objects.clear();
    m_objects.shrink_to_fit();
    m_count = 0;
    m_highestReference = 0;
    m_precision = 4;
    m_precisionText = "0.0000";
    LineBreaks = true;
    m_writeDepth = 0;
}

// The object is owned before reserve runs, so a throwing reserve deletes it. Growth is max(1000,
// capacity/2): a capacity of 4000 with 3950 used is reserved to 6000. The slot is the size before
// push_back, so m_objects[m_slot] holds the object.
void TPDFStructure::AddObject(TPDFObject* object) {
    std::unique_ptr<TPDFObject> owned(object);
    if (m_objects.capacity() - m_objects.size() < kMinSpare) {
        m_objects.reserve(m_objects.capacity() + std::max(kGrowStep, m_objects.capacity() / 2));
    }
    object->m_slot = m_objects.size();
    m_objects.push_back(std::move(owned));
    ++m_count;
}

// Each object is built with the store as its first constructor argument and stays guarded by a
// unique_ptr until AddObject takes it.
template <class T, class... A> T* TPDFStructure::Make(A&&... args) {
    auto owned = std::unique_ptr<T>(new T(*this, std::forward<A>(args)...));
    T* object = owned.get();
    AddObject(owned.release());
    return object;
}

TPDFBoolean* TPDFStructure::NewBoolean(bool value) {
    return Make<TPDFBoolean>(value);
}

TPDFNumeric* TPDFStructure::NewNumeric(double value) {
    return Make<TPDFNumeric>(value);
}

TPDFName* TPDFStructure::NewName(std::string_view text) {
    return Make<TPDFName>(text);
}

TPDFString* TPDFStructure::NewString(std::string_view bytes, TPDFStringMode mode) {
    return Make<TPDFString>(bytes, mode);
}

TPDFDictionary* TPDFStructure::NewDictionary() {
    return Make<TPDFDictionary>();
}

TPDFArray* TPDFStructure::NewArray() {
    return Make<TPDFArray>();
}

TPDFNull* TPDFStructure::NewNull() {
    return Make<TPDFNull>();
}

// The number is recorded whether or not it will ever resolve, so HighestReferencedNumber also
// covers references to objects the file lacks.
TPDFIndRef* TPDFStructure::NewIndRef(std::int32_t number, std::int32_t generation) {
    m_highestReference = std::max(m_highestReference, number);
    return Make<TPDFIndRef>(number, generation);
}

// The dictionary is registered before the stream, so it comes first in registration order.
TPDFStream* TPDFStructure::NewStream(std::string_view bytes, bool compress) {
    TPDFStream* stream = Make<TPDFStream>(NewDictionary());
    stream->SetContent(bytes, compress);
    return stream;
}

TPDFArray* TPDFStructure::NewArrayOf(const std::vector<TPDFObject*>& objects) {
    TPDFArray* array = NewArray();
    array->Reserve(objects.size());
    for (TPDFObject* object : objects) {
        array->Add(object);
    }
    return array;
}

TPDFArray* TPDFStructure::NewIntegerArray(const std::vector<std::int32_t>& values) {
    TPDFArray* array = NewArray();
    array->Reserve(values.size());
    for (const std::int32_t value : values) {
        array->Add(NewNumeric(value));
    }
    return array;
}

TPDFArray* TPDFStructure::NewRealArray(const std::vector<double>& values) {
    TPDFArray* array = NewArray();
    array->Reserve(values.size());
    for (const double value : values) {
        array->Add(NewNumeric(value));
    }
    return array;
}

// A linear scan over every slot, so the cost grows with the store's size.
TPDFName* TPDFStructure::FindName(std::string_view text) const {
    for (const auto& slot : m_objects) {
        if (auto* name = As<TPDFName>(slot.get()); name != nullptr && name->Value == text) {
            return name;
        }
    }
    return nullptr;
}

// Text outside the shared list gets a new name on each call, marked Shared so that RemoveObject
// keeps it. Text in the list is looked up in the map, then taken from the first existing name of
// that value, which is marked shared even if NewName made it; only when neither exists is a new
// name made.
TPDFName* TPDFStructure::InternName(std::string_view text) {
    if (!IsSharedName(text)) {
        TPDFName* name = NewName(text);
        name->Shared = true;
        return name;
    }
    const std::string key(text);
    if (const auto found = m_sharedNames.find(key); found != m_sharedNames.end()) {
        return found->second;
    }
    // A shared name stays registered until Clear, so once found or made it remains the first
    // name of its value in registration order.
    TPDFName* name = FindName(text);
    if (name == nullptr) {
        name = NewName(text);
    }
    name->Shared = true;
    m_sharedNames.emplace(key, name);
    return name;
}

// The object must name this store as its owner, and its slot must be in range and hold exactly
// this pointer. Compact rewrites m_slot, so the check still holds after compaction.
bool TPDFStructure::Registered(const TPDFObject* object) const {
    return object != nullptr && object->m_owner == this && object->m_slot < m_objects.size() &&
           m_objects[object->m_slot].get() == object;
}

// Only the object itself is freed. Free lowers its members' holder counts, but the members stay
// registered.
void TPDFStructure::RemoveObject(TPDFObject* object) {
    if (!Registered(object) || object->m_holders > 0) {
        return;
    }
    if (const auto* name = As<TPDFName>(object); name != nullptr && name->Shared) {
        return;
    }
    Free(object);
}

// Only arrays, dictionaries and streams have members; every other kind yields an empty list.
std::vector<TPDFObject*> TPDFStructure::TakeMembers(TPDFObject* object) {
    switch (object->Kind) {
    case TPDFKind::Array:
        return static_cast<TPDFArray*>(object)->TakeMembers();
    case TPDFKind::Dictionary:
        return static_cast<TPDFDictionary*>(object)->TakeMembers();
    case TPDFKind::Stream:
        return static_cast<TPDFStream*>(object)->TakeMembers();
    default:
        return {};
    }
}

// Unlike RemoveObject, this cascades: any member whose holder count reaches zero is released in
// turn, unless it is a shared name or is held elsewhere.
void TPDFStructure::ReleaseObject(TPDFObject* object) {
    // Iterative, so that deep or cyclic containers made by hand cannot exhaust the stack. A
    // member is queued exactly once: when the last slot that held it lets go.
    std::vector<TPDFObject*> pending{object};
    while (!pending.empty()) {
        TPDFObject* current = pending.back();
        pending.pop_back();
        if (!Registered(current) || current->m_holders > 0) {
            continue;
        }
        if (const auto* name = As<TPDFName>(current); name != nullptr && name->Shared) {
            continue;
        }
        for (TPDFObject* member : TakeMembers(current)) {
            --member->m_holders;
            if (member->m_holders == 0) {
                pending.push_back(member);
            }
        }
        Free(current);
    }
}

// The map entry is erased only if it points at this very name, so another name of the same value
// keeps its entry. Trailing empty slots are popped, so `holes` counts only gaps between live
// objects.
void TPDFStructure::Free(TPDFObject* object) {
    for (TPDFObject* member : TakeMembers(object)) {
        --member->m_holders;
    }
    if (const auto* name = As<TPDFName>(object); name != nullptr && name->Shared) {
        if (const auto found = m_sharedNames.find(name->Value);
            found != m_sharedNames.end() && found->second == name) {
            m_sharedNames.erase(found);
        }
    }
    m_objects[object->m_slot].reset();
    --m_count;
    while (!m_objects.empty() && !m_objects.back()) {
        m_objects.pop_back();
    }
    // With 3000 slots and 1000 live objects there are 2000 holes, which is at least 1024 and more
    // than 1000, so the table compacts. With 1500 slots and 1000 live objects there are 500 holes,
    // and it does not.
    const std::size_t holes = m_objects.size() - m_count;
    if (holes >= kMinHolesToCompact && holes > m_count) {
        Compact();
    }
}

// Live slots move forward in their existing order and each object's m_slot is rewritten, which
// keeps registration order and the Registered check intact.
void TPDFStructure::Compact() {
    std::size_t next = 0;
    for (auto& slot : m_objects) {
        if (slot) {
            slot->m_slot = next;
            m_objects[next++] = std::move(slot);
        }
    }
    m_objects.resize(next);
}

TPDFObject* TPDFStructure::ParseObjectCounted(std::string_view text, std::size_t& consumed) {
    return pdfcore::ParseObjectCounted(*this, text, consumed);
}

// Same as ParseObjectCounted, except the consumed length is discarded.
TPDFObject* TPDFStructure::ParseObject(std::string_view text) {
    std::size_t consumed = 0;
    return pdfcore::ParseObjectCounted(*this, text, consumed);
}

// An empty std::function counts as unset.
TPDFObject* TPDFStructure::Resolve(std::int32_t number, std::int32_t generation) const {
    return Resolver ? Resolver(number, generation) : nullptr;
}

// Precision 3 gives "0.000"; 0 or a negative value gives "0".
void TPDFStructure::SetPrecision(std::int32_t precision) {
    m_precision = precision;
    m_precisionText =
        precision < 1 ? "0" : "0." + std::string(static_cast<std::size_t>(precision), '0');
}

} // namespace pdfcore
