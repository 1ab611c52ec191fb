/*
 * Maps page numbers to page dictionaries and prepares a page's content streams for drawing.
 * FindPage uses a flat /Kids array directly when its length matches the page count; otherwise Walk
 * descends through /Pages nodes by their /Count values. Found pages are cached by number, and
 * m_lastParent, m_lastKids and m_lastKidsEntry record where the last one sits. Dangling kids are
 * replaced by blank pages and missing content streams by empty ones, both numbered through the
 * store's Numbering callback. GoToPage takes a page from the cache or FindPage, then
 * PrepareContentList normalises /Contents and fills the content list.
 */
#include "page_tree.h"

#include "parser.h"

#include <algorithm>
#include <unordered_set>

namespace pdfcore {

namespace {

// A marked content stream that has grown beyond this is not drawn into again.
constexpr std::size_t kMarkedStreamReuseLimit = 500000;
// The name entry that marks a content stream created here as one that may be drawn into again.
constexpr std::string_view kMarkerKey = "LC";
constexpr std::string_view kMarkerValue = "mZrq";

TPDFObject* ResolveValue(TPDFObject* value) {
    if (const auto* reference = As<TPDFIndRef>(value)) {
        return reference->Resolve();
    }
    return value;
}

bool IsMarked(const TPDFStream& stream) {
    const auto* marker = As<TPDFName>(stream.Dictionary()->GetValue(kMarkerKey));
    return marker != nullptr && marker->Value == kMarkerValue;
}

} // namespace

TPDFPageTree::TPDFPageTree(TPDFStructure& store, TPDFDictionary* root, std::int32_t maxPages)
    : m_store(&store), m_root(root), m_maxPages(std::max(maxPages, 0)) {
    if (m_root != nullptr) {
        GoToPage(1);
    }
}

std::int32_t TPDFPageTree::PageCount() {
    if (m_root == nullptr) {
        return 0;
    }
    // Example: /Count 1000 with maxPages 40 gives 40; /Count -5 gives 0.
    return std::clamp(m_root->GetInteger("Count", 0), 0, m_maxPages);
}

TPDFIndRef* TPDFPageTree::MakeIndirect(TPDFObject* object) {
    // Without a Numbering callback no reference can be made, and the callers then leave the arrays
    // they would have changed as they are.
    if (!m_store->Numbering) {
        return nullptr;
    }
    const TPDFObjectId id = m_store->Numbering(object);
    return m_store->NewIndRef(id.Number, id.Generation);
}

TPDFDictionary* TPDFPageTree::MakeBlankPage(TPDFDictionary* parent) {
    TPDFDictionary* page = m_store->NewDictionary();
    page->SetValue("Type", m_store->InternName("Page"));
    // /Parent is set only for an indirect parent, since a reference needs its object number.
    if (parent != nullptr && parent->IsIndirect) {
        page->SetValue("Parent", m_store->NewIndRef(parent->ObjectNumber, parent->Generation));
    }
    page->SetValue("Resources", m_store->NewDictionary());
    page->SetValue("MediaBox", m_store->NewIntegerArray({0, 0, 612, 792}));
    page->SetValue("CropBox", m_store->NewIntegerArray({0, 0, 612, 792}));
    page->SetValue("Rotate", m_store->NewNumeric(0));
    return page;
}

TPDFDictionary* TPDFPageTree::FindPage(std::int32_t n) {
    if (n < 1 || n > PageCount()) {
        return nullptr;
    }
    // The last-location fields are reset here and then overwritten by the flat path or the walk.
    m_lastParent = m_root;
    auto* kids = As<TPDFArray>(m_root->GetValue("Kids", true));
    if (kids == nullptr) {
        return nullptr;
    }
    // Example: 10 kids with /Count 10 take page 3 from item 2. If that item is not a Page
    // dictionary, the walk runs instead and caches no pages on the way.
    const bool flat = kids->Count() == PageCount();
    if (flat) {
        // A flat tree: page n is item n - 1.
        auto* item = As<TPDFIndRef>(kids->Item(n - 1));
        m_lastKids = kids;
        m_lastKidsEntry = item;
        auto* page = As<TPDFDictionary>(ResolveValue(kids->Item(n - 1)));
        if (page != nullptr && page->GetTypeName() == "Page") {
            m_cache[n] = page;
            return page;
        }
    }
    TPDFDictionary* answer = Walk(kids, n, !flat);
    // A null answer is cached too; GoToPage ignores null cache entries and searches again.
    m_cache[n] = answer;
    return answer;
}

TPDFDictionary* TPDFPageTree::Walk(TPDFArray* kids, std::int32_t n, bool cacheOnTheWay) {
    // The walk descends without returning: once a subtree is entered, its answer is the
    // answer. So it needs no stack, and a /Kids array that leads back to an ancestor is
    // caught by remembering the /Pages dictionaries already entered.
    std::unordered_set<const TPDFDictionary*> entered{m_root};
    TPDFDictionary* parent = m_root;
    TPDFDictionary* blank = nullptr;
    // The sum is 64-bit, so adding many /Count values, each up to the int32 range, cannot
    // overflow.
    std::int64_t counted = 0;
    for (std::int32_t index = 0; index < kids->Count(); ++index) {
        auto* item = As<TPDFIndRef>(kids->Item(index));
        // Direct items are skipped and are not counted as pages.
        if (item == nullptr) {
            continue;
        }
        m_lastKids = kids;
        m_lastKidsEntry = item;
        m_lastParent = parent;
        auto* node = As<TPDFDictionary>(item->Resolve());
        if (node == nullptr) {
            // An item that leads nowhere becomes a blank page; it is not counted.
            TPDFDictionary* page = MakeBlankPage(parent);
            if (TPDFIndRef* reference = MakeIndirect(page)) {
                kids->Replace(index, reference);
                m_lastKidsEntry = reference;
            }
            // Only the first blank page of the /Kids array being walked is kept; it is returned
            // when page n is not found there.
            if (blank == nullptr) {
                blank = page;
            }
            continue;
        }
        std::string type = node->GetTypeName();
        if (type.empty() && node->IndexOf("Kids") >= 0) {
            type = "Pages";
        }
        if (type == "Pages") {
            // A /Pages node already entered is skipped without counting its pages.
            if (entered.count(node) != 0) {
                continue;
            }
            const auto* count = As<TPDFNumeric>(node->GetValue("Count", true));
            const std::int64_t k = count != nullptr ? RoundToInt32(count->Value) : 0;
            // Example: for n = 7 and kids with /Count 5 and 4, the first is passed (counted
            // becomes 5) and the second is entered, where page 7 is its second page.
            if (counted + k < n) {
                counted += k;
                continue;
            }
            // A /Pages node without a /Kids array is not entered; the loop goes on with its next
            // sibling, and its pages stay uncounted.
            if (auto* subKids = As<TPDFArray>(node->GetValue("Kids", true))) {
                entered.insert(node);
                parent = node;
                kids = subKids;
                // An index of -1 makes the loop's increment start the new array at item 0; the
                // parent's remaining items are never visited.
                index = -1;
                blank = nullptr;
            }
        } else if (type == "Page") {
            if (counted + 1 == n) {
                return node;
            }
            ++counted;
            // Pages passed before n are cached too; emplace keeps any entry already present.
            if (cacheOnTheWay && counted >= 1 && counted < n) {
                m_cache.emplace(static_cast<std::int32_t>(counted), node);
            }
        }
    }
    return blank;
}

TPDFStream* TPDFPageTree::NewContentStream(bool marked) {
    TPDFStream* stream = m_store->NewStream({}, false);
    if (marked) {
        stream->Dictionary()->SetValue(kMarkerKey, m_store->NewName(kMarkerValue));
    }
    return stream;
}

void TPDFPageTree::GoToPage(std::int32_t n) {
    if (m_root == nullptr) {
        return;
    }
    if (n < 1 || n > PageCount()) {
        // An out-of-range n falls back to the current page, which is 0 before any page was found,
        // so FindPage then returns nullptr.
        n = m_currentPage;
    }
    TPDFDictionary* page = nullptr;
    if (const auto cached = m_cache.find(n); cached != m_cache.end() && cached->second) {
        page = cached->second;
    } else {
        page = FindPage(n);
    }
    // The list is marked not ready before the lookup, so a failed lookup leaves ContentListReady
    // false while m_contents still holds the previous page's streams.
    m_contentListReady = false;
    m_currentPageDictionary = page;
    if (page == nullptr) {
        return;
    }
    m_currentPage = n;
    m_contents.clear();
    PrepareContentList();
}

void TPDFPageTree::PrepareContentList() {
    TPDFDictionary* page = m_currentPageDictionary;
    TPDFObject* contents = page->GetValue("Contents");
    m_annots = As<TPDFArray>(page->GetValue("Annots", true));

    // A page without /Contents gets an array holding one new marked stream.
    if (contents == nullptr) {
        TPDFArray* array = m_store->NewArray();
        if (TPDFIndRef* reference = MakeIndirect(NewContentStream(true))) {
            array->Add(reference);
        }
        page->SetValue("Contents", array);
        contents = array;
    } else if (auto* reference = As<TPDFIndRef>(contents)) {
        if (auto* resolved = As<TPDFArray>(reference->Resolve())) {
            contents = resolved;
        } else {
            TPDFArray* array = m_store->NewArray();
            array->Add(reference);
            page->SetValue("Contents", array);
            contents = array;
        }
    }
    auto* array = As<TPDFArray>(contents);
    if (array == nullptr) {
        return; // a direct stream: nothing to prepare
    }
    // A new marked stream is appended unless the last item already is a marked stream of at most
    // kMarkedStreamReuseLimit bytes. Example: a marked last stream of 600000 bytes gets a new one
    // after it.
    const auto* last = As<TPDFStream>(ResolveValue(array->Item(array->Count() - 1)));
    if (last == nullptr || !IsMarked(*last) || last->Data().size() > kMarkedStreamReuseLimit) {
        if (TPDFIndRef* reference = MakeIndirect(NewContentStream(true))) {
            array->Add(reference);
        }
    }
    // Items that do not resolve to a stream are replaced by new empty unmarked streams, so
    // m_contents has one stream per array item, in the same order.
    for (std::int32_t i = 0; i < array->Count(); ++i) {
        if (auto* stream = As<TPDFStream>(ResolveValue(array->Item(i)))) {
            m_contents.push_back(stream);
            continue;
        }
        TPDFStream* replacement = NewContentStream(false);
        if (TPDFIndRef* reference = MakeIndirect(replacement)) {
            array->Replace(i, reference);
        }
        m_contents.push_back(replacement);
    }
    m_contentListReady = true;
}

} // namespace pdfcore
