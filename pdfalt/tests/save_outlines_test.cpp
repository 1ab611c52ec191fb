/*
 * Tests RebuildOutlines. It turns a tree of outline item views into indirect dictionaries in a
 * separate save store, one per kept item. It links them with /Parent, /Prev, /Next, /First, /Last
 * and /Count, and looks up destination pages and colours in the main store. The fixture puts pages
 * and a colour array in the main store, collects warnings, and keeps the parsed item dictionaries
 * alive. Written renders a saved object through TkvValueWriter after numbering both stores so that
 * references stay readable.
 */
#include "save_outlines.h"

#include <gtest/gtest.h>

#include "save_test_support.h"
#include "save_values.h"

namespace pdfalt {
namespace {

using testing::kTestTag;
using testing::ParseDict;
using testing::ParseValue;

// A main store with pages 10 and 11 in use, page 12 read but unused, and a colour array 30.
class OutlineRebuild : public ::testing::Test {
protected:
    // A use count of 0 marks page 12 as unused, and HighestNumber 40 makes 41 the first new
    // number.
    void SetUp() override {
        Add(10, "<< /Type /Page >>", 1);
        Add(11, "<< /Type /Page >>", 2);
        Add(12, "<< /Type /Page >>", 0);
        Add(30, "[1 0 0]", 1);
        main.HighestNumber = 40;
    }

    // Every object is owned by kTestTag with generation 0, matching how the tests look objects up.
    void Add(std::int32_t number, const std::string& text, std::int32_t useCount) {
        auto object = std::make_unique<TkvPDFIndirectObject>(kTestTag, number, 0, ParseValue(text));
        object->UseCount = useCount;
        main.Add(std::move(object));
    }

    // The views hold raw pointers, so dicts owns each parsed dictionary; moving the unique_ptrs as
    // the vector grows does not move the dictionaries.
    TkvOutlineItemView Item(std::int32_t number, const std::string& dict, bool closed = false) {
        dicts.push_back(ParseDict(dict));
        TkvOutlineItemView item;
        item.ObjectNumber = number;
        item.Dict = dicts.back().get();
        item.IsClosed = closed;
        return item;
    }

    // Object `number` of the save-time store as text, written with the original numbers as
    // new numbers so that references stay readable.
    std::string Written(std::int32_t number) const {
        // Saved objects keep their own numbers as new numbers.
        for (std::int32_t i = 0; i < save.Count(); ++i) {
            save.Item(i)->NewNumber = save.Item(i)->ObjectNumber;
        }
        for (std::int32_t i = 0; i < main.Count(); ++i) {
            // Main objects with no use get new number 0.
            main.Item(i)->NewNumber = main.Item(i)->UseCount != 0 ? main.Item(i)->ObjectNumber : 0;
        }
        const TkvValueWriter writer(main, &save, nullptr);
        // A missing object gives the text absent, so an expectation can still compare it.
        const std::int32_t index = save.IndexOf(kTestTag, number, 0);
        return index < 0 ? "absent" : writer.Text(save.Item(index)->Value.get(), kNoEncryption);
    }

    // Also checks that every saved object has use count 1 and belongs to the test tag.
    std::vector<std::int32_t> Order() const {
        std::vector<std::int32_t> numbers;
        for (std::int32_t i = 0; i < save.Count(); ++i) {
            numbers.push_back(save.Item(i)->ObjectNumber);
            EXPECT_EQ(save.Item(i)->UseCount, 1);
            EXPECT_EQ(save.Item(i)->Owner, kTestTag);
        }
        return numbers;
    }

    TkvPDFObjectStore main;
    // RebuildOutlines writes only into this store; main is used for look-ups and new numbers.
    TkvPDFObjectStore save;
    std::vector<std::unique_ptr<TkvPDFDictObject>> dicts;
    std::vector<std::string> warnings;
    std::function<void(const std::string&)> onWarning = [this](const std::string& text) {
        warnings.push_back(text);
    };
};

// Root 50 has children 51 and 54, and 51 has children 52 and 53. /C and /A on 51 both point at
// array 30.
TEST_F(OutlineRebuild, LinksCountsAndCopiedEntries) {
    TkvOutlineItemView root = Item(50, "<< /Type /Outlines /Extra 1 >>");
    TkvOutlineItemView first = Item(51,
                                    "<< /Title (One) /SE 30 0 R /Dest [10 0 R /Fit] /C 30 0 R "
                                    "/A 30 0 R /F 2 /Extra (kept) >>",
                                    /*closed=*/true);
    // A direct /A dictionary is copied inline rather than turned into a reference.
    first.Children.push_back(Item(52, "<< /Title (One.A) /A << /S /URI /URI (u) >> >>"));
    first.Children.push_back(Item(53, "<< /Title (One.B) /Dest [11 0 R /XYZ 0 0 0] >>"));
    root.Children.push_back(std::move(first));
    root.Children.push_back(Item(54, "<< /C /Red /Title (Two) >>"));

    RebuildOutlines(root, main, save, kTestTag, onWarning);

    EXPECT_EQ(Order(), (std::vector<std::int32_t>{50, 51, 52, 53, 54}));
    // The root's /Count of 2 counts its open descendants; 51 is closed, so its children are left
    // out.
    EXPECT_EQ(Written(50), "<<\r\n/Type /Outlines\r\n/Extra 1\r\n/First 51 0 R\r\n/Last 54 0 R\r\n"
                           "/Count 2\r\n>>");
    // The listed entries first, /C as the resolved array, then the item's other entries in
    // their order; a closed item counts its direct children negatively.
    EXPECT_EQ(Written(51), "<<\r\n/Dest [ 10 0 R /Fit ]\r\n/Title (One)\r\n/C [ 1 0 0 ]\r\n"
                           "/F 2\r\n/A 30 0 R\r\n/SE 30 0 R\r\n/Extra (kept)\r\n"
                           "/Parent 50 0 R\r\n/Next 54 0 R\r\n"
                           "/First 52 0 R\r\n/Last 53 0 R\r\n/Count -2\r\n>>");
    EXPECT_EQ(Written(52), "<<\r\n/Title (One.A)\r\n/A <<\r\n/S /URI\r\n/URI (u)\r\n>>\r\n"
                           "/Parent 51 0 R\r\n/Next 53 0 R\r\n>>");
    EXPECT_EQ(Written(53), "<<\r\n/Dest [ 11 0 R /XYZ 0 0 0 ]\r\n/Title (One.B)\r\n"
                           "/Parent 51 0 R\r\n/Prev 52 0 R\r\n>>");
    // A colour that is no array stays as it is.
    EXPECT_EQ(Written(54), "<<\r\n/Title (Two)\r\n/C /Red\r\n/Parent 50 0 R\r\n/Prev 51 0 R\r\n>>");
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(main.HighestNumber, 40); // every item had a number
}

// Page 12 is stored but unused, and page 99 is not stored at all.
TEST_F(OutlineRebuild, ItemsOnUnusedPagesAreDropped) {
    TkvOutlineItemView root = Item(50, "<< >>");
    TkvOutlineItemView gone = Item(51, "<< /Title (Gone) /Dest [12 0 R /Fit] >>");
    // The child goes with its parent even though it has no /Dest of its own.
    gone.Children.push_back(Item(52, "<< /Title (Child of gone) >>"));
    root.Children.push_back(Item(55, "<< /Title (Kept) /Dest [10 0 R /Fit] >>"));
    root.Children.push_back(std::move(gone));
    root.Children.push_back(Item(53, "<< /Title (Never loaded) /Dest [99 0 R /Fit] >>"));
    // A null page in /Dest does not cause the item to be dropped.
    root.Children.push_back(Item(54, "<< /Title (Last) /Dest [null /Fit] >>"));

    RebuildOutlines(root, main, save, kTestTag, onWarning);

    // The dropped items' places go to their next kept siblings.
    EXPECT_EQ(Order(), (std::vector<std::int32_t>{50, 55, 54}));
    EXPECT_EQ(Written(50),
              "<<\r\n/Type /Outlines\r\n/First 55 0 R\r\n/Last 54 0 R\r\n/Count 2\r\n>>");
    EXPECT_EQ(Written(55), "<<\r\n/Dest [ 10 0 R /Fit ]\r\n/Title (Kept)\r\n/Parent 50 0 R\r\n"
                           "/Next 54 0 R\r\n>>");
    EXPECT_EQ(Written(54), "<<\r\n/Dest [ null /Fit ]\r\n/Title (Last)\r\n/Parent 50 0 R\r\n"
                           "/Prev 55 0 R\r\n>>");
    EXPECT_TRUE(warnings.empty());
}

// Items numbered 0 take numbers from the main store during the rebuild.
TEST_F(OutlineRebuild, WarningsNumbersAndEmptyTrees) {
    TkvOutlineItemView root = Item(0, "<< >>");
    root.Children.push_back(Item(0, "<< /Title (Remote) /Dest [3 /Fit] >>"));
    // The first item's page is an integer rather than a reference, and the second names a
    // destination. Only one warning results, and both items are still saved.
    root.Children.push_back(Item(0, "<< /Title (Named) /Dest (chapter) >>"));

    RebuildOutlines(root, main, save, kTestTag, onWarning);

    // Items without a number take the main store's next numbers, root first.
    EXPECT_EQ(root.ObjectNumber, 41);
    EXPECT_EQ(root.Children[0].ObjectNumber, 42);
    EXPECT_EQ(root.Children[1].ObjectNumber, 43);
    EXPECT_EQ(main.HighestNumber, 43);
    EXPECT_EQ(Order(), (std::vector<std::int32_t>{41, 42, 43}));
    EXPECT_EQ(warnings,
              std::vector<std::string>{"Expected Page Indirect Reference in Outline Destination!"});

    // A root with no dictionary and no children still gets an /Outlines dictionary with /Count 0.
    // A null warning callback is accepted here.
    TkvPDFObjectStore emptySave;
    TkvOutlineItemView bare;
    bare.ObjectNumber = 60;
    RebuildOutlines(bare, main, emptySave, kTestTag, nullptr);
    ASSERT_EQ(emptySave.Count(), 1);
    const TkvValueWriter writer(main, &emptySave, nullptr);
    EXPECT_EQ(writer.Text(emptySave.Item(0)->Value.get(), kNoEncryption),
              "<<\r\n/Type /Outlines\r\n/Count 0\r\n>>");
}

// Builds a single chain of kMaxOutlineDepth + 10 nested items.
TEST_F(OutlineRebuild, DepthIsBounded) {
    TkvOutlineItemView root = Item(50, "<< >>");
    TkvOutlineItemView* parent = &root;
    for (int i = 0; i < kMaxOutlineDepth + 10; ++i) {
        parent->Children.push_back(Item(100 + i, "<< /Title (deep) >>"));
        // Each push goes into the newest child's own vector, so the pointer to that child stays
        // valid.
        parent = &parent->Children.back();
    }
    RebuildOutlines(root, main, save, kTestTag, nullptr);
    // Only the root and the first kMaxOutlineDepth levels are saved; deeper items are dropped.
    EXPECT_EQ(save.Count(), 1 + kMaxOutlineDepth);
}

} // namespace
} // namespace pdfalt
