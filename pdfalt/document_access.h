#pragma once

#include "document_state.h"
#include "pdfalt/document.h"

namespace pdfalt {

// The library's own way to a document's state: the loader, the writer and the library's
// tests reach it here, while the public header hands it to no one else.
struct TkvDocumentAccess {
    static TkvDocumentState& State(TkvCustomPDFDocument& document) { return *document.m_state; }
    static const TkvDocumentState& State(const TkvCustomPDFDocument& document) {
        return *document.m_state;
    }
};

} // namespace pdfalt
