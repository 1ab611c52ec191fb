/*
 * Implements the keyed object list and the indirect-object store built on it. TkvObjectList keeps
 * pairs in insertion order in m_items, while m_index and m_nextSame chain every position of one
 * key, so look-ups stay constant time and the first pair added stays the one found.
 * TkvPDFObjectStore keys each indirect object with ObjectKey and walks that chain to tell apart
 * objects whose keys collide. It resolves references hop by hop, with a hop limit so that
 * reference loops end in nullptr.
 */
#include "object_store.h"

#include "pdfalt/errors.h"

namespace pdfalt {

namespace {

// ObjectKey returns -1 for a negative object number or a key past the int64 range, so Add and
// Insert refuse such objects here.
void CheckKey(std::int64_t key) {
    if (key < 0) {
        throw EInvalidID(FormatMessage("Invalid unique ID (%lld)", static_cast<long long>(key)));
    }
}

} // namespace

// m_capacity is the list's own count of slots, separate from the vectors' capacity; Add and Insert
// call this only when Count reaches it. From 0 it goes 4, 8, 12, then 28, 44, 60, 76, then 95 (76
// plus a quarter, 19).
void TkvObjectList::Grow() {
    if (m_capacity < 9) {
        m_capacity += 4;
    } else if (m_capacity <= 64) {
        m_capacity += 16;
    } else {
        m_capacity += m_capacity / 4;
    }
    m_items.reserve(static_cast<std::size_t>(m_capacity));
    m_nextSame.reserve(static_cast<std::size_t>(m_capacity));
}

// Must see positions in ascending order: it pushes onto m_nextSame and makes `index` the new tail
// of its key's chain. A new key starts a chain whose first and last are both `index`.
void TkvObjectList::IndexAppended(std::int32_t index) {
    m_nextSame.push_back(-1);
    const auto [found, added] =
        m_index.try_emplace(m_items[static_cast<std::size_t>(index)].first, index, index);
    if (!added) {
        m_nextSame[static_cast<std::size_t>(found->second.second)] = index;
        found->second.second = index;
    }
}

std::int32_t TkvObjectList::Add(std::int64_t key, std::unique_ptr<TkvPDFObject> object) {
    CheckKey(key);
    if (Count() == m_capacity) {
        Grow();
    }
    const std::int32_t index = Count();
    m_items.emplace_back(key, std::move(object));
    IndexAppended(index);
    return index;
}

void TkvObjectList::Insert(std::int32_t index, std::int64_t key,
                           std::unique_ptr<TkvPDFObject> object) {
    CheckKey(key);
    if (Count() == m_capacity) {
        Grow();
    }
    const std::int32_t at = index < 0 ? 0 : (index > Count() ? Count() : index);
    m_items.emplace(m_items.begin() + at, key, std::move(object));
    // Count() already includes the new pair here, so this test means it went to the end, where
    // indexing it alone keeps every chain ascending.
    if (at == Count() - 1) {
        IndexAppended(at);
    } else {
        RebuildIndex(); // every later position moved; insertions are rare
    }
}

void TkvObjectList::RebuildIndex() {
    m_index.clear();
    m_nextSame.clear();
    for (std::int32_t i = 0; i < Count(); ++i) {
        IndexAppended(i);
    }
}

std::int32_t TkvObjectList::IndexOfKey(std::int64_t key) const {
    const auto found = m_index.find(key);
    return found == m_index.end() ? -1 : found->second.first;
}

std::int32_t TkvObjectList::NextIndexOfKey(std::int32_t index) const {
    return index >= 0 && index < Count() ? m_nextSame[static_cast<std::size_t>(index)] : -1;
}

TkvPDFObject* TkvObjectList::Item(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw EListError(FormatMessage("List index out of bounds (%d)", index));
    }
    return m_items[static_cast<std::size_t>(index)].second.get();
}

std::int64_t TkvObjectList::KeyAt(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw EListError(FormatMessage("List index out of bounds (%d)", index));
    }
    return m_items[static_cast<std::size_t>(index)].first;
}

// The raw pointer is taken before the move empties `indirect`. A second object with the same
// owner, number and generation is appended too, and IndexOf goes on finding the first.
TkvPDFIndirectObject* TkvPDFObjectStore::Add(std::unique_ptr<TkvPDFIndirectObject> indirect) {
    if (!indirect) {
        throw ENullObjectError("Expected PDF null object");
    }
    TkvPDFIndirectObject* stored = indirect.get();
    const std::int64_t key =
        ObjectKey(indirect->Owner, indirect->ObjectNumber, indirect->Generation);
    m_list.Add(key, std::move(indirect));
    return stored;
}

std::int32_t TkvPDFObjectStore::IndexOf(std::uint32_t owner, std::int32_t number,
                                        std::uint16_t generation) const {
    const std::int64_t key = ObjectKey(owner, number, generation);
    // Add never stores a negative key, so such a key cannot match anything.
    if (key < 0) {
        return -1;
    }
    // Equal keys do not prove equal numbers (see ObjectKey), so each candidate is checked.
    for (std::int32_t index = m_list.IndexOfKey(key); index >= 0;
         index = m_list.NextIndexOfKey(index)) {
        // Owner 1, number 23 and owner 12, number 3, both generation 0, share key 1230, so the
        // fields themselves are compared.
        const auto* stored = static_cast<const TkvPDFIndirectObject*>(m_list.Item(index));
        if (stored->Owner == owner && stored->ObjectNumber == number &&
            stored->Generation == generation) {
            return index;
        }
    }
    return -1;
}

TkvPDFIndirectObject* TkvPDFObjectStore::Item(std::int32_t index) const {
    return static_cast<TkvPDFIndirectObject*>(m_list.Item(index));
}

TkvPDFIndirectObject* TkvPDFObjectStore::Find(const TkvPDFObject* object) const {
    std::int32_t index = -1;
    if (const auto* reference = As<TkvPDFIndirectReference>(object)) {
        index = IndexOf(reference->Owner, reference->ObjectNumber, reference->Generation);
    } else if (const auto* indirect = As<TkvPDFIndirectObject>(object)) {
        index = IndexOf(indirect->Owner, indirect->ObjectNumber, indirect->Generation);
    }
    return index < 0 ? nullptr : Item(index);
}

TkvPDFObject* TkvPDFObjectStore::FollowReferences(TkvPDFObject* object) const {
    // Each hop lands on a stored object, so more hops than stored objects means a loop.
    for (std::int32_t hops = 0; hops <= Count(); ++hops) {
        if (object == nullptr || object->Kind != TkvObjectKind::IndirectReference) {
            return object;
        }
        const TkvPDFIndirectObject* target = Find(object);
        if (target == nullptr) {
            return nullptr;
        }
        // Only references are followed; if a stored value is itself an indirect object, the next
        // pass returns it as is.
        object = target->Value.get();
    }
    return nullptr;
}

// Unlike FollowReferences, this also unwraps indirect objects to their values. It allows one step
// more, so an indirect object passed in directly can be opened on top of each stored target. A
// Null object counts as a direct value and is returned.
TkvPDFObject* TkvPDFObjectStore::Resolve(TkvPDFObject* object) const {
    for (std::int32_t hops = 0; hops <= Count() + 1; ++hops) {
        if (object == nullptr) {
            return nullptr;
        }
        if (object->Kind == TkvObjectKind::IndirectReference) {
            const TkvPDFIndirectObject* target = Find(object);
            if (target == nullptr) {
                return nullptr;
            }
            object = target->Value.get();
        } else if (object->Kind == TkvObjectKind::IndirectObject) {
            object = static_cast<TkvPDFIndirectObject*>(object)->Value.get();
        } else {
            return object;
        }
    }
    return nullptr;
}

template <typename T> T* TkvPDFObjectStore::ResolveTyped(TkvPDFObject* object) const {
    object = FollowReferences(object);
    if (object == nullptr) {
        return nullptr;
    }
    // Only the exact kind passes, so a Null object, or an Int64 object passed to ResolveInteger,
    // raises here instead of giving nullptr.
    if (object->Kind != T::kKind) {
        throw EUnexpectedObjectError("Unexpected PDF object encountered");
    }
    return static_cast<T*>(object);
}

TkvPDFDictObject* TkvPDFObjectStore::ResolveDict(TkvPDFObject* object) const {
    return ResolveTyped<TkvPDFDictObject>(object);
}

TkvPDFIntegerObject* TkvPDFObjectStore::ResolveInteger(TkvPDFObject* object) const {
    return ResolveTyped<TkvPDFIntegerObject>(object);
}

TkvPDFNameObject* TkvPDFObjectStore::ResolveName(TkvPDFObject* object) const {
    return ResolveTyped<TkvPDFNameObject>(object);
}

TkvPDFStringObject* TkvPDFObjectStore::ResolveString(TkvPDFObject* object) const {
    return ResolveTyped<TkvPDFStringObject>(object);
}

TkvResolvedArray TkvPDFObjectStore::ResolveArray(TkvPDFObject* object) const {
    TkvResolvedArray result;
    object = FollowReferences(object);
    // A missing value and an explicit Null both give Array nullptr with nothing owned.
    if (object == nullptr || object->Kind == TkvObjectKind::Null) {
        return result;
    }
    // The array holds a clone, not the stored name, so freeing Owned leaves the store untouched.
    if (object->Kind == TkvObjectKind::Name) {
        result.Owned = std::make_unique<TkvPDFArrayObject>();
        result.Owned->Add(object->Clone());
        result.Array = result.Owned.get();
        return result;
    }
    if (object->Kind != TkvObjectKind::Array) {
        throw EUnexpectedObjectError("Unexpected PDF object encountered");
    }
    // Owned stays empty; the array belongs to the store.
    result.Array = static_cast<TkvPDFArrayObject*>(object);
    return result;
}

} // namespace pdfalt
