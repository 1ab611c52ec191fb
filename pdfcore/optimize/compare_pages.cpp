/*
 * Flattens a document's page tree into page entries and joins a page's content streams into one
 * decoded byte string. CollectPages walks /Kids with an explicit stack of frames, each carrying
 * the inheritable values gathered on the way down. Inherit lays a node's own set values over
 * those. Items that resolve to nothing become fresh blank pages added to the document's store.
 * JoinedContent decodes each stream's exact front filters and stops as soon as one stream or the
 * joined total passes the bound.
 */
#include "optimize/compare_pages.h"

#include "document.h"
#include "optimize/compare_streams.h"
#include "optimize/compare_values.h"

#include <cstdint>
#include <unordered_set>

namespace pdfcore {

namespace {

// A value that counts as set: present and not null (a reference to nothing is null).
TPDFObject* SetValue(const TPDFDictionary& dictionary, std::string_view key) {
    TPDFObject* value = dictionary.GetValue(key);
    // A key holding null, or a reference that resolves to nothing, counts as unset, so an
    // ancestor's value shows through.
    return ValueOf(value) != nullptr ? value : nullptr;
}

// The entry with the node's own inheritable values over those it inherits.
TPDFPageEntry Inherit(const TPDFDictionary& node, TPDFPageEntry inherited) {
    // Overwrites only the keys the node sets; every other field keeps the inherited value.
    const auto own = [&node](std::string_view key, TPDFObject*& value) {
        if (TPDFObject* set = SetValue(node, key)) {
            value = set;
        }
    };
    own("Resources", inherited.Resources);
    own("MediaBox", inherited.MediaBox);
    own("CropBox", inherited.CropBox);
    own("Rotate", inherited.Rotate);
    return inherited;
}

// The page the page tree puts where a /Kids item leads nowhere.
TPDFDictionary* BlankPage(TPDFStructure& store) {
    TPDFDictionary* page = store.NewDictionary();
    page->SetValue("Type", store.InternName("Page"));
    page->SetValue("Resources", store.NewDictionary());
    // 0 0 612 792 is US Letter in points, the same box for MediaBox and CropBox.
    page->SetValue("MediaBox", store.NewIntegerArray({0, 0, 612, 792}));
    page->SetValue("CropBox", store.NewIntegerArray({0, 0, 612, 792}));
    page->SetValue("Rotate", store.NewNumeric(0));
    return page;
}

// One /Kids array being walked: the index of its next item and the values its children inherit.
struct TKidsFrame {
    const TPDFArray* Kids = nullptr;
    std::int32_t Next = 0;
    TPDFPageEntry Inherited;
};

} // namespace

std::vector<TPDFPageEntry> CollectPages(TPDFDocument& document) {
    std::vector<TPDFPageEntry> pages;
    TPDFDictionary* root = document.GetPagesRoot();
    const auto* rootKids = root != nullptr ? As<TPDFArray>(root->GetValue("Kids", true)) : nullptr;
    if (rootKids == nullptr) {
        return pages;
    }
    // The root is marked entered, so a /Kids item leading back to it is not walked again.
    std::unordered_set<const TPDFDictionary*> entered{root};
    // The root's own values start the inherited set for its children.
    std::vector<TKidsFrame> stack{{rootKids, 0, Inherit(*root, {})}};
    while (!stack.empty()) {
        TKidsFrame& frame = stack.back();
        // Every item of this array is done, so the walk returns to the parent's array.
        if (frame.Next >= frame.Kids->Count()) {
            stack.pop_back();
            continue;
        }
        // Next advances before any branch, so each item is looked at once whatever follows.
        const auto* item = As<TPDFIndRef>(frame.Kids->Item(frame.Next++));
        // Direct dictionaries in /Kids are passed over, as the page tree does.
        if (item == nullptr) {
            continue;
        }
        auto* node = As<TPDFDictionary>(item->Resolve());
        if (node == nullptr) {
            TPDFDictionary* blank = BlankPage(document.Structure());
            // A blank page inherits nothing from its parent: it starts from an entry with only
            // Page set and takes its own Resources, boxes and Rotate.
            pages.push_back(Inherit(*blank, TPDFPageEntry{blank}));
            continue;
        }
        const std::string type = node->GetTypeName();
        if (type == "Page") {
            TPDFPageEntry entry = Inherit(*node, frame.Inherited);
            entry.Page = node;
            pages.push_back(entry);
        } else if (type == "Pages" || (type.empty() && node->IndexOf("Kids") >= 0)) {
            // A node met again is skipped whole, so a cycle ends. A /Page leaf has no such check
            // and counts each time it is listed.
            const auto* kids = As<TPDFArray>(node->GetValue("Kids", true));
            if (kids != nullptr && entered.insert(node).second) {
                const TPDFPageEntry inherited = Inherit(*node, frame.Inherited);
                // push_back may reallocate the stack, so the next round takes a fresh back()
                // rather than reusing `frame`.
                stack.push_back(TKidsFrame{kids, 0, inherited}); // `frame` is stale from here
            }
        }
    }
    return pages;
}

std::vector<const TPDFStream*> ContentStreams(const TPDFDictionary& page) {
    std::vector<const TPDFStream*> streams;
    // /Contents is resolved and may be a stream or an array; each array item is resolved on its
    // own.
    TPDFObject* contents = page.GetValue("Contents", true);
    if (const auto* stream = As<TPDFStream>(contents)) {
        streams.push_back(stream);
    } else if (const auto* array = As<TPDFArray>(contents)) {
        for (TPDFObject* item : array->Items()) {
            if (const auto* itemStream = As<TPDFStream>(Resolved(item))) {
                streams.push_back(itemStream);
            }
        }
    }
    return streams;
}

TPDFPageContent JoinedContent(const std::vector<const TPDFStream*>& streams,
                              std::size_t maxOutput) {
    TPDFPageContent content;
    for (const TPDFStream* stream : streams) {
        TPDFComparableData data =
            DecodeForComparison(*stream, ReadCompareChain(*stream->Dictionary()), maxOutput);
        // The bound is checked before appending, with the line feeds not counted. For example,
        // maxOutput 100 with 60 bytes joined and a 50-byte stream next ends the join: the bytes so
        // far are returned with LimitReached set.
        if (data.LimitReached || content.Bytes.size() + data.Bytes.size() > maxOutput) {
            content.LimitReached = true;
            return content;
        }
        // Empty streams add no separator, so [A, empty, B] joins as "A\nB", the same as [A, B].
        if (data.Bytes.empty()) {
            continue;
        }
        if (!content.Bytes.empty()) {
            content.Bytes += '\n';
        }
        content.Bytes += data.Bytes;
    }
    return content;
}

} // namespace pdfcore
