/*
 * Implements the tagged string list and the paged integer set. Compare orders two strings byte by
 * byte, folding ASCII letters through Fold unless the list is case-sensitive. Find bisects with
 * Compare, Add inserts at the position Find reports, and Sort and SetSorted put the vector into
 * Compare order. TestAndAdd and Contains split a value into a page key (its high 16 bits) and a
 * bit number within that page (its low 16 bits).
 */
#include "string_list.h"

#include <algorithm>

namespace pdfcore {

namespace {

// Only 'a'..'z' are mapped to upper case; bytes above 127 pass unchanged, so 0xE9 does not fold.
unsigned char Fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

} // namespace

// Bytes compare as unsigned, so 0x80 sorts after 'z'. When one string is a prefix of the other,
// the shorter sorts first: "ab" against "abc" gives -1.
int TBrisPDFStringList::Compare(std::string_view a, std::string_view b) const {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = m_caseSensitive ? static_cast<unsigned char>(a[i]) : Fold(a[i]);
        const unsigned char y = m_caseSensitive ? static_cast<unsigned char>(b[i]) : Fold(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// A capacity of up to 8 grows by 4, a capacity of 9..64 grows by 16, and a larger one grows by a
// quarter; for example, 100 becomes 125.
void TBrisPDFStringList::Grow() {
    const std::size_t capacity = m_items.capacity();
    std::size_t delta = 4;
    if (capacity > 64) {
        delta = capacity / 4;
    } else if (capacity > 8) {
        delta = 16;
    }
    m_items.reserve(capacity + delta);
}

// `index` starts at Count, so an unsorted list appends. For a sorted list, Find overwrites `index`
// with the insertion position. With duplicates allowed, that position is the first equal item, so
// the new item lands before the existing equal items.
std::int32_t TBrisPDFStringList::Add(std::string_view text, std::int32_t tag) {
    std::int32_t index = Count();
    if (m_sorted && Find(text, index) && !Duplicates) {
        return index;
    }
    if (m_items.size() == m_items.capacity()) {
        Grow();
    }
    m_items.insert(m_items.begin() + index, Item{std::string(text), tag});
    return index;
}

// Requires the items to be in Compare order. On a match, `high` drops below `middle`, so the
// search keeps moving left. For "a","b","b","c" with duplicates allowed, searching "b" sets high
// to 0 at middle 1, then low becomes 1: the first "b".
bool TBrisPDFStringList::Find(std::string_view text, std::int32_t& index) const {
    std::int32_t low = 0;
    std::int32_t high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const std::int32_t middle = low + (high - low) / 2;
        const int order = Compare(m_items[static_cast<std::size_t>(middle)].Text, text);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0) {
                found = true;
                if (!Duplicates) {
                    low = middle;
                    break;
                }
            }
        }
    }
    // After a miss, `low` is the index of the first item greater than `text`, or Count when there
    // is none.
    index = low;
    return found;
}

void TBrisPDFStringList::Sort() {
    // Introsort: the order of equal items is unspecified, as with any quick sort, and hostile
    // key patterns cannot make it quadratic or deepen the stack.
    std::sort(m_items.begin(), m_items.end(),
              [this](const Item& a, const Item& b) { return Compare(a.Text, b.Text) < 0; });
}

// The list is sorted only when sorting turns from off to on; turning it off keeps the current
// order.
void TBrisPDFStringList::SetSorted(bool sorted) {
    if (sorted && !m_sorted) {
        Sort();
    }
    m_sorted = sorted;
}

// Each separator ends one item, and any unterminated tail becomes the last item: "a\r\nb" gives
// "a","b", while "a\n" gives only "a". Items go through Add with tag 0, so a sorted list without
// duplicates drops repeated lines.
void TBrisPDFStringList::SetText(std::string_view text) {
    Clear();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\0' || c == '\r' || c == '\n') {
            Add(text.substr(start, i - start));
            ++i;
            // Only CR directly followed by LF is merged; "a\n\nb" gives "a", "", "b".
            if (c == '\r' && i < text.size() && text[i] == '\n') {
                ++i;
            }
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size() || text.empty()) {
        Add(text.substr(start));
    }
}

// shrink_to_fit asks to release the capacity, so Grow starts again from its small steps.
void TBrisPDFStringList::Clear() {
    m_items.clear();
    m_items.shrink_to_fit();
}

std::string TBrisPDFStringList::Strings(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return m_items[static_cast<std::size_t>(index)].Text;
}

std::int32_t TBrisPDFStringList::Tags(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        return 0;
    }
    return m_items[static_cast<std::size_t>(index)].Tag;
}

void TBrisPDFStringList::SetTag(std::int32_t index, std::int32_t tag) {
    if (index >= 0 && index < Count()) {
        m_items[static_cast<std::size_t>(index)].Tag = tag;
    }
}

// For 70000 the page key is 1 and the bit is 4464, which falls in word 69 at bit 48. make_unique
// value-initialises the array, so a new page starts with every flag clear.
bool TBPLSortedUniqueIntegerList::TestAndAdd(std::uint32_t value) {
    auto& page = m_pages[value >> 16];
    if (!page) {
        page = std::make_unique<Page>();
    }
    const std::uint32_t bit = value & 0xFFFF;
    std::uint64_t& word = (*page)[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if ((word & mask) != 0) {
        return false;
    }
    word |= mask;
    return true;
}

// Uses find rather than operator[], so looking up an absent value never creates a page.
bool TBPLSortedUniqueIntegerList::Contains(std::uint32_t value) const {
    const auto found = m_pages.find(value >> 16);
    if (found == m_pages.end()) {
        return false;
    }
    const std::uint32_t bit = value & 0xFFFF;
    return ((*found->second)[bit / 64] & (std::uint64_t{1} << (bit % 64))) != 0;
}

} // namespace pdfcore
