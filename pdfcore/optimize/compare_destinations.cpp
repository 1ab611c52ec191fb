/*
 * Resolves the named destinations of one document. A name or string is looked up in the catalog's
 * /Dests dictionary and in the /Names /Dests name tree. The tree is read into a map only on the
 * first lookup that reaches it, and is never read again. Lookup tries the place that suits the
 * key's type first and the other second, and unwraps a dictionary value to its /D entry.
 */
#include "optimize/compare_destinations.h"

#include "document.h"
#include "optimize/compare_values.h"

#include <unordered_set>
#include <vector>

namespace pdfcore {

void TPDFNamedDestinations::ReadTree() {
    // Set before anything else, so a document without a name tree is not searched again on later
    // lookups.
    m_treeRead = true;
    const auto* names = As<TPDFDictionary>(m_document.GetCatalog()->GetValue("Names", true));
    const auto* root =
        names != nullptr ? As<TPDFDictionary>(names->GetValue("Dests", true)) : nullptr;
    if (root == nullptr) {
        return;
    }
    // Iterative, and every node is read once, so a tree whose /Kids lead back stays linear.
    std::unordered_set<const TPDFDictionary*> seen{root};
    std::vector<const TPDFDictionary*> pending{root};
    while (!pending.empty()) {
        const TPDFDictionary* node = pending.back();
        pending.pop_back();
        if (const auto* pairs = As<TPDFArray>(node->GetValue("Names", true))) {
            // /Names holds flat key/value pairs; a trailing key without a value is dropped by `i +
            // 1 < Count`. A key that is not a string is skipped together with its value. emplace
            // keeps the first value of a repeated key.
            for (std::int32_t i = 0; i + 1 < pairs->Count(); i += 2) {
                if (const auto* key = As<TPDFString>(Resolved(pairs->Item(i)))) {
                    m_tree.emplace(key->Value, pairs->Item(i + 1));
                }
            }
        }
        if (const auto* kids = As<TPDFArray>(node->GetValue("Kids", true))) {
            // Kids are pushed in reverse so the stack pops them in /Kids order, giving a
            // depth-first walk in document order; the first occurrence of a key in that order is
            // the one kept.
            for (std::int32_t i = kids->Count() - 1; i >= 0; --i) {
                const auto* kid = As<TPDFDictionary>(Resolved(kids->Item(i)));
                if (kid != nullptr && seen.insert(kid).second) {
                    pending.push_back(kid);
                }
            }
        }
    }
}

TPDFObject* TPDFNamedDestinations::Lookup(const TPDFObject& name) {
    std::string key;
    const bool isName = As<TPDFName>(&name) != nullptr;
    if (isName) {
        key = As<TPDFName>(&name)->Value;
    } else if (const auto* text = As<TPDFString>(&name)) {
        key = text->Value;
    } else {
        return nullptr;
    }
    // /Dests is keyed by names, so a string's text is looked up there as a key too.
    const auto fromDests = [&]() -> TPDFObject* {
        const auto* dests = As<TPDFDictionary>(m_document.GetCatalog()->GetValue("Dests", true));
        return dests != nullptr ? dests->GetValue(key) : nullptr;
    };
    const auto fromTree = [&]() -> TPDFObject* {
        if (!m_treeRead) {
            ReadTree();
        }
        const auto found = m_tree.find(key);
        return found != m_tree.end() ? found->second : nullptr;
    };
    // For example, /Chap1 is tried in /Dests and then in the tree, while (Chap1) is tried in the
    // tree and then in /Dests.
    TPDFObject* value = isName ? fromDests() : fromTree();
    if (value == nullptr) {
        value = isName ? fromTree() : fromDests();
    }
    // A dictionary value gives its /D entry as stored, possibly a reference; any other value comes
    // back as it is.
    if (const auto* dictionary = As<TPDFDictionary>(Resolved(value))) {
        return dictionary->GetValue("D");
    }
    return value;
}

} // namespace pdfcore
