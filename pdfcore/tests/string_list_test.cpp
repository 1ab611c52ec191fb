/*
 * Tests TBrisPDFStringList in sorted and unsorted use, with case-folded and case-sensitive
 * comparison, and line splitting by SetText. It also tests TBPLSortedUniqueIntegerList as a set of
 * uint32 values. Each expectation fixes one observable rule: where sorted inserts go, whether
 * equal items are rejected or admitted, what indexes out of range return, and how line breaks
 * split text.
 */
#include "string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdfcore {
namespace {

// Copies the list into a vector so that a whole list can be checked with one EXPECT_EQ.
std::vector<std::string> Strings(const TBrisPDFStringList& list) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        out.push_back(list.Strings(i));
    }
    return out;
}

TEST(TBrisPDFStringList, SortedAddFindAndDuplicates) {
    TBrisPDFStringList list;
    list.SetSorted(true);
    list.Add("b", 1);
    list.Add("A", 2);
    list.Add("c", 3);
    // The returned 1 is the index of the "b" already held, which compares equal to "B".
    EXPECT_EQ(list.Add("B", 9), 1); // equal ignoring case, no duplicates: not inserted
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"A", "b", "c"}));
    std::int32_t index = -1;
    EXPECT_TRUE(list.Find("C", index));
    EXPECT_EQ(index, 2);
    // A failed Find still sets index to where the string would go: "bb" sorts after "b" and before
    // "c", so 2.
    EXPECT_FALSE(list.Find("bb", index));
    EXPECT_EQ(index, 2); // insertion position

    list.Duplicates = true;
    list.Add("b", 4);
    list.Add("b", 5);
    // With Duplicates on, both extra "b" items are inserted: 3 + 2 = 5.
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.Find("b", index));
    EXPECT_EQ(index, 1); // the first of equal items
    // Indexes out of range give 0 and an empty string rather than failing.
    EXPECT_EQ(list.Tags(99), 0);
    EXPECT_EQ(list.Strings(-1), "");
}

TEST(TBrisPDFStringList, CaseSensitiveAndUnsorted) {
    TBrisPDFCaseSensitiveStringList sensitive;
    // Case-sensitive order is by byte value, so 'B' (0x42) comes before 'a' (0x61).
    EXPECT_LT(sensitive.Compare("B", "a"), 0);
    EXPECT_NE(sensitive.Compare("a", "A"), 0);
    TBrisPDFStringList folded;
    EXPECT_EQ(folded.Compare("a", "A"), 0);
    EXPECT_LT(folded.Compare("a", "B"), 0);
    EXPECT_LT(folded.Compare("ab", "abc"), 0);
    EXPECT_GT(folded.Compare("\xff", "a"), 0); // bytes compare unsigned

    TBrisPDFStringList unsorted;
    unsorted.Add("z");
    unsorted.Add("a");
    EXPECT_EQ(Strings(unsorted), (std::vector<std::string>{"z", "a"}));
    unsorted.Sort();
    EXPECT_EQ(Strings(unsorted), (std::vector<std::string>{"a", "z"}));
    unsorted.SetTag(0, 7);
    EXPECT_EQ(unsorted.Tags(0), 7);
}

TEST(TBrisPDFStringList, SetTextSplitsLines) {
    TBrisPDFStringList list;
    // The explicit length keeps the NUL byte, which SetText splits on just like CR LF, CR and LF.
    list.SetText(std::string("a\r\nb\rc\nd\0e", 11));
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Empty text still gives one empty line, but a trailing break adds no empty last line, so
    // "\n\n" gives two lines.
    list.SetText("");
    EXPECT_EQ(Strings(list), (std::vector<std::string>{""}));
    list.SetText("x\n");
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"x"}));
    list.SetText("\n\n");
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"", ""}));
}

TEST(TBPLSortedUniqueIntegerList, TestAndAddAcrossPages) {
    TBPLSortedUniqueIntegerList set;
    // The values sit on both sides of 65536 and at both ends of the uint32 range.
    for (const std::uint32_t value : {0u, 65535u, 65536u, 0xFFFFFFFFu, 123456789u}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(set.Contains(value));
        // TestAndAdd answers true only when the value was not present yet.
        EXPECT_TRUE(set.TestAndAdd(value));
        EXPECT_FALSE(set.TestAndAdd(value));
        EXPECT_TRUE(set.Contains(value));
    }
    // Neighbours of stored values stay absent.
    EXPECT_FALSE(set.Contains(1));
    EXPECT_FALSE(set.Contains(65537));
    set.Clear();
    EXPECT_FALSE(set.Contains(0));
}

} // namespace
} // namespace pdfcore
