#pragma once

// Named destinations of a document, for comparing a name with the explicit destination a
// rewrite put in its place.

#include "objects.h"

#include <string>
#include <unordered_map>

namespace pdfcore {

class TPDFDocument;

class TPDFNamedDestinations {
public:
    explicit TPDFNamedDestinations(TPDFDocument& document) : m_document(document) {}

    // The destination that a name or string names, looked up in the catalog's /Dests
    // dictionary and in the /Names /Dests name tree (a name first in the former, a string
    // first in the latter). A dictionary value gives its /D. nullptr when it names nothing.
    TPDFObject* Lookup(const TPDFObject& name);

private:
    void ReadTree();

    TPDFDocument& m_document;
    bool m_treeRead = false;
    std::unordered_map<std::string, TPDFObject*> m_tree; // first occurrence of each key wins
};

} // namespace pdfcore
