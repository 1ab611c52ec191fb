#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "objects.h"

namespace pdfalt {

// A growable list of (key, object) pairs that owns its objects. It is not sorted; look-ups
// return the first pair with a key. A hash index from key to positions keeps them constant
// time without changing which pair is first.
class TkvObjectList {
public:
    // Appends and returns the index. A negative key raises EInvalidID "Invalid unique ID (%d)".
    std::int32_t Add(std::int64_t key, std::unique_ptr<TkvPDFObject> object);
    // Inserts before `index` (clamped to 0..Count). A negative key raises EInvalidID.
    void Insert(std::int32_t index, std::int64_t key, std::unique_ptr<TkvPDFObject> object);
    // Index of the first pair with `key`, or -1.
    std::int32_t IndexOfKey(std::int64_t key) const;
    // The next index after `index` holding the same key, or -1; with IndexOfKey it walks
    // every pair of one key in ascending order.
    std::int32_t NextIndexOfKey(std::int32_t index) const;
    // A bad index raises EListError "List index out of bounds (%d)".
    TkvPDFObject* Item(std::int32_t index) const;
    std::int64_t KeyAt(std::int32_t index) const;

    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    // Grows by 4 while below 9, by 16 up to 64, then by a quarter.
    std::int32_t Capacity() const { return m_capacity; }

private:
    void Grow();
    void IndexAppended(std::int32_t index);
    void RebuildIndex();

    std::vector<std::pair<std::int64_t, std::unique_ptr<TkvPDFObject>>> m_items;
    // Key -> first and last index holding it; m_nextSame chains the indexes of one key.
    std::unordered_map<std::int64_t, std::pair<std::int32_t, std::int32_t>> m_index;
    std::vector<std::int32_t> m_nextSame;
    std::int32_t m_capacity = 0;
};

// What ResolveArray gives: the array to read and, when the array was made for the call (a
// single name wrapped into a one-element array), its ownership.
struct TkvResolvedArray {
    TkvPDFArrayObject* Array = nullptr;       // what the caller reads; nullptr for none
    std::unique_ptr<TkvPDFArrayObject> Owned; // set when Array was made here
};

// The indirect objects of a document, owned by the store.
class TkvPDFObjectStore {
public:
    // Appends under the object's key and returns it. nullptr raises ENullObjectError
    // "Expected PDF null object"; a negative key (negative object number) raises EInvalidID.
    TkvPDFIndirectObject* Add(std::unique_ptr<TkvPDFIndirectObject> indirect);
    // The stored object with the owner, number and generation of `object` (a reference or an
    // indirect object); nullptr for anything else or when absent.
    TkvPDFIndirectObject* Find(const TkvPDFObject* object) const;
    // Index of the stored object with these numbers, or -1.
    std::int32_t IndexOf(std::uint32_t owner, std::int32_t number, std::uint16_t generation) const;
    std::int32_t Count() const { return m_list.Count(); }
    // A bad index raises EListError.
    TkvPDFIndirectObject* Item(std::int32_t index) const;
    // Increments HighestNumber and returns it.
    std::int32_t NextNumber() { return ++HighestNumber; }

    // Follows references (through Find) and indirect objects (to their value) to a direct
    // object. nullptr when `object` is nullptr, a reference has no stored target, or the chain
    // loops (a reference that leads back to itself has no direct value).
    TkvPDFObject* Resolve(TkvPDFObject* object) const;

    // `object` when it is nullptr or already of the wanted kind; a reference is followed to
    // the stored object's value and tested again (nullptr without a stored target or in a
    // loop); any other kind raises EUnexpectedObjectError "Unexpected PDF object encountered".
    TkvPDFDictObject* ResolveDict(TkvPDFObject* object) const;
    TkvPDFIntegerObject* ResolveInteger(TkvPDFObject* object) const;
    TkvPDFNameObject* ResolveName(TkvPDFObject* object) const;
    TkvPDFStringObject* ResolveString(TkvPDFObject* object) const;
    // As the typed resolvers for arrays; a null gives no array, and a name is wrapped into a
    // new one-element array (a clone of the name) that the result owns.
    TkvResolvedArray ResolveArray(TkvPDFObject* object) const;

    std::int32_t HighestNumber = 0;

private:
    // Follows references until `object` is not one; nullptr without target or in a loop.
    TkvPDFObject* FollowReferences(TkvPDFObject* object) const;
    template <typename T> T* ResolveTyped(TkvPDFObject* object) const;

    TkvObjectList m_list;
};

} // namespace pdfalt
