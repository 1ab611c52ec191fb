#pragma once

// A list of byte strings with 32-bit tags (sorted or not), and a set of unsigned integers kept
// as pages of flags.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdfcore {

// Sorted or unsorted list of byte strings, each with a tag. Strings compare byte for byte;
// ASCII letters are folded to one case unless the list is case-sensitive.
class TBrisPDFStringList {
public:
    explicit TBrisPDFStringList(bool caseSensitive = false) : m_caseSensitive(caseSensitive) {}

    // Unsorted lists append. Sorted lists insert at the place Find gives; an equal string is
    // inserted again only when duplicates are allowed, otherwise the existing index is
    // returned.
    std::int32_t Add(std::string_view text, std::int32_t tag = 0);
    // Bisection over the sorted items. With duplicates allowed, the first of equal items is
    // found. When absent, `index` is the insertion position.
    bool Find(std::string_view text, std::int32_t& index) const;
    // Sorts the items; items that compare equal keep no particular order.
    void Sort();
    // Clears the list and adds one item per line; lines end at NUL, CR or LF (CR LF counts
    // once). An empty text gives one empty item.
    void SetText(std::string_view text);
    void Clear();

    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    // Empty / 0 outside 0..Count()-1.
    std::string Strings(std::int32_t index) const;
    std::int32_t Tags(std::int32_t index) const;
    void SetTag(std::int32_t index, std::int32_t tag);

    // Turning sorting on sorts the list.
    void SetSorted(bool sorted);
    bool Sorted() const { return m_sorted; }
    bool Duplicates = false;
    bool CaseSensitive() const { return m_caseSensitive; }

    // Below, equal to or above 0.
    int Compare(std::string_view a, std::string_view b) const;

private:
    struct Item {
        std::string Text;
        std::int32_t Tag = 0;
    };
    void Grow();

    std::vector<Item> m_items;
    bool m_sorted = false;
    bool m_caseSensitive;
};

// The same list with case-sensitive comparison.
class TBrisPDFCaseSensitiveStringList : public TBrisPDFStringList {
public:
    TBrisPDFCaseSensitiveStringList() : TBrisPDFStringList(true) {}
};

// Set of unsigned 32-bit integers: pages of 65536 flags (one bit each), a page made on first
// touch.
class TBPLSortedUniqueIntegerList {
public:
    // True when the value was absent; it is present afterwards.
    bool TestAndAdd(std::uint32_t value);
    bool Contains(std::uint32_t value) const;
    void Clear() { m_pages.clear(); }

private:
    using Page = std::array<std::uint64_t, 65536 / 64>;
    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> m_pages;
};

} // namespace pdfcore
