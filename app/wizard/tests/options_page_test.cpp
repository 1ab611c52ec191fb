/*
 * Checks the options page TForm5 against stored settings. The tests cover set-up selecting the
 * stored algorithm and level, and clicks showing or hiding the level group and enabling or
 * disabling the expansion guard. They also check that Next stores the selections and that each
 * radio group lays out its captions in two columns, filled column by column.
 */
#include "options_page.h"
#include "radio_group.h"
#include "wizard_test_support.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

using namespace wizardtest;

TEST(OptionsPage, SetUpSelectsTheStoredItemsAndRunsTheClickRules) {
    struct SetUpCase {
        const char* name;
        app::Algorithm algorithm;
        app::Level level;
        bool avoidExpansion;
        // Across these cases, the level group is expected to be visible only for Flate.
        bool levelsShown;
        bool expansionEnabled;
    };
    // The last case shows that set-up keeps a stored false for AvoidExpansion, where clicking a
    // level other than None would check it.
    const SetUpCase cases[] = {
        {"flate_maximum", app::Algorithm::Flate, app::Level::Maximum, true, true, true},
        {"extreme_hides_levels", app::Algorithm::Extreme, app::Level::Maximum, true, false, true},
        {"smallest_hides_levels", app::Algorithm::Smallest, app::Level::Maximum, true, false, true},
        {"flate_none_disables_expansion", app::Algorithm::Flate, app::Level::None, false, true,
         false},
        {"expansion_off_kept", app::Algorithm::RunLength, app::Level::Default, false, false,
         true}, // stored value wins over the rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.Settings.Algorithm = c.algorithm;
        harness.Settings.Level = c.level;
        harness.Settings.AvoidExpansion = c.avoidExpansion;
        // Cleared so that the unchecked report box below shows it follows the setting.
        harness.Settings.ShowReport = false;
        app::TForm5 page(harness.Context);
        page.show();
        // The item index is the enum value minus one, so Flate, shown as item 0, must have the
        // value 1 for this to hold.
        EXPECT_EQ(Find<app::RadioGroup>(page, "RadioGroup1")->ItemIndex(),
                  static_cast<int>(c.algorithm) - 1);
        EXPECT_EQ(Find<app::RadioGroup>(page, "RadioGroup2")->ItemIndex(),
                  static_cast<int>(c.level) - 1);
        EXPECT_EQ(Find<app::RadioGroup>(page, "RadioGroup2")->isVisible(), c.levelsShown);
        EXPECT_EQ(Find<QCheckBox>(page, "CheckBox2")->isChecked(), c.avoidExpansion);
        EXPECT_EQ(Find<QCheckBox>(page, "CheckBox2")->isEnabled(), c.expansionEnabled);
        EXPECT_FALSE(Find<QCheckBox>(page, "CheckBox1")->isChecked());
    }
}

TEST(OptionsPage, ClicksFollowTheRulesAndStoreTheSelection) {
    Harness harness;
    // Flate starts with the level group visible, so its items can be clicked.
    harness.Settings.Algorithm = app::Algorithm::Flate;
    app::TForm5 page(harness.Context);
    page.show();
    auto* levels = Find<app::RadioGroup>(page, "RadioGroup2");
    auto* expansion = Find<QCheckBox>(page, "CheckBox2");

    Click(page, "RadioGroup2Item3"); // "None" unchecks and disables the expansion guard
    EXPECT_FALSE(expansion->isChecked());
    EXPECT_FALSE(expansion->isEnabled());
    Click(page, "RadioGroup2Item2"); // "Maximum" checks it again
    EXPECT_TRUE(expansion->isChecked());
    EXPECT_TRUE(expansion->isEnabled());
    // Leaves Fastest selected; it is later expected to be stored even though its group ends up
    // hidden.
    Click(page, "RadioGroup2Item1"); // "Fastest"

    Click(page, "RadioGroup1Item1"); // "RunLength" hides the level group
    EXPECT_FALSE(levels->isVisible());
    Click(page, "RadioGroup1Item0"); // "Flate" shows it
    EXPECT_TRUE(levels->isVisible());
    Click(page, "RadioGroup1Item4"); // "Smallest" hides it
    EXPECT_FALSE(levels->isVisible());

    // Next stores the selections and opens the page named TForm6, which the harness host records.
    Click(page, "Button2");
    EXPECT_EQ(harness.Settings.Algorithm, app::Algorithm::Smallest);
    EXPECT_EQ(harness.Settings.Level,
              app::Level::Fastest); // the hidden group's selection is still stored
    // Still checked from the Maximum click, since neither Fastest nor the algorithm clicks changed
    // it.
    EXPECT_TRUE(harness.Settings.AvoidExpansion);
    EXPECT_EQ(harness.Host.Opened, std::vector<QString>{QStringLiteral("TForm6")});
}

TEST(OptionsPage, GroupsHaveTheirTextsInTwoColumns) {
    Harness harness;
    harness.Settings.Algorithm = app::Algorithm::Flate; // "Flate" shows the level group
    app::TForm5 page(harness.Context);
    page.show();
    struct GroupCase {
        const char* name;
        const char* title;
        std::vector<QString> items;
    };
    const GroupCase groups[] = {
        {"RadioGroup1",
         "Compression Algorithm",
         {"Flate", "RunLength", "Extreme", "Ultra Extreme", "Smallest"}},
        {"RadioGroup2", "Comrpession Level", {"Default", "Fastest", "Maximum", "None"}},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.name);
        auto* group = Find<app::RadioGroup>(page, g.name);
        EXPECT_EQ(group->title(), QString::fromLatin1(g.title));
        // Filled column by column, the left column taking the odd item: of five, three on the
        // left and two on the right.
        const int count = static_cast<int>(g.items.size());
        // Rows per column, rounded up: five items give 3 rows, and four give 2.
        const int rows = (count + 1) / 2;
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(group->Item(i)->text(), g.items[static_cast<std::size_t>(i)]);
            // For five items, item 4 takes the x of item 3 in the right column and the y of item
            // 1, since 4 % 3 is 1.
            EXPECT_EQ(group->Item(i)->x(), group->Item(i < rows ? 0 : rows)->x());
            EXPECT_EQ(group->Item(i)->y(), group->Item(i % rows)->y());
        }
        // Catches a layout where both columns share one x or all items share one row, which the
        // equalities above would still pass.
        EXPECT_LT(group->Item(0)->x(), group->Item(rows)->x());
        EXPECT_LT(group->Item(0)->y(), group->Item(1)->y());
    }
    EXPECT_EQ(Find<QCheckBox>(page, "CheckBox1")->text(),
              QStringLiteral("Show compression report when finish"));
    EXPECT_EQ(Find<QCheckBox>(page, "CheckBox2")->text(),
              QStringLiteral("Avoid unexpected expansion"));
}

} // namespace
