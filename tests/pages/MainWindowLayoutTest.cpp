// The main window's layout table: what the windows built from it rely on.
#include "pages/MainWindowLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fendrel::pages {
namespace {

// The Win32 window looks each control up by its name and creates it inside its parent.
TEST(MainWindowLayout, NamesAreUniqueAndEachParentComesBeforeTheControlsInIt) {
    std::set<std::string_view> before;
    for (const LayoutRow& row : kMainWindowLayout) {
        EXPECT_TRUE(before.insert(row.name).second) << row.name << " is named twice";
        if (!row.parent.empty()) {
            ASSERT_TRUE(before.contains(row.parent))
                << row.name << " lies in " << row.parent << ", not made before it";
            const ControlKind parent = kMainWindowLayout[MainWindowRow(row.parent)].kind;
            EXPECT_TRUE(parent == ControlKind::Panel || parent == ControlKind::GroupBox)
                << row.name << " lies in " << row.parent << ", which holds no controls";
        }
    }
}

TEST(MainWindowLayout, FindsARowByItsNameAndRefusesANameItLacks) {
    EXPECT_EQ(kMainWindowLayout[MainWindowRow("Edit1")].role, "the file to split");
    EXPECT_EQ(kMainWindowLayout[MainWindowRow("Button13")].text, kResetCaption);
    EXPECT_THROW(MainWindowRow("Edit99"), std::out_of_range);
}

// A line bevel is drawn along the bottom edge of its place; every other control fills its place.
TEST(MainWindowLayout, LinesRunAlongTheBottomEdgeOfTheirPlace) {
    struct Case {
        std::string_view control;
        Place drawn;
    };
    const Case cases[] = {
        {"Bevel4", {-1, 92, 108, 2}}, {"Bevel3", {1, 333, 451, 2}}, {"Bevel1", {1, 334, 453, 2}},
        {"Bevel2", {1, 334, 453, 2}}, {"Edit1", {9, 36, 387, 21}},  {"Panel1", {106, 0, 453, 378}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(DrawnPlace(kMainWindowLayout[MainWindowRow(test.control)]), test.drawn) << test.control;
    }
}

// The two pages of work fill the window's client area beside the banner, the welcome page as laid
// out a little more; a control of a page lies on its page.
TEST(MainWindowLayout, PagesLieBesideTheBanner) {
    const Place banner = kMainWindowLayout[MainWindowRow("Panel2")].place;
    for (const std::string_view page : {"Panel1", "Panel3", "Panel5"}) {
        const Place place = kMainWindowLayout[MainWindowRow(page)].place;
        EXPECT_EQ(place.left, banner.width) << page;
        EXPECT_EQ(place.top, 0) << page;
        EXPECT_GE(place.left + place.width, 559) << page;
        EXPECT_GE(place.height, banner.height) << page;
    }
}

// Every row says what its control is for; every control that shows a caption of its own has one.
TEST(MainWindowLayout, EachRowHasARoleAndEachCaptionedControlItsCaption) {
    for (const LayoutRow& row : kMainWindowLayout) {
        EXPECT_FALSE(row.role.empty()) << row.name;
        const bool captioned = row.kind == ControlKind::Button || row.kind == ControlKind::DefaultButton ||
                               row.kind == ControlKind::CheckBox || row.kind == ControlKind::GroupBox ||
                               row.kind == ControlKind::Memo;
        if (captioned) {
            EXPECT_FALSE(row.text.empty()) << row.name;
        }
    }
}

} // namespace
} // namespace fendrel::pages
