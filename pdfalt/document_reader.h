#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document_state.h"
#include "reference_walker.h"

namespace pdfalt {

// Reads the document's catalog, page tree, outlines, form, named destinations and the
// catalog's other entries into the document's state, storing (through the walker) every
// object they reach.
class TkvDocumentReader {
public:
    TkvDocumentReader(TkvCustomPDFDocument& document, TkvReferenceWalker& walker);

    // The trailer's /Info, unless an object stream already handed it over.
    void ReadInformation();
    // The catalog named by the trailer's /Root; EPDFFileCorruptedError when there is none.
    TkvPDFDictObject& ReadCatalog();
    // /PageMode, /PageLayout, /ViewerPreferences and /Metadata.
    void ReadDisplaySettings(TkvPDFDictObject& catalog);
    // Every page in document order, with inherited attributes pushed down; a tree that
    // promises pages but holds none raises EUnexpectedError "Page tree holds no page".
    void ReadPageTree(TkvPDFObject* root);
    void ReadNamedDestinations(TkvPDFDictObject& catalog);
    // The pages' annotations and article beads, walked once every page is known.
    void WalkPageAnnotations();
    void ReadForm(TkvPDFDictObject& catalog);
    // /OpenAction, /AA and /Names.
    void ReadActionsAndNames(TkvPDFDictObject& catalog);
    void ReadOutlines(TkvPDFObject* outlines);
    void ReadOtherCatalogEntries(const TkvPDFDictObject& catalog);
    // A copy of `value` with every reference replaced by its target (null when missing).
    std::unique_ptr<TkvPDFObject> ResolvedCopy(const TkvPDFObject& value, int depth);

private:
    void Status(const std::string& text);
    void AddNameTree(TkvPDFObject* node, std::set<const TkvPDFObject*>& seen, int depth);
    void AddDestination(const std::string& key, TkvPDFObject* value);
    void ConvertDestination(TkvPDFDictObject& dict, std::string_view key);
    void WalkOutlineEntries(TkvPDFDictObject& dict);
    std::vector<std::unique_ptr<TkvPDFOutline>> ReadOutlineItems(TkvPDFObject* first,
                                                                 TkvPDFOutline* parent,
                                                                 std::set<std::int32_t>& seen,
                                                                 int depth);

    TkvCustomPDFDocument& m_document;
    TkvDocumentState& m_state;
    TkvReferenceWalker& m_walker;
    std::unique_ptr<TkvPDFIndirectObject> m_fileCatalog; // a catalog read only for loading
};

} // namespace pdfalt
