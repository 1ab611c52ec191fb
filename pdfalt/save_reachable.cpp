/*
 * Marks the indirect objects reachable from the values the writer starts from. AddValue and
 * AddObject push onto a pending list, and Drain works that list off without recursion, entering
 * arrays, dictionaries, stream dictionaries and indirect objects. Each reference is resolved
 * through Target. A target is looked through only when m_marked first takes it in, so shared
 * objects and cycles are walked once.
 */
#include "save_reachable.h"

namespace pdfalt {

void TkvReachableObjects::AddValue(const TkvPDFObject* value) {
    if (value != nullptr) {
        m_pending.push_back(value);
        Drain();
    }
}

void TkvReachableObjects::AddObject(const TkvPDFIndirectObject* object) {
    // Objects with a use count of zero are not marked, and insert's second member keeps an object
    // already marked from being walked again.
    if (object != nullptr && object->UseCount != 0 && m_marked.insert(object).second) {
        AddValue(object->Value.get());
    }
}

const TkvPDFIndirectObject*
TkvReachableObjects::Target(const TkvPDFIndirectReference& reference) const {
    // The main store is asked first, so when both stores answer a reference, the in-use main-store
    // object wins.
    if (const TkvPDFIndirectObject* target = m_main.Find(&reference);
        target != nullptr && target->UseCount != 0) {
        return target;
    }
    if (m_save != nullptr) {
        if (const TkvPDFIndirectObject* target = m_save->Find(&reference);
            target != nullptr && target->UseCount != 0) {
            return target;
        }
    }
    return nullptr;
}

// An explicit work list instead of recursion: reference chains in real files run to many
// thousands of objects.
void TkvReachableObjects::Drain() {
    while (!m_pending.empty()) {
        // Taking from the back walks depth first; the set of marked objects does not depend on
        // this order.
        const TkvPDFObject* value = m_pending.back();
        m_pending.pop_back();
        switch (value->Kind) {
        case TkvObjectKind::Array:
            for (const auto& item : static_cast<const TkvPDFArrayObject*>(value)->Items) {
                if (item) {
                    m_pending.push_back(item.get());
                }
            }
            break;
        case TkvObjectKind::Dict: {
            const auto* dict = static_cast<const TkvPDFDictObject*>(value);
            for (const auto& entry : dict->Values) {
                if (entry) {
                    m_pending.push_back(entry.get());
                }
            }
            break;
        }
        case TkvObjectKind::Stream: {
            // The written /Length is always direct, so a length object is not followed.
            const TkvPDFDictObject& dict = *static_cast<const TkvPDFStreamObject*>(value)->Dict;
            for (std::size_t i = 0; i < dict.Values.size(); ++i) {
                // An entry with a null key is not skipped; its value is still followed.
                if (dict.Values[i] && !(dict.Keys[i] && dict.Keys[i]->Name == "/Length")) {
                    m_pending.push_back(dict.Values[i].get());
                }
            }
            break;
        }
        case TkvObjectKind::IndirectReference:
            if (const TkvPDFIndirectObject* target =
                    Target(*static_cast<const TkvPDFIndirectReference*>(value));
                target != nullptr && m_marked.insert(target).second && target->Value) {
                m_pending.push_back(target->Value.get());
            }
            break;
        case TkvObjectKind::IndirectObject:
            // An indirect object met as a value is looked through but not itself marked; only
            // reference targets and AddObject arguments enter m_marked.
            if (const auto* inner = static_cast<const TkvPDFIndirectObject*>(value)->Value.get()) {
                m_pending.push_back(inner);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace pdfalt
