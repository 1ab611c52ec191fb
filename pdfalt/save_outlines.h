#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "object_store.h"
#include "objects.h"

namespace pdfalt {

// One outline item as the writer sees it: the item's numbers, the dictionary entries it kept
// when it was read (without /Parent, /Prev, /Next, /First, /Last and /Count) and its children in
// order. The root of the tree is the outline dictionary the catalog names.
struct TkvOutlineItemView {
    std::int32_t ObjectNumber = 0; // 0 or less: none yet
    std::uint16_t Generation = 0;
    const TkvPDFDictObject* Dict = nullptr; // not owned; nullptr when nothing was kept
    bool IsClosed = false;
    std::vector<TkvOutlineItemView> Children;
};

// Outline items nest at most this deep in the written tree; deeper items are left out with
// their children. Real outlines stay within a few levels.
inline constexpr int kMaxOutlineDepth = 256;

// Rebuilds the outline tree into `saveStore` as indirect objects of `documentTag`, each marked
// as used, the root first and then the items depth first.
//
// An item without a number first takes mainStore.NextNumber() (written back into the view). An
// item whose /Dest array begins with a reference to a page that the main store does not hold in
// use is left out with its children, and its next sibling takes its place; a /Dest array that
// begins with anything but a reference or null calls `onWarning` (when set) with "Expected Page
// Indirect Reference in Outline Destination!" and keeps the item.
//
// Items get /Dest, /Title, /F and /A (copies) and /C (the resolved array) when present, then
// /Parent, /Prev and /Next among the kept items, and, with kept children, /First, /Last and
// /Count (the number of kept children, negative for a closed item). The root keeps its own
// entries and gets /First and /Last (with items) and /Count (the number of kept top-level
// items).
void RebuildOutlines(TkvOutlineItemView& root, TkvPDFObjectStore& mainStore,
                     TkvPDFObjectStore& saveStore, std::uint32_t documentTag,
                     const std::function<void(const std::string&)>& onWarning);

} // namespace pdfalt
