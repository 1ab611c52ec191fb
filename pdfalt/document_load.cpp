/*
 * Loads a PDF into the document's state and records which of its indirect objects are reached, and
 * how often. LoadFromBytes runs ReadStructure to read the header, the cross-reference chain and
 * the trailer. It then runs ReadDocument directly, or through TryPassword once a password has
 * configured a decryptor. ReadDocument drives a TkvDocumentReader through the catalog's parts in a
 * fixed order. Both share one TkvReferenceWalker, kept in the state as Host. Its Walk stores every
 * object a value reaches, bumps its UseCount and swaps named destinations for their arrays, while
 * its Lookup only resolves without storing. ReleaseReader drops the reader, the cross-reference
 * reader, the walker and the scratch objects once loading ends, whether it succeeded or threw.
 */
#include "document_load.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "pdfalt/errors.h"
#include "platform/files.h"

namespace pdfalt {

namespace {

// Outline trees and name trees are read recursively (children); deeper ones are refused.
constexpr int kMaxTreeDepth = 256;

// The lookup text of a destination name: a name without its "/", a string's bytes.
std::optional<std::string> DestinationKey(const TkvPDFObject* object) {
    // A name yields its text without the leading slash, so a /Dests key and a name-tree string can
    // be matched in one map.
    if (const auto* name = As<TkvPDFNameObject>(object)) {
        return name->NameWithoutSlash();
    }
    if (const auto* string = As<TkvPDFStringObject>(object)) {
        // A hex string is turned into its bytes, so it matches the same key written as a literal
        // string.
        return string->IsHex ? HexToBytes(string->Content()) : string->Content();
    }
    // Any other kind, null included, has no key, and callers then leave the value as it is.
    return std::nullopt;
}

// Where a named destination stands for an explicit one: under /Dest, and under /D of a GoTo
// action. The /D of a GoToR or GoToE action names a destination in another file, and other
// dictionaries use /D for their own purposes (dash arrays, bead lists, ...).
bool IsDestinationEntry(const TkvPDFDictObject& dict, std::string_view key,
                        TkvReferenceWalker& walker) {
    if (key == "/Dest") {
        return true;
    }
    if (key != "/D") {
        return false;
    }
    // /S is resolved through the walker, so an indirect /S name counts as well; a dictionary
    // without /S never treats its /D as a destination.
    const auto* action = As<TkvPDFNameObject>(walker.Lookup(dict.Find("/S")));
    return action != nullptr && action->Name == "/GoTo";
}

// Restores a counter when a scope ends, by exception too.
class TkvDepthGuard {
public:
    explicit TkvDepthGuard(int& counter) : m_counter(counter) { ++m_counter; }
    ~TkvDepthGuard() { --m_counter; }
    TkvDepthGuard(const TkvDepthGuard&) = delete;
    TkvDepthGuard& operator=(const TkvDepthGuard&) = delete;

private:
    // Bound to the walker's m_chain, which must outlive the guard; copying is deleted so the
    // counter is decremented exactly once.
    int& m_counter;
};

} // namespace

// The walker is owned by the state it refers to (as Host), so Reset or ReleaseReader destroys it
// along with that state reference.
TkvReferenceWalker::TkvReferenceWalker(TkvCustomPDFDocument& document)
    : m_document(document), m_state(document.State()) {}

void TkvReferenceWalker::StatusMessage(const std::string& text) {
    // Without a handler the message is dropped.
    if (m_document.OnStatusMessage) {
        m_document.OnStatusMessage(m_document, text);
    }
}

void TkvReferenceWalker::Warning(const std::string& text) {
    if (m_document.OnWarning) {
        m_document.OnWarning(m_document, text);
    }
}

// Deferred ids are drained only by the outermost call (m_chain 0); a Walk started inside a Visit
// leaves them to that call, which empties the queue before returning.
void TkvReferenceWalker::Walk(TkvPDFObject& value) {
    WalkValue(value, 0);
    if (m_chain == 0) {
        Drain();
    }
}

// Ids are taken last in, first out. Each Visit here starts at m_chain 0, so it may nest up to
// kMaxChain again and defer more ids, which this same loop then picks up.
void TkvReferenceWalker::Drain() {
    while (!m_deferred.empty()) {
        const TkvObjectId id = m_deferred.back();
        m_deferred.pop_back();
        Visit(id);
    }
}

void TkvReferenceWalker::WalkValue(TkvPDFObject& value, int depth) {
    // depth counts nesting inside one object only; Visit restarts at 0, so the nesting of objects
    // within objects is bounded separately by m_chain.
    if (depth > kMaxDepth) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    switch (value.Kind) {
    case TkvObjectKind::Array:
        for (auto& item : static_cast<TkvPDFArrayObject&>(value).Items) {
            if (item) {
                WalkValue(*item, depth + 1);
            }
        }
        break;
    case TkvObjectKind::Dict: {
        auto& dict = static_cast<TkvPDFDictObject&>(value);
        for (std::size_t i = 0; i < dict.Keys.size(); ++i) {
            auto& entry = dict.Values[i];
            if (!entry) {
                continue;
            }
            // The entry is replaced before it is walked, so the page reference inside the
            // destination array gets visited. For example, /Dest /Intro with
            // NamedDestinations["Intro"] holding [5 0 R /Fit] becomes a copy of that array, and 5
            // 0 R is stored and counted. A name without a match stays a name.
            if (IsDestinationEntry(dict, dict.Keys[i]->Name, *this)) {
                if (const auto name = DestinationKey(entry.get())) {
                    const auto found = m_state.NamedDestinations.find(*name);
                    if (found != m_state.NamedDestinations.end()) {
                        entry = found->second->Clone();
                    }
                }
            }
            WalkValue(*entry, depth + 1);
        }
        break;
    }
    case TkvObjectKind::Stream:
        WalkValue(*static_cast<TkvPDFStreamObject&>(value).Dict, depth + 1);
        break;
    case TkvObjectKind::IndirectObject:
        if (auto& inner = static_cast<TkvPDFIndirectObject&>(value).Value) {
            WalkValue(*inner, depth + 1);
        }
        break;
    case TkvObjectKind::IndirectReference: {
        const auto& reference = static_cast<const TkvPDFIndirectReference&>(value);
        // A reference is the only place where the walk leaves the current object.
        Visit({reference.Owner, reference.ObjectNumber, reference.Generation});
        break;
    }
    default:
        break;
    }
}

void TkvReferenceWalker::Visit(const TkvObjectId& id) {
    // Object numbers of zero or below are never looked up; they only raise a warning.
    if (id.Number <= 0) {
        Warning(FormatMessage("Invalid Object number in PDF (%d)", id.Number));
        return;
    }
    const TkvPDFIndirectReference reference(id.Owner, id.Number, id.Generation);
    // An object already stored is counted again but not walked again, which also ends reference
    // loops such as 1 0 R → 2 0 R → 1 0 R.
    if (TkvPDFIndirectObject* stored = m_state.Store.Find(&reference)) {
        ++stored->UseCount;
        return;
    }
    // Past kMaxChain nested Visits the id waits in m_deferred for Drain, so the call stack stays
    // bounded however long a chain of objects is.
    if (m_chain >= kMaxChain) {
        m_deferred.push_back(id);
        return;
    }
    const TkvDepthGuard guard(m_chain);
    // An object the cross-reference data cannot produce comes back null.
    auto object = m_state.XRef->ReadObjectAt(m_state.XRef->OffsetOf(id.Number));
    if (!object) {
        return; // not in the file: the reference stays unresolved
    }
    // The object is stored under the numbers it was asked for, so that every later reference
    // finds it even when the file's object header disagrees with its table entry.
    object->Owner = reference.Owner;
    object->ObjectNumber = reference.ObjectNumber;
    object->Generation = reference.Generation;
    if (TkvPDFIndirectObject* stored = m_state.Store.Find(&reference)) {
        ++stored->UseCount; // stored meanwhile, while its stream dictionary was walked
        return;
    }
    // The first reference counts too, so a stored object's UseCount equals the number of times it
    // was reached.
    ++object->UseCount;
    TkvPDFIndirectObject* stored = m_state.Store.Add(std::move(object));
    // Only non-stream values are walked from here, starting again at depth 0.
    if (stored->Value && stored->Value->Kind != TkvObjectKind::Stream) {
        WalkValue(*stored->Value, 0);
    }
}

// Resolves indirect objects and references until a direct value is reached, without storing or
// counting anything; callers use it to read entries whose objects need not be kept.
TkvPDFObject* TkvReferenceWalker::Lookup(TkvPDFObject* object) {
    for (int hops = 0; hops < kMaxChain; ++hops) {
        if (object == nullptr) {
            return nullptr;
        }
        if (object->Kind == TkvObjectKind::IndirectObject) {
            object = static_cast<TkvPDFIndirectObject*>(object)->Value.get();
            continue;
        }
        const auto* reference = As<TkvPDFIndirectReference>(object);
        if (reference == nullptr) {
            return object;
        }
        if (TkvPDFIndirectObject* stored = m_state.Store.Find(reference)) {
            object = stored->Value.get();
            continue;
        }
        // Objects read from the file for a lookup go to Scratch rather than the Store. The
        // returned pointer therefore stays valid until ReleaseReader clears Scratch, and the
        // object is not counted.
        auto read = m_state.XRef->ReadObjectAt(m_state.XRef->OffsetOf(reference->ObjectNumber));
        if (!read) {
            return nullptr;
        }
        object = read->Value.get();
        m_state.Scratch.push_back(std::move(read));
    }
    // After kMaxChain hops the lookup gives up; for example, an object that holds a reference to
    // itself ends here with null.
    return nullptr; // a chain of references that does not end
}

namespace {

// The loading steps that need both the document and its walker.
class TkvDocumentReader {
public:
    TkvDocumentReader(TkvCustomPDFDocument& document, TkvReferenceWalker& walker)
        : m_document(document), m_state(document.State()), m_walker(walker) {}

    void ReadInformation();
    TkvPDFDictObject& ReadCatalog();
    void ReadPageTree(TkvPDFObject* root);
    void ReadNamedDestinations(TkvPDFDictObject& catalog);
    void ReadForm(TkvPDFDictObject& catalog);
    void ReadOutlines(TkvPDFObject* outlines);
    void ReadOtherCatalogEntries(const TkvPDFDictObject& catalog);
    std::unique_ptr<TkvPDFObject> ResolvedCopy(const TkvPDFObject& value, int depth);

private:
    void Progress(int percentage) {
        if (m_document.OnIOProgress) {
            m_document.OnIOProgress(m_document, percentage);
        }
    }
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
    // ReadCatalog's result points into this object when the catalog is not stored, so that
    // reference is valid only while this reader lives.
    std::unique_ptr<TkvPDFIndirectObject> m_fileCatalog; // a catalog read only for loading
};

void TkvDocumentReader::ReadInformation() {
    // An information dictionary inside an object stream was handed over while it was
    // expanded; otherwise the trailer's /Info is read now, unless the record already holds
    // one (it then has entries, /Producer among them).
    if (!m_state.Trailer.Info || !m_state.Info.IsEmpty()) {
        return;
    }
    const auto* info = As<TkvPDFDictObject>(m_walker.Lookup(m_state.Trailer.Info.get()));
    if (info == nullptr) {
        return;
    }
    // The copy is walked, not the trailer's object, so the objects Info reaches are stored and
    // counted while the looked-up original stays unchanged.
    auto copy = info->CloneAs<TkvPDFDictObject>();
    m_walker.Walk(*copy);
    m_state.Info.SetDict(std::move(copy));
}

TkvPDFDictObject& TkvDocumentReader::ReadCatalog() {
    // The root is sought under the document's own Tag and generation 0.
    const TkvPDFIndirectReference root(m_state.Tag, m_state.Trailer.RootNumber, 0);
    TkvPDFObject* value = nullptr;
    if (TkvPDFIndirectObject* stored = m_state.Store.Find(&root)) {
        value = stored->Value.get();
    } else if (m_state.Trailer.RootNumber > 0) {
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

void TkvDocumentReader::ReadPageTree(TkvPDFObject* root) {
    // Values a /Page takes from its nearest /Pages ancestor when it has none of its own.
    static constexpr std::array<std::string_view, 4> kInherited = {"/Rotate", "/MediaBox",
                                                                   "/Resources", "/CropBox"};
    // Depth first in document order with an explicit stack; a /Pages node met a second time
    // (a loop in the tree) is skipped.
    struct Node {
        TkvObjectId Id;
        std::shared_ptr<const TkvPDFDictObject> Inherited;
    };
    const auto* rootReference = As<TkvPDFIndirectReference>(root);
    if (rootReference == nullptr) {
        throw EUnexpectedError("Unexpected Error");
    }
    std::vector<Node> stack;
    // The root starts with an empty inherited dictionary.
    stack.push_back({{rootReference->Owner, rootReference->ObjectNumber, rootReference->Generation},
                     std::make_shared<TkvPDFDictObject>()});
    // Keyed by object number and generation; /Page nodes are not recorded here.
    std::set<std::pair<std::int32_t, std::uint16_t>> seenNodes;
    bool promisesPages = false; // the root counts pages or names kids
    while (!stack.empty()) {
        Node node = std::move(stack.back());
        stack.pop_back();
        const TkvPDFIndirectReference reference(node.Id.Owner, node.Id.Number, node.Id.Generation);
        TkvPDFIndirectObject* stored = m_state.Store.Find(&reference);
        std::unique_ptr<TkvPDFIndirectObject> read;
        // A node that is not stored is read from the file. Only a /Page read this way is later
        // added to the Store; a /Pages node read this way is dropped at the end of the iteration.
        if (stored == nullptr) {
            read = m_state.XRef->ReadObjectAt(m_state.XRef->OffsetOf(node.Id.Number));
        }
        TkvPDFIndirectObject* object = stored != nullptr ? stored : read.get();
        auto* dict = object ? As<TkvPDFDictObject>(object->Value.get()) : nullptr;
        const auto* type = dict ? As<TkvPDFNameObject>(dict->Find("/Type")) : nullptr;
        // A node that cannot be read, is not a dictionary or has no /Type name fails the whole
        // load.
        if (type == nullptr) {
            throw EUnexpectedError("Unexpected Error");
        }
        if (type->Name == "/Pages") {
            if (!seenNodes.insert({node.Id.Number, node.Id.Generation}).second) {
                continue;
            }
            // The first node inserted is the root, so only the root decides promisesPages.
            if (seenNodes.size() == 1) {
                // /Count is required but often missing or wrong, so named kids promise too.
                const auto* rootKids = As<TkvPDFArrayObject>(m_walker.Lookup(dict->Find("/Kids")));
                // For example, a root with /Count 0 and /Kids [] promises nothing, while one
                // without /Count but with /Kids [3 0 R] does.
                promisesPages =
                    IntegerValue(m_walker.Lookup(dict->Find("/Count"))).value_or(0) > 0 ||
                    (rootKids != nullptr && !rootKids->Items.empty());
            }
            // Starts from the parent's values, which this node's own values then override.
            auto inherited = node.Inherited->CloneAs<TkvPDFDictObject>();
            for (const std::string_view key : kInherited) {
                if (const TkvPDFObject* own = dict->Find(key)) {
                    inherited->SetObject(key, own->Clone());
                }
            }
            // One inherited dictionary is shared by all kids of this node.
            const std::shared_ptr<const TkvPDFDictObject> shared = std::move(inherited);
            const auto* kids = As<TkvPDFArrayObject>(m_walker.Lookup(dict->Find("/Kids")));
            if (kids == nullptr) {
                continue;
            }
            // Kids are pushed in reverse, so [A B C] pushes C, B, A. A is then popped first and
            // its whole subtree is read before B, which gives document page order.
            for (auto kid = kids->Items.rbegin(); kid != kids->Items.rend(); ++kid) {
                // A kid that is not an indirect reference is skipped.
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
        if (read) {
            // Like Visit, the page is stored under the numbers it was asked for.
            read->Owner = node.Id.Owner;
            read->ObjectNumber = node.Id.Number;
            read->Generation = node.Id.Generation;
            object = m_state.Store.Add(std::move(read));
        }
        ++object->UseCount;
        // Removing /Parent before the walk below keeps the walk from reaching back into the /Pages
        // nodes.
        dict->Delete("/Parent");
        // An inherited value is added only where the page has none of its own.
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
        // Pages receives pages in the order the traversal meets them.
        m_state.Pages.push_back(object);
    }
    // A tree that promises pages but leads to none (its kids loop back or are not pages):
    // a saved copy would have no page at all, so the document counts as unreadable.
    if (m_state.Pages.empty() && promisesPages) {
        throw EUnexpectedError("Page tree holds no page");
    }
}

void TkvDocumentReader::AddDestination(const std::string& key, TkvPDFObject* value) {
    // Both forms are accepted: an array, or a dictionary whose /D holds the array; anything else
    // is not recorded.
    value = m_walker.Lookup(value);
    if (auto* dict = As<TkvPDFDictObject>(value)) {
        value = m_walker.Lookup(dict->Find("/D"));
    }
    if (const auto* array = As<TkvPDFArrayObject>(value)) {
        // emplace keeps the first value for a key, so a later duplicate name is ignored.
        m_state.NamedDestinations.emplace(key, array->CloneAs<TkvPDFArrayObject>());
    }
}

void TkvDocumentReader::AddNameTree(TkvPDFObject* node, std::set<const TkvPDFObject*>& seen,
                                    int depth) {
    auto* dict = As<TkvPDFDictObject>(m_walker.Lookup(node));
    // The seen check comes before the depth check. kMaxTreeDepth ends any chain of kids that the
    // set of pointers does not catch.
    if (dict == nullptr || !seen.insert(dict).second) {
        return;
    }
    if (depth > kMaxTreeDepth) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    if (const auto* names = As<TkvPDFArrayObject>(m_walker.Lookup(dict->Find("/Names")))) {
        // Entries come in key/value pairs; with Count() 5, pairs (0,1) and (2,3) are read and item
        // 4 is ignored.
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
    // /Dests is read before the name tree, so for a name found in both, the /Dests entry is kept.
    if (auto* dests = As<TkvPDFDictObject>(m_walker.Lookup(catalog.Find("/Dests")))) {
        for (std::size_t i = 0; i < dests->Keys.size(); ++i) {
            AddDestination(dests->Keys[i]->NameWithoutSlash(), dests->Values[i].get());
        }
    }
    if (auto* names = As<TkvPDFDictObject>(m_walker.Lookup(catalog.Find("/Names")))) {
        std::set<const TkvPDFObject*> seen;
        // A /Names without /Dests leads to a null node, which AddNameTree ignores.
        AddNameTree(names->Find("/Dests"), seen, 0);
    }
}

void TkvDocumentReader::ReadForm(TkvPDFDictObject& catalog) {
    const std::int32_t index = catalog.IndexOf("/AcroForm");
    TkvPDFObject* form = catalog.ValueAt(index);
    if (form == nullptr) {
        return;
    }
    // An inline form is moved into a new object under the next free number, while any other value,
    // such as a reference, is kept as given.
    if (form->Kind == TkvObjectKind::Dict) {
        // A form written inside the catalog becomes an object of its own, so that the
        // writer can refer to it.
        auto indirect = std::make_unique<TkvPDFIndirectObject>(
            m_state.Tag, m_state.Store.NextNumber(), 0, form->Clone());
        // Only the catalog refers to the new object, hence a count of one.
        indirect->UseCount = 1;
        TkvPDFIndirectObject* stored = m_state.Store.Add(std::move(indirect));
        m_walker.Walk(*stored->Value);
        m_state.Catalog.AcroForm = std::make_unique<TkvPDFIndirectReference>(
            stored->Owner, stored->ObjectNumber, stored->Generation);
    } else {
        // Walking the reference stores the form dictionary, and with it every value the
        // form names (/Fields, /DR, /DA, /CO, /XFA, ...).
        m_state.Catalog.AcroForm = form->Clone();
        // The clone is taken before the walk; walking the catalog's value stores the referenced
        // form and counts it.
        m_walker.Walk(*form);
    }
    m_walker.StatusMessage("AcroForms Processed");
}

void TkvDocumentReader::ConvertDestination(TkvPDFDictObject& dict, std::string_view key) {
    const std::int32_t index = dict.IndexOf(key);
    TkvPDFObject* value = dict.ValueAt(index);
    // An array is already an explicit destination and stays as it is.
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
    // A value that resolved to something other than itself (a reference to an array, for example)
    // is replaced by a copy of its target. A reference that resolves to nothing stays in place.
    if (resolved != nullptr && resolved != value) {
        dict.SetValueAt(index, resolved->Clone());
    }
}

std::vector<std::unique_ptr<TkvPDFOutline>>
TkvDocumentReader::ReadOutlineItems(TkvPDFObject* first, TkvPDFOutline* parent,
                                    std::set<std::int32_t>& seen, int depth) {
    if (depth > kMaxTreeDepth) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    std::vector<std::unique_ptr<TkvPDFOutline>> items;
    // The next link is held as its own clone because the dictionary it came from is edited and its
    // /Next entry deleted within the loop.
    std::unique_ptr<TkvPDFObject> next = first ? first->Clone() : nullptr;
    // Siblings are followed in a loop, children recursively; an item met twice ends the
    // chain that leads back to it.
    while (const auto* reference = As<TkvPDFIndirectReference>(next.get())) {
        // seen is shared by the whole outline, children included, and keyed by object number only.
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
        // A negative /Count marks a closed item; -3 is closed, while 3 or a missing /Count is
        // open.
        item->IsClosed = count && *count < 0;
        const std::int32_t title = dict->IndexOf("/Title");
        // A title given by reference is replaced by its string; a title already a string is kept.
        if (title >= 0 && dict->ValueAt(title)->Kind != TkvObjectKind::String) {
            if (const auto* text = As<TkvPDFStringObject>(m_walker.Lookup(dict->ValueAt(title)))) {
                dict->SetValueAt(title, text->Clone());
            }
        }
        ConvertDestination(*dict, "/Dest");
        const std::int32_t action = dict->IndexOf("/A");
        if (action >= 0) {
            const auto* target = As<TkvPDFDictObject>(m_walker.Lookup(dict->ValueAt(action)));
            if (target == nullptr) {
                // An /A that does not resolve to a dictionary fails the whole load.
                throw EUnexpectedError("Unexpected Error");
            }
            auto copy = target->CloneAs<TkvPDFDictObject>();
            // Only a GoTo action's /D is converted; GoToR and others keep theirs.
            if (IsDestinationEntry(*copy, "/D", m_walker)) {
                ConvertDestination(*copy, "/D");
            }
            dict->SetValueAt(action, std::move(copy));
        }
        // The tree links are dropped here because they are rebuilt below as Parent, Prev, Next and
        // Children pointers.
        for (const char* key : {"/Parent", "/Prev", "/Count", "/Last"}) {
            dict->Delete(key);
        }
        std::unique_ptr<TkvPDFObject> child =
            dict->Find("/First") ? dict->Find("/First")->Clone() : nullptr;
        dict->Delete("/First");
        next = dict->Find("/Next") ? dict->Find("/Next")->Clone() : nullptr;
        dict->Delete("/Next");
        WalkOutlineEntries(*dict);
        // A dictionary left with no entries is not kept, so item->Dict stays empty.
        if (dict->Count() > 0) {
            item->Dict = std::move(dict);
        }
        // Children are read with the same seen set, one level deeper.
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
    // Only a reference is taken. A direct outline dictionary leaves Catalog.Outlines empty, and
    // ReadOtherCatalogEntries then keeps /Outlines as it stands.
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
    // Seeding with the root's number ends any /First or /Next that points back at the root.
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
    // Keys read by other steps of ReadDocument, always excluded.
    static constexpr std::array<std::string_view, 7> kHeld = {
        "/Type", "/Pages", "/Metadata", "/Names", "/AcroForm", "/OpenAction", "/AA"};
    TkvPDFDictObject& others = m_state.Catalog.Others;
    for (std::size_t i = 0; i < catalog.Keys.size(); ++i) {
        const std::string& key = catalog.Keys[i]->Name;
        const TkvPDFObject* value = catalog.Values[i].get();
        // /Outlines and /ViewerPreferences count as held only when their step kept them, so this
        // must run after ReadOutlines and after the viewer preferences are read.
        const bool held =
            std::find(kHeld.begin(), kHeld.end(), key) != kHeld.end() ||
            (key == "/Outlines" && m_state.Catalog.Outlines) ||
            (key == "/ViewerPreferences" && m_state.Catalog.ViewerPreferences);
        // A key repeated in the catalog is kept only once, the first time.
        if (held || value == nullptr || others.IndexOf(key) >= 0) {
            continue;
        }
        others.Add(key, value->Clone());
        // The copy in Others is walked, so any destination names it holds are replaced there.
        m_walker.Walk(*others.Values.back());
    }
}

// Builds a deep copy in which every reference is replaced by a copy of its target, so a reader of
// the result never has to resolve.
std::unique_ptr<TkvPDFObject> TkvDocumentReader::ResolvedCopy(const TkvPDFObject& value,
                                                              int depth) {
    // depth grows by one at each level as well as at each reference followed, and the whole copy
    // is bounded by kMaxChain.
    if (depth > TkvReferenceWalker::kMaxChain) {
        throw ENestingTooDeep("PDF objects nested too deeply");
    }
    if (value.Kind == TkvObjectKind::IndirectReference) {
        TkvPDFObject* target = m_walker.Lookup(const_cast<TkvPDFObject*>(&value));
        // A reference that cannot be resolved becomes a null object.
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

// Maps a name to its index in names, cast to Enum; for example, /UseThumbs in the page-mode table
// gives 2.
template <typename Enum, std::size_t N>
Enum FromName(const TkvPDFObject* value, const std::array<std::string_view, N>& names) {
    if (const auto* name = As<TkvPDFNameObject>(value)) {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == name->Name) {
                return static_cast<Enum>(i);
            }
        }
    }
    // A missing value, a non-name or an unlisted name gives 0, the same as the table's first name.
    return static_cast<Enum>(0);
}

// Fields are read with Find only and never resolved, so dict must already hold direct values;
// ReadStructure stores a resolved copy for this.
TkvEncryptionValues EncryptionValues(const TkvPDFDictObject& dict, const TkvPDFObject* id) {
    TkvEncryptionValues values;
    if (const auto* filter = As<TkvPDFNameObject>(dict.Find("/Filter"))) {
        values.Filter = filter->Name;
    }
    values.V = IntegerValue(dict.Find("/V"));
    values.R = IntegerValue(dict.Find("/R"));
    values.Length = IntegerValue(dict.Find("/Length"));
    if (const auto* owner = As<TkvPDFStringObject>(dict.Find("/O"))) {
        values.O = owner->Text;
    }
    if (const auto* user = As<TkvPDFStringObject>(dict.Find("/U"))) {
        values.U = user->Text;
    }
    values.P = IntegerValue(dict.Find("/P"));
    if (const auto* ids = As<TkvPDFArrayObject>(id)) {
        // Only the first string of the /ID array is used.
        if (const auto* first = As<TkvPDFStringObject>(ids->Item(0))) {
            values.FileID = first->Content();
        }
    }
    return values;
}

} // namespace

TkvCustomPDFDocument::TkvCustomPDFDocument() {
    Reset();
}

TkvCustomPDFDocument::~TkvCustomPDFDocument() = default;

// A fresh state gets a new tag, so objects of the replaced state do not share its owner tag.
void TkvCustomPDFDocument::Reset() {
    m_state = std::make_unique<TkvDocumentState>();
    m_state->Tag = NextDocumentTag();
    m_state->Encryption->SetEnabled(false);
    m_state->Encryption->SetLevel(TkvPDFEncryptionLevel::el40bit);
    PDFVersion = TkvPDFVersion::pvPDF14;
    PageMode = TkvPageMode::pmNone;
    PageLayout = TkvPageLayout::plNone;
    Compression = TkvCompression{};
    ASCIIEncode = TkvASCIIEncode{};
    DecodeFiltersOnSave = false;
}

void TkvCustomPDFDocument::Unload() {
    Reset();
}

// XRef is dropped first because it was built on Reader and Host. Clearing Scratch invalidates
// every pointer that Lookup returned from a file read.
void TkvCustomPDFDocument::ReleaseReader() {
    m_state->XRef.reset();
    m_state->Host.reset();
    m_state->Reader.reset();
    m_state->Scratch.clear();
}

// The values are narrowed to 8 bits, so 256 is stored as 0.
void TkvCustomPDFDocument::SetCompression(int method, int level) {
    Compression.Enabled = 1;
    Compression.Method = static_cast<std::uint8_t>(method);
    Compression.Level = static_cast<std::uint8_t>(level);
}

bool TkvCustomPDFDocument::IsLoaded() const {
    return m_state->IsLoaded;
}
bool TkvCustomPDFDocument::IsEncrypted() const {
    return m_state->IsEncrypted;
}
bool TkvCustomPDFDocument::IsOwner() const {
    return m_state->IsOwner;
}
int TkvCustomPDFDocument::PageCount() const {
    return static_cast<int>(m_state->Pages.size());
}
std::uint32_t TkvCustomPDFDocument::DocumentTag() const {
    return m_state->Tag;
}
TkvPDFEncryptionSettings& TkvCustomPDFDocument::Encryption() {
    return *m_state->Encryption;
}
TkvPDFViewerPreferences* TkvCustomPDFDocument::ViewerPreferences() {
    return m_state->Catalog.ViewerPreferences.get();
}

void TkvCustomPDFDocument::Status(const std::string& text) {
    if (OnStatusMessage) {
        OnStatusMessage(*this, text);
    }
}

bool TkvCustomPDFDocument::LoadFromFile(const std::string& path) {
    if (IsLoaded()) {
        Unload();
    }
    // The path's bytes name the file as they stand; a name that is not UTF-8 must not be
    // converted on the way.
    std::filesystem::path file(path);
    std::string workName = path;
    // A path without an extension gets ".pdf"; "report" becomes "report.pdf" both for the check
    // and in WorkFileName.
    if (!file.has_extension()) {
        workName += ".pdf";
        file += ".pdf";
    }
    if (!std::filesystem::exists(file)) {
        throw EFileNotFound(workName + " File Not Found");
    }
    WorkFileName = workName;
    // A Filename already set is kept.
    if (Filename.empty()) {
        Filename = WorkFileName;
    }
    // A file that exists but cannot be read is reported as not found too.
    std::optional<std::string> bytes = platform::ReadWholeFile(file);
    if (!bytes) {
        throw EFileNotFound(workName + " File Not Found");
    }
    return LoadFromBytes(std::move(*bytes));
}

bool TkvCustomPDFDocument::LoadFromBytes(std::string bytes) {
    // A failed load leaves its partial state behind; it must not mix with this one.
    if (IsLoaded() || m_state->LoadStarted) {
        Unload();
    }
    m_state->LoadStarted = true;
    // The reader (and the file's bytes) live only while loading, whatever the outcome, and an
    // error leaves the document not loaded. The state is looked up at the end: an Unload on
    // the way replaces it.
    struct ReaderRelease {
        TkvCustomPDFDocument* document;
        // The exception count is taken when the guard is built; a higher count in the destructor
        // means the load is unwinding through an exception.
        int exceptions = std::uncaught_exceptions();
        ~ReaderRelease() {
            document->ReleaseReader();
            if (std::uncaught_exceptions() > exceptions) {
                // Read through the document, not a saved pointer, so it reaches the state in place
                // at that moment.
                document->m_state->IsLoaded = false;
            }
        }
    };
    const ReaderRelease release{this};
    ReadStructure(std::move(bytes));
    if (!IsEncrypted()) {
        ReadDocument();
    } else if (OnPassword) {
        std::string password;
        // There is no limit on tries: the loop ends only when the handler stops loading or a
        // password succeeds. tries tells the handler how many attempts came before.
        for (int tries = 0;; ++tries) {
            bool continueLoading = true;
            // The handler may set password and continueLoading; a false continueLoading unloads
            // the document.
            OnPassword(*this, password, continueLoading, tries);
            if (!continueLoading) {
                Unload();
                break;
            }
            if (TryPassword(password)) {
                break;
            }
        }
    } else if (!TryPassword("")) {
        Unload();
    }
    // True only when the document was read; Unload resets IsLoaded through the new state.
    return IsLoaded();
}

void TkvCustomPDFDocument::ReadStructure(std::string bytes) {
    TkvDocumentState& state = *m_state;
    state.Reader =
        std::make_unique<TkvPDFStreamReader>(std::move(bytes), state.Tag, TkvSourceKind::File);
    // The header's version replaces the one Reset set.
    PDFVersion = state.Reader->ReadHeaderVersion();
    auto walker = std::make_unique<TkvReferenceWalker>(*this);
    TkvReferenceWalker& walk = *walker;
    // The state's Host owns the walker; walk stays a plain reference for the calls below.
    state.Host = std::move(walker);
    state.XRef = std::make_unique<TkvXRefReader>(*state.Reader, state.Store, state.Trailer,
                                                 state.Info, state.Host.get());
    state.XRef->ReadChain(state.Reader->FindStartXref());

    // An /Encrypt entry that is a null object counts as not encrypted.
    const bool encrypted =
        state.Trailer.Encrypt && state.Trailer.Encrypt->Kind != TkvObjectKind::Null;
    if (!state.XRef->StreamEntries().Empty()) {
        // Object streams of an encrypted file are encrypted too: they are expanded once a
        // password has given the decryptor.
        if (encrypted) {
            state.ObjectStreamsPending = true;
        } else {
            state.XRef->ExpandObjectStreams();
        }
    }
    TkvDocumentReader reader(*this, walk);
    // An /ID given by reference is replaced by a copy of its array, or removed when it does not
    // resolve to one.
    if (state.Trailer.ID && state.Trailer.ID->Kind == TkvObjectKind::IndirectReference) {
        auto* array = As<TkvPDFArrayObject>(walk.Lookup(state.Trailer.ID.get()));
        state.Trailer.ID = array ? array->Clone() : nullptr;
    }
    // The highest number comes from the cross-reference part that the chain started with.
    state.Store.HighestNumber = state.XRef->StartIsStream() ? state.XRef->StreamEntries().Count()
                                                            : state.XRef->Table().Count();
    if (encrypted) {
        // The encryption dictionary is kept as a resolved copy, since EncryptionValues reads its
        // fields without lookups.
        state.Trailer.Encrypt = reader.ResolvedCopy(*state.Trailer.Encrypt, 0);
        state.IsEncrypted = true;
    }
    // Set before any page is read. An encrypted file whose password fails is unloaded by
    // LoadFromBytes, and an exception later resets the flag through its guard.
    state.IsLoaded = true;
}

bool TkvCustomPDFDocument::TryPassword(const std::string& password) {
    TkvDocumentState& state = *m_state;
    const auto* dict = As<TkvPDFDictObject>(state.Trailer.Encrypt.get());
    if (!state.Reader || !state.IsEncrypted || dict == nullptr) {
        return false;
    }
    auto decryptor = std::make_unique<TkvPDFDecrypt>();
    decryptor->Configure(EncryptionValues(*dict, state.Trailer.ID.get()));
    TkvPDFEncryptionSettings& settings = *state.Encryption;
    // The file's level and permissions are taken before the password is checked, so editable
    // settings hold them even when the check fails.
    if (settings.Editable()) {
        settings.SetEnabled(true);
        settings.SetLevel(decryptor->EncryptionLevel());
        settings.SetUserPermissions(decryptor->PermissionsFromP());
    }
    // The reader gets the decryptor before the check and loses it on failure, since the decryptor
    // is destroyed when this call returns.
    state.Reader->Decryptor = decryptor.get();
    if (!decryptor->CheckPassword(password, settings)) {
        state.Reader->Decryptor = nullptr;
        return false;
    }
    state.IsOwner = decryptor->IsOwner;
    // On success the state owns the decryptor, so the reader's pointer stays valid.
    state.Decryptor = std::move(decryptor);
    // Pending object streams are expanded only now that a decryptor exists.
    if (state.ObjectStreamsPending) {
        state.ObjectStreamsPending = false;
        state.XRef->ExpandObjectStreams();
    }
    ReadDocument();
    return true;
}

void TkvCustomPDFDocument::ReadDocument() {
    TkvDocumentState& state = *m_state;
    auto& walker = static_cast<TkvReferenceWalker&>(*state.Host);
    TkvDocumentReader reader(*this, walker);
    const auto progress = [this](int percentage) {
        if (OnIOProgress) {
            OnIOProgress(*this, percentage);
        }
    };
    if (OnBeginRead) {
        OnBeginRead(*this);
    }
    // The order matters: destinations are read after the page tree and before annotations, the
    // form, the actions and outlines are walked, so their destination names can be replaced; other
    // catalog entries come last.
    reader.ReadInformation();
    TkvPDFDictObject& catalog = reader.ReadCatalog();
    static constexpr std::array<std::string_view, 5> kPageModes = {
        "/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseAttachments"};
    static constexpr std::array<std::string_view, 5> kPageLayouts = {
        "/None", "/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight"};
    // An unknown name gives the same value as /UseNone or /None.
    PageMode = FromName<TkvPageMode>(catalog.Find("/PageMode"), kPageModes);
    PageLayout = FromName<TkvPageLayout>(catalog.Find("/PageLayout"), kPageLayouts);
    if (const auto* preferences =
            As<TkvPDFDictObject>(walker.Lookup(catalog.Find("/ViewerPreferences")))) {
        state.Catalog.ViewerPreferences =
            std::make_unique<TkvPDFViewerPreferences>(preferences->CloneAs<TkvPDFDictObject>());
        // The walk runs on the copy the preferences object holds.
        walker.Walk(state.Catalog.ViewerPreferences->Dict());
    }
    if (TkvPDFObject* metadata = catalog.Find("/Metadata")) {
        // Walked before cloning, so the clone takes any values the walk replaced.
        walker.Walk(*metadata);
        state.Catalog.Metadata = metadata->Clone();
    }

    progress(10);
    Status("Traversing Pages...");
    reader.ReadPageTree(catalog.Find("/Pages"));
    progress(75);

    if (catalog.Find("/Dests") != nullptr) {
        Status("Processing Destinations");
    }
    reader.ReadNamedDestinations(catalog);
    progress(30);

    Status("Processing Annotations...");
    // Annotations and beads are walked only now, with NamedDestinations filled, so names in link
    // annotations are replaced by their arrays.
    for (TkvPDFIndirectObject* page : state.Pages) {
        if (auto* dict = As<TkvPDFDictObject>(page->Value.get())) {
            for (const char* key : {"/Annots", "/B"}) {
                if (TkvPDFObject* value = dict->Find(key)) {
                    walker.Walk(*value);
                }
            }
        }
    }
    progress(90);

    reader.ReadForm(catalog);
    // The actions are walked before cloning, so the copies hold converted destinations.
    for (const char* key : {"/OpenAction", "/AA"}) {
        if (TkvPDFObject* value = catalog.Find(key)) {
            walker.Walk(*value);
            (key[1] == 'O' ? state.Catalog.OpenAction : state.Catalog.AA) = value->Clone();
        }
    }
    if (TkvPDFObject* names = catalog.Find("/Names")) {
        Status("Processing Name Tree...");
        state.Catalog.Names = names->Clone();
        walker.Walk(*names);
    }
    progress(60);

    Status("Reading Outlines...");
    reader.ReadOutlines(catalog.Find("/Outlines"));
    reader.ReadOtherCatalogEntries(catalog);
    progress(100);

    // The reader is released as soon as reading ends; LoadFromBytes's guard releases it again at
    // no cost.
    ReleaseReader();
    state.IsLoaded = true;
    Status(FormatMessage("Document read complete. Pages read = %d", PageCount()));
    if (OnEndRead) {
        OnEndRead(*this);
    }
}

} // namespace pdfalt
