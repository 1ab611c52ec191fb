/*
 * Resolves the references a parsed value holds. Walk enters arrays, dictionaries, stream
 * dictionaries and indirect objects, and hands each reference to Visit. Visit either counts
 * another use of an object already in the store, or reads the object through the cross-reference
 * reader, stores it and walks its value unless that value is a stream. Recursion through Visit is
 * bounded by m_chain: references met at the bound wait in m_deferred until the outermost Walk,
 * with m_chain back at zero, drains them. Destination names and strings are swapped for clones of
 * the document's named destinations as they are met, and Lookup answers one-off questions without
 * storing what it reads.
 */
#include "reference_walker.h"

#include "document_access.h"
#include "pdfalt/errors.h"

namespace pdfalt {

namespace {

// Restores a counter when a scope ends, by exception too.
class TkvDepthGuard {
public:
    // Each guard raises the counter once and its destructor lowers it once, so m_chain equals the
    // number of Visit reads still open on the stack.
    explicit TkvDepthGuard(int& counter) : m_counter(counter) { ++m_counter; }
    ~TkvDepthGuard() { --m_counter; }
    TkvDepthGuard(const TkvDepthGuard&) = delete;
    TkvDepthGuard& operator=(const TkvDepthGuard&) = delete;

private:
    int& m_counter;
};

} // namespace

// A hex string is turned into its bytes before lookup, so the same destination written in hex or
// literal form gives the same key.
std::optional<std::string> DestinationKey(const TkvPDFObject* object) {
    if (const auto* name = As<TkvPDFNameObject>(object)) {
        return name->NameWithoutSlash();
    }
    if (const auto* string = As<TkvPDFStringObject>(object)) {
        return string->IsHex ? HexToBytes(string->Content()) : string->Content();
    }
    return std::nullopt;
}

// Only /D needs the dictionary itself: its /S is read through walker.Lookup, which may follow a
// reference and read the action type from the file.
bool IsDestinationEntry(const TkvPDFDictObject& dict, std::string_view key,
                        TkvReferenceWalker& walker) {
    if (key == "/Dest") {
        return true;
    }
    if (key != "/D") {
        return false;
    }
    // A missing /S, or one that is not a name, gives nullptr, and the /D entry is then not treated
    // as a destination.
    const auto* action = As<TkvPDFNameObject>(walker.Lookup(dict.Find("/S")));
    return action != nullptr && action->Name == "/GoTo";
}

TkvReferenceWalker::TkvReferenceWalker(TkvCustomPDFDocument& document)
    : m_document(document), m_state(TkvDocumentAccess::State(document)) {}

void TkvReferenceWalker::StatusMessage(const std::string& text) {
    if (m_document.OnStatusMessage) {
        m_document.OnStatusMessage(m_document, text);
    }
}

void TkvReferenceWalker::Warning(const std::string& text) {
    if (m_document.OnWarning) {
        m_document.OnWarning(m_document, text);
    }
}

// Only the outermost Walk drains. A Walk started while Visit is reading, such as one the
// cross-reference reader asks for through WalkReferences, sees m_chain above zero and leaves the
// deferred list to it.
void TkvReferenceWalker::Walk(TkvPDFObject& value) {
    WalkValue(value, 0);
    if (m_chain == 0) {
        Drain();
    }
}

// Pops from the back, so deferred ids are visited last in, first out. Each Visit may push more,
// and since m_chain is zero here, every popped id again gets up to kMaxChain levels of recursion.
void TkvReferenceWalker::Drain() {
    while (!m_deferred.empty()) {
        const TkvObjectId id = m_deferred.back();
        m_deferred.pop_back();
        Visit(id);
    }
}

void TkvReferenceWalker::WalkValue(TkvPDFObject& value, int depth) {
    // depth restarts at zero for each object Visit walks, so it bounds the nesting within one
    // value, not the length of a reference chain.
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
            // The substitution happens before the entry is walked, so references inside the
            // substituted array are visited too; a key with no known named destination keeps its
            // value.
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
        // References are not followed here; Visit decides between counting a use, deferring the id
        // and reading the object.
        Visit({reference.Owner, reference.ObjectNumber, reference.Generation});
        break;
    }
    default:
        break;
    }
}

void TkvReferenceWalker::Visit(const TkvObjectId& id) {
    // Zero and negative object numbers cannot name an object; they only produce a warning through
    // the document's callback.
    if (id.Number <= 0) {
        Warning(FormatMessage("Invalid Object number in PDF (%d)", id.Number));
        return;
    }
    const TkvPDFIndirectReference reference(id.Owner, id.Number, id.Generation);
    if (TkvPDFIndirectObject* stored = m_state.Store.Find(&reference)) {
        ++stored->UseCount;
        return;
    }
    // Checked after the store lookup, so an object already stored costs only a use count even at
    // the bound, and only reads are deferred. With kMaxChain 32, the 33rd nested read in a chain
    // pushes its id instead.
    if (m_chain >= kMaxChain) {
        m_deferred.push_back(id);
        return;
    }
    // The guard is taken before the read, because the read may itself walk stream dictionaries
    // through WalkReferences, and those walks must see the raised count.
    const TkvDepthGuard guard(m_chain);
    auto object = m_state.XRef->ReadObjectAt(m_state.XRef->OffsetOf(id.Number));
    if (!object) {
        return; // not in the file: the reference stays unresolved
    }
    // The object is stored under the numbers it was asked for, so that every later reference
    // finds it even when the file's object header disagrees with its table entry.
    object->Owner = reference.Owner;
    object->ObjectNumber = reference.ObjectNumber;
    object->Generation = reference.Generation;
    // Checked again because a nested walk during the read may have stored this same object. The
    // stored copy then only counts a use, and the freshly read copy is dropped when object goes
    // out of scope.
    if (TkvPDFIndirectObject* stored = m_state.Store.Find(&reference)) {
        ++stored->UseCount; // stored meanwhile, while its stream dictionary was walked
        return;
    }
    // The reference that caused the read counts as the object's first use.
    ++object->UseCount;
    TkvPDFIndirectObject* stored = m_state.Store.Add(std::move(object));
    if (stored->Value && stored->Value->Kind != TkvObjectKind::Stream) {
        // Runs with m_chain still raised, so references reached from this object count toward the
        // chain bound.
        WalkValue(*stored->Value, 0);
    }
}

TkvPDFObject* TkvReferenceWalker::Lookup(TkvPDFObject* object) {
    // Each pass takes one hop through an indirect object or a reference, so a cycle of references
    // ends with nullptr after kMaxChain hops.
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
        // An object not in the store is read without entering it. The read object is moved into
        // Scratch, so the pointer to its value stays valid after this call returns.
        auto read = m_state.XRef->ReadObjectAt(m_state.XRef->OffsetOf(reference->ObjectNumber));
        if (!read) {
            return nullptr;
        }
        object = read->Value.get();
        m_state.Scratch.push_back(std::move(read));
    }
    return nullptr; // a chain of references that does not end
}

} // namespace pdfalt
