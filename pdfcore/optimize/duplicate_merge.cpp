#include "optimize/duplicate_merge.h"

#include <functional>
#include <unordered_map>

namespace pdfcore {

namespace {

using TClasses = std::vector<std::int32_t>;

// Classes of equal shape and data. Nodes are compared byte for byte, so a hash collision never
// merges two different objects.
TClasses InitialClasses(const std::vector<TMergeNode>& nodes, std::int32_t& count) {
    TClasses classes(nodes.size(), -1);
    std::unordered_map<std::size_t, std::vector<std::int32_t>> firstOfHash;
    std::vector<std::int32_t> firstOfClass;
    count = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TMergeNode& node = nodes[i];
        if (node.Distinct) {
            classes[i] = count++;
            firstOfClass.push_back(static_cast<std::int32_t>(i));
            continue;
        }
        const std::size_t hash = std::hash<std::string_view>()(node.Shape) * 31 +
                                 std::hash<std::string_view>()(node.Data);
        auto& candidates = firstOfHash[hash];
        for (const std::int32_t cls : candidates) {
            const TMergeNode& other = nodes[static_cast<std::size_t>(firstOfClass[cls])];
            if (other.Shape == node.Shape && other.Data == node.Data) {
                classes[i] = cls;
                break;
            }
        }
        if (classes[i] < 0) {
            classes[i] = count++;
            firstOfClass.push_back(static_cast<std::int32_t>(i));
            candidates.push_back(classes[i]);
        }
    }
    return classes;
}

void AppendInt(std::string& key, std::int32_t value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

std::vector<std::int32_t> MergeDuplicates(const std::vector<TMergeNode>& nodes) {
    std::int32_t count = 0;
    TClasses classes = InitialClasses(nodes, count);
    // Each round splits classes whose members lead to different classes; when a round splits
    // nothing, the classes hold exactly the equal nodes. Members of one-node classes stay
    // alone, so a round only looks at the references of nodes that may still be merged.
    for (;;) {
        std::vector<std::int32_t> sizes(static_cast<std::size_t>(count), 0);
        for (const std::int32_t cls : classes) {
            ++sizes[static_cast<std::size_t>(cls)];
        }
        std::unordered_map<std::string, std::int32_t> next;
        TClasses refined(nodes.size());
        std::string key;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            key.clear();
            AppendInt(key, classes[i]);
            if (sizes[static_cast<std::size_t>(classes[i])] > 1) {
                for (const std::int32_t edge : nodes[i].Edges) {
                    AppendInt(key, edge < 0 ? -1 : classes[static_cast<std::size_t>(edge)]);
                }
                key += '+'; // keeps a node without references apart from a lone node
            }
            const auto [it, inserted] =
                next.try_emplace(key, static_cast<std::int32_t>(next.size()));
            refined[i] = it->second;
        }
        const auto refinedCount = static_cast<std::int32_t>(next.size());
        classes = std::move(refined);
        if (refinedCount == count) {
            break;
        }
        count = refinedCount;
    }
    std::vector<std::int32_t> firstOfClass(static_cast<std::size_t>(count), -1);
    std::vector<std::int32_t> representative(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::int32_t& first = firstOfClass[static_cast<std::size_t>(classes[i])];
        if (first < 0) {
            first = static_cast<std::int32_t>(i);
        }
        representative[i] = first;
    }
    return representative;
}

} // namespace pdfcore
