#pragma once

// Which objects of a document are equal in value, references followed: two objects are equal
// when their texts with every reference blanked out are equal and their references, in order,
// lead to equal objects. Cycles are allowed (two fonts whose equal descriptors point back at
// them are equal), which is why equality is found by refining classes rather than by
// comparing trees.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

struct TMergeNode {
    std::string Shape;               // the object's text with references blanked
    std::string_view Data;           // stream data (empty for other objects)
    std::vector<std::int32_t> Edges; // node index of each reference in text order, -1 for null
    bool Distinct = false;           // never merged with another node (pages)
};

// For every node the index of the first node of its class of equal nodes.
std::vector<std::int32_t> MergeDuplicates(const std::vector<TMergeNode>& nodes);

} // namespace pdfcore
