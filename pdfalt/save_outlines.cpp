/*
 * Writes a fresh outline tree into the save store from a tree of item views. RebuildOutlines first
 * gives every item without an object number a new one from the main store, then builds the root
 * dictionary and, depth first, one dictionary per kept item. The numbering has to come first
 * because each dictionary refers by number to its parent, its siblings and its first and last
 * children before those are built. An item is dropped, together with its subtree, when its /Dest
 * names a page object that the main store lacks or holds with a use count of zero. Sibling links
 * and counts then skip the dropped items.
 */
#include "save_outlines.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace pdfalt {
namespace {

class TOutlineBuilder {
public:
    TOutlineBuilder(TkvPDFObjectStore& mainStore, TkvPDFObjectStore& saveStore,
                    std::uint32_t documentTag,
                    const std::function<void(const std::string&)>& onWarning)
        : m_main(mainStore), m_save(saveStore), m_tag(documentTag), m_onWarning(onWarning) {}

    // Recurses only while depth < kMaxOutlineDepth, so items down to depth 256 are numbered. That
    // is the same depth KeptChildren lets the builder reach: an item at depth 255 lists its
    // children at depth 256, and those list none of their own.
    void Number(TkvOutlineItemView& item, int depth) {
        if (item.ObjectNumber <= 0) {
            // The new number is written back into the view, so a number given here is the one
            // every reference to the item uses later.
            item.ObjectNumber = m_main.NextNumber();
        }
        if (depth < kMaxOutlineDepth) {
            for (auto& child : item.Children) {
                Number(child, depth + 1);
            }
        }
    }

    void BuildRoot(const TkvOutlineItemView& root) {
        auto dict = std::make_unique<TkvPDFDictObject>();
        dict->AddName("/Type", "/Outlines");
        // /Type is excluded so that the /Outlines name set just before stays; link entries still
        // left in the root's dictionary are skipped inside CopyOtherEntries.
        CopyOtherEntries(root, {"/Type"}, *dict);
        const std::vector<const TkvOutlineItemView*> kept = KeptChildren(root, 0);
        if (!kept.empty()) {
            dict->SetObject("/First", Reference(*kept.front()));
            dict->SetObject("/Last", Reference(*kept.back()));
        }
        // Written even when no item is kept, as 0; only kept top-level items are counted, never
        // deeper ones.
        dict->SetObject("/Count", std::make_unique<TkvPDFIntegerObject>(
                                      static_cast<std::int32_t>(kept.size())));
        Store(root, std::move(dict));
        // Top-level items are built at depth 1, one level below the root, matching the numbering.
        BuildChildren(root, kept, 1);
    }

private:
    // The entries of the item's kept dictionary that the builder does not write itself, in
    // their order (a structure element, an action's other entries, a producer's own keys).
    static void CopyOtherEntries(const TkvOutlineItemView& item,
                                 std::initializer_list<std::string_view> written,
                                 TkvPDFDictObject& dict) {
        // A view without a kept dictionary adds nothing beyond the entries the builder writes
        // itself.
        if (item.Dict == nullptr) {
            return;
        }
        for (std::size_t i = 0; i < item.Dict->Keys.size(); ++i) {
            const std::string& key = item.Dict->Keys[i]->Name;
            const bool isLink = key == "/Parent" || key == "/Prev" || key == "/Next" ||
                                key == "/First" || key == "/Last" || key == "/Count";
            // A key already present in the new dictionary is skipped, so entries the builder added
            // first take precedence and a key repeated in the source is copied only once.
            if (isLink || !item.Dict->Values[i] || dict.IndexOf(key) >= 0 ||
                std::find(written.begin(), written.end(), key) != written.end()) {
                continue;
            }
            dict.Add(key, item.Dict->Values[i]->Clone());
        }
    }

    // Needs item.Dict to be non-null; BuildChildren checks that before calling. The value is
    // cloned as found, so a reference stays a reference.
    static void CopyEntry(const TkvOutlineItemView& item, std::string_view key,
                          TkvPDFDictObject& dict) {
        if (const TkvPDFObject* value = item.Dict->Find(key)) {
            dict.Add(key, value->Clone());
        }
    }

    std::unique_ptr<TkvPDFIndirectReference> Reference(const TkvOutlineItemView& item) const {
        // References carry the document tag, so they name the objects Store files under that same
        // tag.
        return std::make_unique<TkvPDFIndirectReference>(m_tag, item.ObjectNumber, item.Generation);
    }

    void Store(const TkvOutlineItemView& item, std::unique_ptr<TkvPDFDictObject> dict) {
        auto indirect = std::make_unique<TkvPDFIndirectObject>(m_tag, item.ObjectNumber,
                                                               item.Generation, std::move(dict));
        // TkvReachableObjects only resolves save-store objects whose use count is not zero, so
        // this mark lets references to the item count as reachable.
        indirect->UseCount = 1;
        m_save.Add(std::move(indirect));
    }

    // False when the item's destination is a page that the written file will not hold.
    bool Keep(const TkvOutlineItemView& item) {
        if (item.Dict == nullptr) {
            return true;
        }
        // /Dest is resolved through the main store, so an indirect array counts. A missing /Dest,
        // or a name or string destination, keeps the item.
        const auto* dest = As<TkvPDFArrayObject>(m_main.Resolve(item.Dict->Find("/Dest")));
        if (dest == nullptr || dest->Count() == 0) {
            return true;
        }
        const TkvPDFObject* page = dest->Item(0);
        if (page != nullptr && page->Kind == TkvObjectKind::IndirectReference) {
            // For example, a /Dest of [12 0 R /Fit] whose object 12 is stored with UseCount 0
            // leaves this item and all its children out.
            const TkvPDFIndirectObject* target = m_main.Find(page);
            return target != nullptr && target->UseCount != 0;
        }
        // A null first element keeps the item silently; any other direct value keeps it but warns.
        if (page != nullptr && page->Kind != TkvObjectKind::Null && m_onWarning) {
            m_onWarning("Expected Page Indirect Reference in Outline Destination!");
        }
        return true;
    }

    std::vector<const TkvOutlineItemView*> KeptChildren(const TkvOutlineItemView& item, int depth) {
        std::vector<const TkvOutlineItemView*> kept;
        if (depth >= kMaxOutlineDepth) {
            return kept;
        }
        for (const auto& child : item.Children) {
            if (Keep(child)) {
                kept.push_back(&child);
            }
        }
        return kept;
    }

    void BuildChildren(const TkvOutlineItemView& parent,
                       const std::vector<const TkvOutlineItemView*>& kept, int depth) {
        // Items are built in sibling order, and each item's subtree is built before the next
        // sibling is.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const TkvOutlineItemView& item = *kept[i];
            auto dict = std::make_unique<TkvPDFDictObject>();
            if (item.Dict != nullptr) {
                // The written order is /Dest, /Title, /C, /F, /A; /C goes out resolved.
                CopyEntry(item, "/Dest", *dict);
                CopyEntry(item, "/Title", *dict);
                // A colour that is no array is kept as it stands rather than lost.
                if (const auto* color =
                        As<TkvPDFArrayObject>(m_main.Resolve(item.Dict->Find("/C")))) {
                    dict->Add("/C", color->Clone());
                } else {
                    CopyEntry(item, "/C", *dict);
                }
                CopyEntry(item, "/F", *dict);
                CopyEntry(item, "/A", *dict);
            }
            CopyOtherEntries(item, {"/Dest", "/Title", "/F", "/A", "/C"}, *dict);
            dict->Add("/Parent", Reference(parent));
            // Links run only among kept siblings: with A, B and C where B is dropped, A's /Next is
            // C and C's /Prev is A.
            if (i > 0) {
                dict->Add("/Prev", Reference(*kept[i - 1]));
            }
            if (i + 1 < kept.size()) {
                dict->Add("/Next", Reference(*kept[i + 1]));
            }
            // The children are filtered before the dictionary is finished, because /First, /Last
            // and /Count may name only kept children.
            const std::vector<const TkvOutlineItemView*> children = KeptChildren(item, depth);
            if (!children.empty()) {
                const auto count = static_cast<std::int32_t>(children.size());
                dict->Add("/First", Reference(*children.front()));
                dict->Add("/Last", Reference(*children.back()));
                dict->Add("/Count",
                          std::make_unique<TkvPDFIntegerObject>(item.IsClosed ? -count : count));
            }
            Store(item, std::move(dict));
            // The recursion is as deep as the written outline, which KeptChildren bounds at
            // kMaxOutlineDepth.
            BuildChildren(item, children, depth + 1);
        }
    }

    TkvPDFObjectStore& m_main;
    TkvPDFObjectStore& m_save;
    std::uint32_t m_tag;
    // A reference member: the callback only has to outlive the builder, which lives just for the
    // call to RebuildOutlines.
    const std::function<void(const std::string&)>& m_onWarning;
};

} // namespace

void RebuildOutlines(TkvOutlineItemView& root, TkvPDFObjectStore& mainStore,
                     TkvPDFObjectStore& saveStore, std::uint32_t documentTag,
                     const std::function<void(const std::string&)>& onWarning) {
    TOutlineBuilder builder(mainStore, saveStore, documentTag, onWarning);
    builder.Number(root, 0);
    builder.BuildRoot(root);
}

} // namespace pdfalt
