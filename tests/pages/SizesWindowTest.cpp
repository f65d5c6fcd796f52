// The row the standard sizes window hands on: the one selected, by a click or by the keyboard.
#include "pages/SizesWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace fendrel::pages {
namespace {

constexpr std::optional<std::size_t> kNone;

TEST(SizeChoice, OkHandsOnTheSelectedRowHoweverItWasSelected) {
    const struct {
        const char* what;
        std::vector<std::optional<std::size_t>> selections; // as the list reports them, in order
        std::optional<std::string> handedOn;
        std::string captured;
    } cases[] = {
        {"nothing selected yet", {}, std::nullopt, "None"},
        {"one row", {6}, "64536", "64536"},
        // The keyboard moves the selection row by row; the last row reached is the chosen one,
        // with or without a click before.
        {"keyboard alone", {0, 1, 2}, "4096", "4096"},
        {"a click, then the keyboard", {14, 13, 12}, "1457664", "1457664"},
        // A click that leaves no row selected: OK asks for one; the value captured stays.
        {"selection cleared", {7, kNone}, std::nullopt, "160256"},
        {"cleared, then another row", {7, kNone, 4}, "16384", "16384"},
        {"the last row", {19}, "50050629632", "50050629632"},
        {"a row past the list", {3, 20}, std::nullopt, "8192"},
    };
    for (const auto& row : cases) {
        SizeChoice choice;
        for (const std::optional<std::size_t> selected : row.selections) {
            choice.Select(selected);
        }
        EXPECT_EQ(choice.Confirm(), row.handedOn) << row.what;
        EXPECT_EQ(choice.Captured(), row.captured) << row.what;
    }
}

} // namespace
} // namespace fendrel::pages
