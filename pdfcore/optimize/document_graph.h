#pragma once

// The indirect objects that a document's trailer /Root and /Info reach, as a graph of nodes,
// and the compact text of their values.

#include "optimize/compact_syntax.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace pdfcore {

class TPDFDocument;
class TPDFObject;
class TPDFIndRef;
class TPDFDictionary;

// One indirect object of the source, keyed by its body.
struct TGraphNode {
    TPDFObject* Body = nullptr;
    bool Page = false;     // a /Page dictionary
    bool PageTree = false; // a /Pages dictionary
};

class TDocumentGraph {
public:
    // Loads and walks every object reachable from the trailer's /Root and /Info. A stream's
    // /Length is not followed: the writer gives every stream its own direct length.
    explicit TDocumentGraph(TPDFDocument& document);

    const std::vector<TGraphNode>& Nodes() const { return m_nodes; }
    std::int32_t Root() const { return m_root; }
    std::int32_t Info() const { return m_info; } // -1 without /Info
    // The node a reference leads to; -1 when it leads nowhere or to null.
    std::int32_t Target(const TPDFIndRef& reference) const;
    // The page nodes in page-tree order.
    const std::vector<std::int32_t>& Pages() const { return m_pages; }

private:
    std::int32_t NodeOf(TPDFObject* body);
    TPDFObject* AsInFile(std::int32_t number, TPDFObject* loaded);
    std::int32_t Follow(TPDFIndRef& reference);
    std::int32_t ValueNode(TPDFObject* value);
    void Scan(TPDFObject* value, int depth);
    void CollectPages(std::int32_t node, int depth, std::vector<bool>& seen);

    TPDFDocument& m_document;
    std::vector<TGraphNode> m_nodes;
    std::unordered_map<const TPDFObject*, std::int32_t> m_nodeOfBody;
    // By object number: the library resolves a reference by its number alone.
    std::unordered_map<std::int32_t, std::int32_t> m_target;
    std::vector<std::int32_t> m_pending;
    std::vector<std::int32_t> m_pages;
    std::int32_t m_root = -1;
    std::int32_t m_info = -1;
};

// How a reference is written: the writer passes numbers, duplicate merging a blank.
using TReferenceText = std::function<void(TCompactText& out, const TPDFIndRef& reference)>;

// Writes a direct value in its shortest form; containers deeper than the parser builds end
// as null.
void WriteCompactValue(TCompactText& out, const TPDFObject* value, const TReferenceText& reference,
                       int depth = 0);

// Writes the dictionary's entries without the "<<" ">>", leaving out keys for which `skip`
// answers true.
void WriteCompactEntries(TCompactText& out, const TPDFDictionary& dictionary,
                         const TReferenceText& reference,
                         const std::function<bool(std::string_view key)>& skip);

} // namespace pdfcore
