#pragma once

#include <unordered_set>
#include <vector>

#include "object_store.h"
#include "objects.h"

namespace pdfalt {

// The indirect objects that a save actually refers to. Loading keeps every object it met,
// but some of them end up referenced by nothing that is written: the length objects of
// streams (the writer always writes a direct /Length), outline items that the rebuilt
// outline replaces, and whatever only they pointed at. Writing those would only add bytes.
class TkvReachableObjects {
public:
    // `save` (may be nullptr) is the save-time store. References resolve as the writer
    // resolves them: a main-store object in use first, then the save-time store.
    TkvReachableObjects(const TkvPDFObjectStore& main, const TkvPDFObjectStore* save)
        : m_main(main), m_save(save) {}

    // Marks everything `value` refers to, directly or through other objects.
    void AddValue(const TkvPDFObject* value);
    // Marks `object` itself (a page the page tree lists) and everything it refers to.
    void AddObject(const TkvPDFIndirectObject* object);

    bool Contains(const TkvPDFIndirectObject* object) const { return m_marked.count(object) != 0; }

private:
    const TkvPDFIndirectObject* Target(const TkvPDFIndirectReference& reference) const;
    void Drain();

    const TkvPDFObjectStore& m_main;
    const TkvPDFObjectStore* m_save;
    std::unordered_set<const TkvPDFIndirectObject*> m_marked;
    std::vector<const TkvPDFObject*> m_pending; // values still to look through
};

} // namespace pdfalt
