/*
 * Builds the document state from the loaded file's trailer and catalog. Each value worth keeping
 * is resolved through the walker's Lookup, copied into the state's records (store, page list,
 * catalog record, named destinations, outline items) and handed to Walk, which stores the objects
 * that value reaches. The state is fetched once in the constructor and shared by every method.
 * ReadCatalog comes first because the other readers take its dictionary. ReadNamedDestinations
 * must run before ReadOutlines so that outline destinations can be swapped for the collected
 * arrays, and WalkPageAnnotations needs the page list ReadPageTree fills.
 */
#include "document_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "document_access.h"
#include "pdfalt/errors.h"

namespace pdfalt {

namespace {

// Outline trees and name trees are read recursively (children); deeper ones are refused.
constexpr int kMaxTreeDepth = 256;

// Returns the enum value whose position in `names` equals the name's position. A value that is not
// a name, or a name missing from the list, gives the first value (index 0). Example: /UseThumbs in
// the page-mode list gives 2.
template <typename Enum, std::size_t N>
Enum FromName(const TkvPDFObject* value, const std::array<std::string_view, N>& names) {
    if (const auto* name = As<TkvPDFNameObject>(value)) {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == name->Name) {
                return static_cast<Enum>(i);
            }
        }
    }
    return static_cast<Enum>(0);
}

} // namespace

TkvDocumentReader::TkvDocumentReader(TkvCustomPDFDocument& document, TkvReferenceWalker& walker)
    : m_document(document), m_state(TkvDocumentAccess::State(document)), m_walker(walker) {}

void TkvDocumentReader::ReadInformation() {
    // An information dictionary inside an object stream was handed over while it was
    // expanded; otherwise the trailer's /Info is read now, unless the record already holds
    // one (it then has entries, /Producer among them).
    if (!m_state.Trailer.Info || !m_state.Info.IsEmpty()) {
        return;
    }
    // A reference that leads nowhere, or to something other than a dictionary, leaves the
    // information record as it is.
    const auto* info = As<TkvPDFDictObject>(m_walker.Lookup(m_state.Trailer.Info.get()));
    if (info == nullptr) {
        return;
    }
    // The record gets its own copy, and walking that copy stores the objects its entries refer to.
    auto copy = info->CloneAs<TkvPDFDictObject>();
    m_walker.Walk(*copy);
    m_state.Info.SetDict(std::move(copy));
}

// Looks for the root object (generation 0) in the store first, then reads it from the
// cross-reference offset of its number. A root number of 0 or less with nothing stored, or a root
// that is not a dictionary, raises EPDFFileCorruptedError.
TkvPDFDictObject& TkvDocumentReader::ReadCatalog() {
    const TkvPDFIndirectReference root(m_state.Tag, m_state.Trailer.RootNumber, 0);
    TkvPDFObject* value = nullptr;
    if (TkvPDFIndirectObject* stored = m_state.Store.Find(&root)) {
        value = stored->Value.get();
    } else if (m_state.Trailer.RootNumber > 0) {
        // A catalog read from the file stays in m_fileCatalog rather than the store, so the
        // returned reference is valid for the reader's lifetime. A second call replaces it and
        // invalidates a reference returned earlier.
        m_fileCatalog =
            m_state.XRef->ReadObjectAt(m_state.XRef->OffsetOf(m_state.Trailer.RootNumber));
        value = m_fileCatalog ? m_fileCatalog->Value.get() : nullptr;
    }
    auto* catalog = As<TkvPDFDictObject>(value);
    if (catalog == nullptr) {
        throw EPDFFileCorruptedError("File is corrupted");
    }
    return *catalog;
}

// Throws EUnexpectedError when the root is not a reference, when any visited node has no /Type
// name, or when a node's type is neither /Pages nor /Page.
void TkvDocumentReader::ReadPageTree(TkvPDFObject* root) {
    // A page takes these attributes from its nearest ancestor that sets them, but only when the
    // page has none of its own.
    static constexpr std::array<std::string_view, 4> kInherited = {"/Rotate", "/MediaBox",
                                                                   "/Resources", "/CropBox"};
    // Depth first in document order with an explicit stack; a /Pages node met a second time
    // (a loop in the tree) is skipped.
    struct Node {
        TkvObjectId Id;
        // Shared by all kids of one /Pages node, so there is one clone per node rather than one
        // per kid.
        std::shared_ptr<const TkvPDFDictObject> Inherited;
    };
    const auto* rootReference = As<TkvPDFIndirectReference>(root);
    if (rootReference == nullptr) {
        throw EUnexpectedError("Unexpected Error");
    }
    std::vector<Node> stack;
    stack.push_back({{rootReference->Owner, rootReference->ObjectNumber, rootReference->Generation},
                     std::make_shared<TkvPDFDictObject>()});
    // Nodes are keyed by object number and generation only, not by owner.
    std::set<std::pair<std::int32_t, std::uint16_t>> seenNodes;
    bool promisesPages = false; // the root counts pages or names kids
    while (!stack.empty()) {
        Node node = std::move(stack.back());
        stack.pop_back();
        const TkvPDFIndirectReference reference(node.Id.Owner, node.Id.Number, node.Id.Generation);
        TkvPDFIndirectObject* stored = m_state.Store.Find(&reference);
        std::unique_ptr<TkvPDFIndirectObject> read;
        if (stored == nullptr) {
            // An object that is not yet stored is read from the file at its number's offset. It
            // joins the store only if it turns out to be a page.
            read = m_state.XRef->ReadObjectAt(m_state.XRef->OffsetOf(node.Id.Number));
        }
        TkvPDFIndirectObject* object = stored != nullptr ? stored : read.get();
        auto* dict = object ? As<TkvPDFDictObject>(object->Value.get()) : nullptr;
        const auto* type = dict ? As<TkvPDFNameObject>(dict->Find("/Type")) : nullptr;
        if (type == nullptr) {
            throw EUnexpectedError("Unexpected Error");
        }
        if (type->Name == "/Pages") {
            if (!seenNodes.insert({node.Id.Number, node.Id.Generation}).second) {
                continue;
            }
            // Only the first /Pages node processed, which is the root when the root is a /Pages
            // node, decides the promise. A root that is itself a /Page leaves it false.
            if (seenNodes.size() == 1) {
                // /Count is required but often missing or wrong, so named kids promise too.
                const auto* rootKids = As<TkvPDFArrayObject>(m_walker.Lookup(dict->Find("/Kids")));
                promisesPages =
                    IntegerValue(m_walker.Lookup(dict->Find("/Count"))).value_or(0) > 0 ||
                    (rootKids != nullptr && !rootKids->Items.empty());
            }
            // A node's own values override the inherited ones. Example: a root with /MediaBox and
            // a child /Pages with /Rotate hands both to the child's kids.
            auto inherited = node.Inherited->CloneAs<TkvPDFDictObject>();
            for (const std::string_view key : kInherited) {
                if (const TkvPDFObject* own = dict->Find(key)) {
                    inherited->SetObject(key, own->Clone());
                }
            }
            const std::shared_ptr<const TkvPDFDictObject> shared = std::move(inherited);
            const auto* kids = As<TkvPDFArrayObject>(m_walker.Lookup(dict->Find("/Kids")));
            if (kids == nullptr) {
                continue;
            }
            // Kids are pushed in reverse so that the first kid is popped first, which keeps
            // document order. Kids that are not references are skipped.
            for (auto kid = kids->Items.rbegin(); kid != kids->Items.rend(); ++kid) {
                if (const auto* kidReference = As<TkvPDFIndirectReference>(kid->get())) {
                    stack.push_back({{kidReference->Owner, kidReference->ObjectNumber,
                                      kidReference->Generation},
                                     shared});
                }
            }
            continue;
        }
        if (type->Name != "/Page") {
            throw EUnexpectedError("Unexpected Error");
        }
        // A page read from the file is stamped with the identity it was reached by and moved into
        // the store, and `object` then points at the stored copy.
        if (read) {
            read->Owner = node.Id.Owner;
            read->ObjectNumber = node.Id.Number;
            read->Generation = node.Id.Generation;
            object = m_state.Store.Add(std::move(read));
        }
        // The writer numbers only objects with a nonzero use count.
        ++object->UseCount;
        // The writer builds a new page root. Removing /Parent also keeps the walk of the page's
        // entries from climbing back into the old tree.
        dict->Delete("/Parent");
        // Inherited values are copied only for keys the page lacks.
        for (const std::string_view key : kInherited) {
            if (dict->IndexOf(key) < 0) {
                if (const TkvPDFObject* value = node.Inherited->Find(key)) {
                    dict->Add(key, value->Clone());
                }
            }
        }
        // Annotations and article beads are walked once every page is known.
        for (std::size_t i = 0; i < dict->Keys.size(); ++i) {
            if (dict->Keys[i]->Name != "/Annots" && dict->Keys[i]->Name != "/B" &&
                dict->Values[i]) {
                m_walker.Walk(*dict->Values[i]);
            }
        }
        m_state.Pages.push_back(object);
    }
    // A tree that promises pages but leads to none (its kids loop back or are not pages):
    // a saved copy would have no page at all, so the document counts as unreadable.
    if (m_state.Pages.empty() && promisesPages) {
        throw EUnexpectedError("Page tree holds no page");
    }
}

void TkvDocumentReader::AddDestination(const std::string& key, TkvPDFObject* value) {
    // A dictionary destination contributes its /D entry. Only an array is recorded, and always as
    // a copy.
    value = m_walker.Lookup(value);
    if (auto* dict = As<TkvPDFDictObject>(value)) {
        value = m_walker.Lookup(dict->Find("/D"));
    }
    if (const auto* array = As<TkvPDFArrayObject>(value)) {
        m_state.NamedDestinations.emplace(key, array->CloneAs<TkvPDFArrayObject>());
    }
}

// Visits a name-tree node and then its kids, depth first. `seen` holds resolved node dictionaries,
// so a node reached twice (for example through a loop) is read once. Depth is checked after that
// test, and more than kMaxTreeDepth levels raises ENestingTooDeep.
void TkvDocumentReader::AddNameTree(TkvPDFObject* node, std::set<const TkvPDFObject*>& seen,
                                    int depth) {
    auto* dict = As<TkvPDFDictObject>(m_walker.Lookup(node));
    if (dict == nullptr || !seen.insert(dict).second) {
        return;
    }
    if (depth > kMaxTreeDepth) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    if (const auto* names = As<TkvPDFArrayObject>(m_walker.Lookup(dict->Find("/Names")))) {
        // /Names is read as key/value pairs. With 5 items the pairs are (0,1) and (2,3), and item
        // 4 is ignored. A key that DestinationKey does not accept skips its pair.
        for (std::int32_t i = 0; i + 1 < names->Count(); i += 2) {
            if (const auto key = DestinationKey(m_walker.Lookup(names->Item(i)))) {
                AddDestination(*key, names->Item(i + 1));
            }
        }
    }
    if (const auto* kids = As<TkvPDFArrayObject>(m_walker.Lookup(dict->Find("/Kids")))) {
        for (const auto& kid : kids->Items) {
            AddNameTree(kid.get(), seen, depth + 1);
        }
    }
}

void TkvDocumentReader::ReadNamedDestinations(TkvPDFDictObject& catalog) {
    // The catalog's /Dests dictionary is read first, with keys stored without their leading slash;
    // then the /Dests tree of the /Names dictionary is read.
    if (auto* dests = As<TkvPDFDictObject>(m_walker.Lookup(catalog.Find("/Dests")))) {
        for (std::size_t i = 0; i < dests->Keys.size(); ++i) {
            AddDestination(dests->Keys[i]->NameWithoutSlash(), dests->Values[i].get());
        }
    }
    if (auto* names = As<TkvPDFDictObject>(m_walker.Lookup(catalog.Find("/Names")))) {
        std::set<const TkvPDFObject*> seen;
        AddNameTree(names->Find("/Dests"), seen, 0);
    }
}

void TkvDocumentReader::ReadForm(TkvPDFDictObject& catalog) {
    // Returns when the catalog holds no /AcroForm value.
    const std::int32_t index = catalog.IndexOf("/AcroForm");
    TkvPDFObject* form = catalog.ValueAt(index);
    if (form == nullptr) {
        return;
    }
    // A direct dictionary gets the store's next number under the document's tag, generation 0 and
    // a use count of 1. It is walked in its stored form, and the catalog record holds a reference
    // to it.
    if (form->Kind == TkvObjectKind::Dict) {
        // A form written inside the catalog becomes an object of its own, so that the
        // writer can refer to it.
        auto indirect = std::make_unique<TkvPDFIndirectObject>(
            m_state.Tag, m_state.Store.NextNumber(), 0, form->Clone());
        indirect->UseCount = 1;
        TkvPDFIndirectObject* stored = m_state.Store.Add(std::move(indirect));
        m_walker.Walk(*stored->Value);
        m_state.Catalog.AcroForm = std::make_unique<TkvPDFIndirectReference>(
            stored->Owner, stored->ObjectNumber, stored->Generation);
    } else {
        // Walking the reference stores the form dictionary, and with it every value the
        // form names (/Fields, /DR, /DA, /CO, /XFA, ...).
        m_state.Catalog.AcroForm = form->Clone();
        m_walker.Walk(*form);
    }
    m_walker.StatusMessage("AcroForms Processed");
}

// A destination given by name or by reference is replaced. A name or string that matches a
// collected destination becomes a copy of its array; otherwise a reference becomes a copy of its
// target. Absent keys and direct arrays are left alone, as are unmatched names and references that
// resolve to nothing.
void TkvDocumentReader::ConvertDestination(TkvPDFDictObject& dict, std::string_view key) {
    const std::int32_t index = dict.IndexOf(key);
    TkvPDFObject* value = dict.ValueAt(index);
    if (value == nullptr || value->Kind == TkvObjectKind::Array) {
        return;
    }
    TkvPDFObject* resolved = m_walker.Lookup(value);
    if (const auto name = DestinationKey(resolved)) {
        const auto found = m_state.NamedDestinations.find(*name);
        if (found != m_state.NamedDestinations.end()) {
            dict.SetValueAt(index, found->second->Clone());
            return;
        }
    }
    if (resolved != nullptr && resolved != value) {
        dict.SetValueAt(index, resolved->Clone());
    }
}

// Builds one sibling chain starting at `first`, sets each item's Parent, links Prev and Next, and
// reads children recursively. `seen` holds object numbers across the whole outline, so an item
// reached again from any chain ends that chain. A chain entry that is not a reference, or that
// does not resolve to a dictionary, also ends it. More than kMaxTreeDepth levels raises
// ENestingTooDeep.
std::vector<std::unique_ptr<TkvPDFOutline>>
TkvDocumentReader::ReadOutlineItems(TkvPDFObject* first, TkvPDFOutline* parent,
                                    std::set<std::int32_t>& seen, int depth) {
    if (depth > kMaxTreeDepth) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    std::vector<std::unique_ptr<TkvPDFOutline>> items;
    // `next` owns its own copy, because the /Next entry it is later taken from is deleted from the
    // item's dictionary.
    std::unique_ptr<TkvPDFObject> next = first ? first->Clone() : nullptr;
    // Siblings are followed in a loop, children recursively; an item met twice ends the
    // chain that leads back to it.
    while (const auto* reference = As<TkvPDFIndirectReference>(next.get())) {
        if (!seen.insert(reference->ObjectNumber).second) {
            break;
        }
        const auto* source = As<TkvPDFDictObject>(m_walker.Lookup(next.get()));
        if (source == nullptr) {
            break;
        }
        auto item = std::make_unique<TkvPDFOutline>();
        item->Owner = reference->Owner;
        item->ObjectNumber = reference->ObjectNumber;
        item->Generation = reference->Generation;
        item->Parent = parent;
        auto dict = source->CloneAs<TkvPDFDictObject>();
        const auto count = IntegerValue(m_walker.Lookup(dict->Find("/Count")));
        // A negative /Count marks the item closed; a missing, zero or positive count leaves it
        // open.
        item->IsClosed = count && *count < 0;
        const std::int32_t title = dict->IndexOf("/Title");
        // A /Title given by reference is replaced with a copy of the string it leads to. A
        // reference to anything other than a string stays as it is.
        if (title >= 0 && dict->ValueAt(title)->Kind != TkvObjectKind::String) {
            if (const auto* text = As<TkvPDFStringObject>(m_walker.Lookup(dict->ValueAt(title)))) {
                dict->SetValueAt(title, text->Clone());
            }
        }
        ConvertDestination(*dict, "/Dest");
        const std::int32_t action = dict->IndexOf("/A");
        // An /A entry that does not resolve to a dictionary raises EUnexpectedError. Otherwise the
        // action is kept as a resolved copy, and its /D is converted like /Dest when
        // IsDestinationEntry accepts it.
        if (action >= 0) {
            const auto* target = As<TkvPDFDictObject>(m_walker.Lookup(dict->ValueAt(action)));
            if (target == nullptr) {
                throw EUnexpectedError("Unexpected Error");
            }
            auto copy = target->CloneAs<TkvPDFDictObject>();
            if (IsDestinationEntry(*copy, "/D", m_walker)) {
                ConvertDestination(*copy, "/D");
            }
            dict->SetValueAt(action, std::move(copy));
        }
        // The tree links and the count are dropped because the item's Parent, Prev, Next, Children
        // and IsClosed fields now carry them.
        for (const char* key : {"/Parent", "/Prev", "/Count", "/Last"}) {
            dict->Delete(key);
        }
        std::unique_ptr<TkvPDFObject> child =
            dict->Find("/First") ? dict->Find("/First")->Clone() : nullptr;
        dict->Delete("/First");
        next = dict->Find("/Next") ? dict->Find("/Next")->Clone() : nullptr;
        dict->Delete("/Next");
        WalkOutlineEntries(*dict);
        // An item whose dictionary has nothing left keeps a null Dict.
        if (dict->Count() > 0) {
            item->Dict = std::move(dict);
        }
        item->Children = ReadOutlineItems(child.get(), item.get(), seen, depth + 1);
        if (!items.empty()) {
            item->Prev = items.back().get();
            items.back()->Next = item.get();
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The objects an outline entry refers to are stored like every other. A destination is left
// out: its page is either one of the document's pages (already stored) or one that the page
// tree does not hold, and then the writer drops the item.
void TkvDocumentReader::WalkOutlineEntries(TkvPDFDictObject& dict) {
    for (std::size_t i = 0; i < dict.Keys.size(); ++i) {
        if (dict.Keys[i]->Name != "/Dest" && dict.Values[i]) {
            m_walker.Walk(*dict.Values[i]);
        }
    }
}

void TkvDocumentReader::ReadOutlines(TkvPDFObject* outlines) {
    // Only an outline root given by reference is read. The reference is kept in the catalog record
    // even when it does not resolve to a dictionary.
    if (outlines == nullptr || outlines->Kind != TkvObjectKind::IndirectReference) {
        return;
    }
    m_state.Catalog.Outlines = outlines->Clone();
    const auto* root = As<TkvPDFDictObject>(m_walker.Lookup(outlines));
    if (root == nullptr) {
        return;
    }
    // The root's own entries besides its links and count stay with it.
    auto rootDict = root->CloneAs<TkvPDFDictObject>();
    for (const char* key : {"/Type", "/First", "/Last", "/Count"}) {
        rootDict->Delete(key);
    }
    WalkOutlineEntries(*rootDict);
    m_state.OutlineRoot = std::move(rootDict);
    // The root's number is marked seen from the start, so an item chain that leads back to the
    // root stops there.
    std::set<std::int32_t> seen{
        static_cast<const TkvPDFIndirectReference*>(outlines)->ObjectNumber};
    m_state.Outlines = ReadOutlineItems(root->Find("/First"), nullptr, seen, 0);
}

// Catalog entries that no record of the document holds are kept as they stand, in their
// order, and walked like the others, so the objects they reach (a structure tree, page
// labels, output intents with their profiles) are stored, counted and renumbered on save.
// /PageMode and /PageLayout are kept too: the writer gives the document's own choice
// precedence and writes a kept one only when it wrote none (/UseNone, or a name it does not
// know).
void TkvDocumentReader::ReadOtherCatalogEntries(const TkvPDFDictObject& catalog) {
    // Keys with a record of their own are left out. /Outlines and /ViewerPreferences are left out
    // only once their record exists, so this call has to follow ReadOutlines and
    // ReadDisplaySettings to avoid keeping them twice.
    static constexpr std::array<std::string_view, 7> kHeld = {
        "/Type", "/Pages", "/Metadata", "/Names", "/AcroForm", "/OpenAction", "/AA"};
    TkvPDFDictObject& others = m_state.Catalog.Others;
    for (std::size_t i = 0; i < catalog.Keys.size(); ++i) {
        const std::string& key = catalog.Keys[i]->Name;
        const TkvPDFObject* value = catalog.Values[i].get();
        const bool held = std::find(kHeld.begin(), kHeld.end(), key) != kHeld.end() ||
                          (key == "/Outlines" && m_state.Catalog.Outlines) ||
                          (key == "/ViewerPreferences" && m_state.Catalog.ViewerPreferences);
        // A key already in Others, whether repeated in the catalog or kept by an earlier call, is
        // kept once, and the first value wins.
        if (held || value == nullptr || others.IndexOf(key) >= 0) {
            continue;
        }
        others.Add(key, value->Clone());
        m_walker.Walk(*others.Values.back());
    }
}

// The depth counts references and container levels together, and more than kMaxChain raises
// ENestingTooDeep; this limit is also what ends a reference loop. Example, starting at 0: an array
// is at depth 0, the reference inside it at 1, that reference's target dictionary at 2, and the
// dictionary's values at 3.
std::unique_ptr<TkvPDFObject> TkvDocumentReader::ResolvedCopy(const TkvPDFObject& value,
                                                              int depth) {
    if (depth > TkvReferenceWalker::kMaxChain) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    if (value.Kind == TkvObjectKind::IndirectReference) {
        TkvPDFObject* target = m_walker.Lookup(const_cast<TkvPDFObject*>(&value));
        return target ? ResolvedCopy(*target, depth + 1) : std::make_unique<TkvPDFNullObject>();
    }
    if (const auto* array = As<TkvPDFArrayObject>(&value)) {
        auto copy = std::make_unique<TkvPDFArrayObject>();
        for (const auto& item : array->Items) {
            copy->Add(ResolvedCopy(*item, depth + 1));
        }
        return copy;
    }
    if (const auto* dict = As<TkvPDFDictObject>(&value)) {
        auto copy = std::make_unique<TkvPDFDictObject>();
        for (std::size_t i = 0; i < dict->Keys.size(); ++i) {
            copy->Add(dict->Keys[i]->CloneAs<TkvPDFNameObject>(),
                      ResolvedCopy(*dict->Values[i], depth + 1));
        }
        return copy;
    }
    return value.Clone();
}

void TkvDocumentReader::Status(const std::string& text) {
    m_walker.StatusMessage(text);
}

// Both names are matched by position in the lists below, so the code relies on the lists' order
// matching TkvPageMode and TkvPageLayout. An absent or unknown name gives the first value.
void TkvDocumentReader::ReadDisplaySettings(TkvPDFDictObject& catalog) {
    static constexpr std::array<std::string_view, 5> kPageModes = {
        "/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseAttachments"};
    static constexpr std::array<std::string_view, 5> kPageLayouts = {
        "/None", "/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight"};
    m_document.PageMode = FromName<TkvPageMode>(catalog.Find("/PageMode"), kPageModes);
    m_document.PageLayout = FromName<TkvPageLayout>(catalog.Find("/PageLayout"), kPageLayouts);
    if (const auto* preferences =
            As<TkvPDFDictObject>(m_walker.Lookup(catalog.Find("/ViewerPreferences")))) {
        // The record's own copy is walked, so the objects stored are those its entries reach.
        m_state.Catalog.ViewerPreferences =
            std::make_unique<TkvPDFViewerPreferences>(preferences->CloneAs<TkvPDFDictObject>());
        m_walker.Walk(m_state.Catalog.ViewerPreferences->Dict());
    }
    if (TkvPDFObject* metadata = catalog.Find("/Metadata")) {
        // The value is walked first and then kept as a copy.
        m_walker.Walk(*metadata);
        m_state.Catalog.Metadata = metadata->Clone();
    }
}

void TkvDocumentReader::WalkPageAnnotations() {
    // Pages whose value is not a dictionary are skipped.
    for (TkvPDFIndirectObject* page : m_state.Pages) {
        if (auto* dict = As<TkvPDFDictObject>(page->Value.get())) {
            for (const char* key : {"/Annots", "/B"}) {
                if (TkvPDFObject* value = dict->Find(key)) {
                    m_walker.Walk(*value);
                }
            }
        }
    }
}

void TkvDocumentReader::ReadActionsAndNames(TkvPDFDictObject& catalog) {
    // Each value is walked and then kept as a copy. /Names is kept whole, apart from the
    // destinations ReadNamedDestinations extracted from it.
    if (TkvPDFObject* value = catalog.Find("/OpenAction")) {
        m_walker.Walk(*value);
        m_state.Catalog.OpenAction = value->Clone();
    }
    if (TkvPDFObject* value = catalog.Find("/AA")) {
        m_walker.Walk(*value);
        m_state.Catalog.AA = value->Clone();
    }
    if (TkvPDFObject* names = catalog.Find("/Names")) {
        Status("Processing Name Tree...");
        m_state.Catalog.Names = names->Clone();
        m_walker.Walk(*names);
    }
}

} // namespace pdfalt
