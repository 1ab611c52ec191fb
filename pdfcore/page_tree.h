#pragma once

// Finding pages by number in a document's page tree, and selecting a page with its list of
// content streams.

#include "structure.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pdfcore {

class TPDFPageTree {
public:
    // An empty tree: no root, no pages, current page 0.
    TPDFPageTree() = default;
    // A tree on the root /Pages dictionary of `store`'s document; goes to page 1 at once. New
    // objects (blank pages, content streams) get numbers through store.Numbering. The page
    // count never exceeds `maxPages` (the number of indirect objects of the document, since
    // every counted page is one), whatever /Count claims.
    TPDFPageTree(TPDFStructure& store, TPDFDictionary* root, std::int32_t maxPages);

    // /Count of the root (0 without a root; negative values give 0), at most maxPages.
    std::int32_t PageCount();
    // The page dictionary of page n (1-based), or nullptr. Kids that do not resolve to a
    // dictionary are replaced by blank pages on the way. /Kids that lead back to an ancestor
    // are not walked twice.
    TPDFDictionary* FindPage(std::int32_t n);
    // Makes page n current (an invalid n keeps the current page) and prepares its content
    // list: /Contents becomes an array of references to streams whose last item is a stream
    // marked /LC /mZrq that the library may draw into (a new one is appended when needed).
    void GoToPage(std::int32_t n);

    TPDFDictionary* Root() const { return m_root; }
    std::int32_t CurrentPage() const { return m_currentPage; }
    TPDFDictionary* CurrentPageDictionary() const { return m_currentPageDictionary; }
    // The content streams of the current page, in order; valid when ContentListReady().
    const std::vector<TPDFStream*>& ContentList() const { return m_contents; }
    bool ContentListReady() const { return m_contentListReady; }
    // The current page's /Annots array, or nullptr.
    TPDFArray* Annots() const { return m_annots; }

    // Where the last page found sits: its parent /Pages dictionary, the /Kids array and the
    // reference in it.
    TPDFDictionary* LastParent() const { return m_lastParent; }
    TPDFArray* LastKids() const { return m_lastKids; }
    TPDFIndRef* LastKidsEntry() const { return m_lastKidsEntry; }

private:
    TPDFDictionary* Walk(TPDFArray* kids, std::int32_t n, bool cacheOnTheWay);
    TPDFDictionary* MakeBlankPage(TPDFDictionary* parent);
    TPDFIndRef* MakeIndirect(TPDFObject* object);
    TPDFStream* NewContentStream(bool marked);
    void PrepareContentList();

    TPDFStructure* m_store = nullptr;
    TPDFDictionary* m_root = nullptr;
    std::int32_t m_maxPages = 0;
    std::unordered_map<std::int32_t, TPDFDictionary*> m_cache; // page number -> page
    std::int32_t m_currentPage = 0;
    TPDFDictionary* m_currentPageDictionary = nullptr;
    TPDFDictionary* m_lastParent = nullptr;
    TPDFArray* m_lastKids = nullptr;
    TPDFIndRef* m_lastKidsEntry = nullptr;
    std::vector<TPDFStream*> m_contents;
    bool m_contentListReady = false;
    TPDFArray* m_annots = nullptr;
};

} // namespace pdfcore
