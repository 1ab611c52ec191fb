#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_state.h"

namespace pdfalt {

// The numbers a reference names, copyable where a reference object is not.
struct TkvObjectId {
    std::uint32_t Owner = 0;
    std::int32_t Number = 0;
    std::uint16_t Generation = 0;
};

// The loader's reference walk: every object a value refers to is read from the file (once)
// and stored, and a repeated reference only counts a use. It also serves the cross-reference
// reader as its host (status texts, walks of stream dictionaries and object-stream members).
class TkvReferenceWalker final : public TkvXRefHost {
public:
    explicit TkvReferenceWalker(TkvCustomPDFDocument& document);

    void StatusMessage(const std::string& text) override;
    void WalkReferences(TkvPDFObject& value) override { Walk(value); }

    // Walks `value`: arrays, dictionaries, streams and indirect objects are entered, and each
    // reference is visited. A string or name under /Dest or /D is replaced by its named
    // destination's explicit array when one is known.
    void Walk(TkvPDFObject& value);
    void Warning(const std::string& text);

    // The value `object` stands for: references are followed through the store, else by
    // reading the target from the file without storing it. nullptr when there is none.
    TkvPDFObject* Lookup(TkvPDFObject* object);

    // References are followed recursively only this many levels deep; deeper ones wait in a
    // list that the outermost walk works off, so a long chain of objects cannot exhaust the
    // call stack.
    static constexpr int kMaxChain = 32;
    // Values the walk enters are never deeper than the parser builds them; the bound guards
    // against values made some other way.
    static constexpr int kMaxDepth = 2 * TkvPDFStreamReader::kMaxNesting;

private:
    void WalkValue(TkvPDFObject& value, int depth);
    void Visit(const TkvObjectId& id);
    void Drain();

    TkvCustomPDFDocument& m_document;
    TkvDocumentState& m_state;
    int m_chain = 0;
    std::vector<TkvObjectId> m_deferred;
};

// The lookup text of a destination name: a name without its "/", a string's bytes; nullopt
// for any other value.
std::optional<std::string> DestinationKey(const TkvPDFObject* object);

// Where a named destination stands for an explicit one: under /Dest, and under /D of a GoTo
// action. The /D of a GoToR or GoToE action names a destination in another file, and other
// dictionaries use /D for their own purposes (dash arrays, bead lists, ...).
bool IsDestinationEntry(const TkvPDFDictObject& dict, std::string_view key,
                        TkvReferenceWalker& walker);

} // namespace pdfalt
