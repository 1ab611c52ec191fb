/*
 * Indexes the indirect objects reachable from the trailer's /Root and /Info, giving each distinct
 * body one node and walking them through a work list, so shared and cyclic objects are visited
 * once. Follow resolves a reference by object number and caches the answer in m_target. When
 * loading has altered a page's content array, it reparses that object from the file text. Once the
 * walk is done, CollectPages descends /Kids from the catalog's /Pages to list the page nodes in
 * order. The two writer functions turn direct values into compact text and hand every reference to
 * a caller-supplied callback.
 */
#include "optimize/document_graph.h"

#include "document.h"
#include "objects.h"
#include "parser.h"

namespace pdfcore {

namespace {

bool IsNull(const TPDFObject* body) {
    // A missing body and a parsed null are treated alike, so a reference to either gets no node
    // and maps to -1.
    return body == nullptr || body->Kind == TPDFKind::Null;
}

const TPDFDictionary* DictionaryOf(const TPDFObject* body) {
    // A stream carries its type in its own dictionary, so the page and page-tree flags can come
    // from either kind of body.
    if (const auto* stream = As<TPDFStream>(body)) {
        return stream->Dictionary();
    }
    return As<TPDFDictionary>(body);
}

// Loading goes to the first page, which gives that page a content array ending in an empty
// stream marked /LC /mZrq for the library to draw into. Nothing in the file holds it.
bool EndsInMarkedStream(const TPDFArray& contents) {
    // Only the last element is checked, and a reference there is resolved so that both direct and
    // indirect streams are recognised.
    TPDFObject* last = contents.Item(contents.Count() - 1);
    if (auto* reference = As<TPDFIndRef>(last)) {
        last = reference->Resolve();
    }
    const auto* stream = As<TPDFStream>(last);
    // A stream with data holds real content and is taken as the file's own.
    if (stream == nullptr || !stream->Data().empty()) {
        return false;
    }
    const auto* marker = As<TPDFName>(stream->Dictionary()->GetValue("LC"));
    return marker != nullptr && marker->Value == "mZrq";
}

bool ChangedByLoading(const TPDFObject* body) {
    // A reference can lead straight to a content array, so the array is checked directly as well
    // as through a page.
    if (const auto* array = As<TPDFArray>(body)) {
        return EndsInMarkedStream(*array);
    }
    const auto* page = As<TPDFDictionary>(body);
    if (page == nullptr || page->GetTypeName() != "Page") {
        return false;
    }
    // A /Contents that is a single stream rather than an array is never treated as changed.
    const auto* contents = As<TPDFArray>(page->GetValue("Contents", true));
    return contents != nullptr && EndsInMarkedStream(*contents);
}

} // namespace

TDocumentGraph::TDocumentGraph(TPDFDocument& document) : m_document(document) {
    TPDFDictionary* trailer = document.Trailer();
    if (trailer == nullptr) {
        return;
    }
    m_root = ValueNode(trailer->GetValue("Root"));
    m_info = ValueNode(trailer->GetValue("Info"));
    // The work list is drained last in, first out. Each body that NodeOf sees for the first time
    // is scanned once, and scanning can queue further nodes, so the loop ends only when no new
    // body turns up.
    while (!m_pending.empty()) {
        const std::int32_t node = m_pending.back();
        m_pending.pop_back();
        Scan(m_nodes[static_cast<std::size_t>(node)].Body, 0);
    }
    // Pages are collected only after the whole walk, because Target only looks up m_target and
    // never loads. `seen` is sized to the finished node list.
    if (m_root >= 0) {
        if (const auto* catalog =
                As<TPDFDictionary>(m_nodes[static_cast<std::size_t>(m_root)].Body)) {
            std::vector<bool> seen(m_nodes.size(), false);
            // Only an indirect /Pages is followed; a direct dictionary there yields no pages.
            if (auto* pages = As<TPDFIndRef>(catalog->GetValue("Pages"))) {
                CollectPages(Target(*pages), 0, seen);
            }
        }
    }
}

std::int32_t TDocumentGraph::Target(const TPDFIndRef& reference) const {
    // A reference the walk never followed gives -1, the same as one leading to null.
    const auto found = m_target.find(reference.RefNumber);
    return found == m_target.end() ? -1 : found->second;
}

std::int32_t TDocumentGraph::NodeOf(TPDFObject* body) {
    // The next index is assigned only to an unseen body, so two references to the same body share
    // one node; each new node is queued for Scan.
    const auto [it, inserted] =
        m_nodeOfBody.try_emplace(body, static_cast<std::int32_t>(m_nodes.size()));
    if (inserted) {
        TGraphNode node;
        node.Body = body;
        if (const TPDFDictionary* dictionary = DictionaryOf(body)) {
            const std::string type = dictionary->GetTypeName();
            node.Page = type == "Page";
            node.PageTree = type == "Pages";
        }
        m_nodes.push_back(node);
        m_pending.push_back(it->second);
    }
    return it->second;
}

std::int32_t TDocumentGraph::Follow(TPDFIndRef& reference) {
    // Answers are cached by number, so a second reference to the same number, even one that led to
    // null, is not resolved again.
    const auto known = m_target.find(reference.RefNumber);
    if (known != m_target.end()) {
        return known->second;
    }
    TPDFObject* body = reference.Resolve();
    // When loading has added the marked stream, the object is parsed again from its text so the
    // graph sees the content as the file holds it.
    if (ChangedByLoading(body)) {
        body = AsInFile(reference.RefNumber, body);
    }
    const std::int32_t node = IsNull(body) ? -1 : NodeOf(body);
    m_target.emplace(reference.RefNumber, node);
    return node;
}

// The object parsed again from the file's text, or `loaded` when that text gives nothing.
TPDFObject* TDocumentGraph::AsInFile(std::int32_t number, TPDFObject* loaded) {
    const TPDFIndObj* record = m_document.FindObject(number);
    // With no record, or an uncompressed record without text, there is nothing to reparse, and the
    // loaded body is kept.
    if (record == nullptr || (!record->Compressed && record->TextLength <= 0)) {
        return loaded;
    }
    TPDFIndObj copy = *record;
    std::string text;
    m_document.GetObjectText(copy, text);
    // The copy is cleared so that ParseIndirectObject builds a new object instead of reusing the
    // loaded one.
    copy.Loaded = false;
    copy.Object = nullptr;
    ParseIndirectObject(m_document.Structure(), copy, text);
    return IsNull(copy.Object) ? loaded : copy.Object;
}

// The trailer's /Root and /Info are references in any sound file; a direct dictionary there
// is written as an object of its own.
std::int32_t TDocumentGraph::ValueNode(TPDFObject* value) {
    if (auto* reference = As<TPDFIndRef>(value)) {
        return Follow(*reference);
    }
    // Anything other than a reference or a dictionary, including a missing entry, gives no node.
    return As<TPDFDictionary>(value) != nullptr ? NodeOf(value) : -1;
}

void TDocumentGraph::Scan(TPDFObject* value, int depth) {
    // Nesting past kMaxNesting is left unscanned.
    if (value == nullptr || depth > kMaxNesting) {
        return;
    }
    switch (value->Kind) {
    case TPDFKind::IndRef:
        // Scan does not descend into other objects; Follow only queues their nodes, which the
        // constructor's loop scans later.
        Follow(*static_cast<TPDFIndRef*>(value));
        break;
    case TPDFKind::Array:
        for (TPDFObject* item : static_cast<TPDFArray*>(value)->Items()) {
            Scan(item, depth + 1);
        }
        break;
    case TPDFKind::Dictionary:
        for (const auto& [key, item] : static_cast<TPDFDictionary*>(value)->Entries()) {
            Scan(item, depth + 1);
        }
        break;
    case TPDFKind::Stream:
        for (const auto& [key, item] : static_cast<TPDFStream*>(value)->Dictionary()->Entries()) {
            // An indirect length object therefore gets a node only when something else refers to
            // it.
            if (key->Value != "Length") {
                Scan(item, depth + 1);
            }
        }
        break;
    default:
        break;
    }
}

void TDocumentGraph::CollectPages(std::int32_t node, int depth, std::vector<bool>& seen) {
    // The `seen` flags stop a /Kids cycle. For example, a parent listed among its own kids is
    // visited once.
    if (node < 0 || depth > kMaxNesting || static_cast<std::size_t>(node) >= seen.size() ||
        seen[static_cast<std::size_t>(node)]) {
        return;
    }
    seen[static_cast<std::size_t>(node)] = true;
    const TGraphNode& entry = m_nodes[static_cast<std::size_t>(node)];
    // A page ends the descent. A non-page node without a /Kids array, or with direct kids, adds
    // nothing.
    if (entry.Page) {
        m_pages.push_back(node);
        return;
    }
    const auto* dictionary = As<TPDFDictionary>(entry.Body);
    const auto* kids = dictionary ? As<TPDFArray>(dictionary->GetValue("Kids")) : nullptr;
    if (kids == nullptr) {
        return;
    }
    for (const TPDFObject* kid : kids->Items()) {
        if (const auto* reference = As<TPDFIndRef>(kid)) {
            CollectPages(Target(*reference), depth + 1, seen);
        }
    }
}

void WriteCompactValue(TCompactText& out, const TPDFObject* value, const TReferenceText& reference,
                       int depth) {
    // Values that are null or nested too deep are written as the keyword null.
    if (value == nullptr || depth > kMaxNesting) {
        out.Token("null");
        return;
    }
    switch (value->Kind) {
    case TPDFKind::Boolean:
        out.Token(static_cast<const TPDFBoolean*>(value)->Value ? "true" : "false");
        break;
    case TPDFKind::Numeric:
        out.Number(static_cast<const TPDFNumeric*>(value)->Value);
        break;
    case TPDFKind::Name:
        out.Name(static_cast<const TPDFName*>(value)->Value);
        break;
    case TPDFKind::String:
        out.String(static_cast<const TPDFString*>(value)->Value);
        break;
    case TPDFKind::Array:
        out.Token("[");
        for (const TPDFObject* item : static_cast<const TPDFArray*>(value)->Items()) {
            WriteCompactValue(out, item, reference, depth + 1);
        }
        out.Token("]");
        break;
    case TPDFKind::Dictionary:
        out.Token("<<");
        for (const auto& [key, item] : static_cast<const TPDFDictionary*>(value)->Entries()) {
            // Each key is written as a name ahead of its value, in the order Entries gives.
            out.Name(key->Value);
            WriteCompactValue(out, item, reference, depth + 1);
        }
        out.Token(">>");
        break;
    case TPDFKind::IndRef:
        reference(out, *static_cast<const TPDFIndRef*>(value));
        break;
    default: // null, and a stream where only a direct value can stand
        out.Token("null");
        break;
    }
}

void WriteCompactEntries(TCompactText& out, const TPDFDictionary& dictionary,
                         const TReferenceText& reference,
                         const std::function<bool(std::string_view key)>& skip) {
    for (const auto& [key, item] : dictionary.Entries()) {
        if (!skip(key->Value)) {
            out.Name(key->Value);
            // Depth starts at 1 because these entries sit inside a dictionary that the caller
            // opens.
            WriteCompactValue(out, item, reference, 1);
        }
    }
}

} // namespace pdfcore
