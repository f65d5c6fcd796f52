#pragma once
// What the standard sizes window shows and keeps: its rows as texts, and the row chosen in it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fendrel::pages {

// One row of the list, as its three columns read.
struct SizeRow {
    std::string name;        // "Name"
    std::string description; // "Description"
    std::string value;       // "Value(in bytes)": the text that reaches the piece size field
};

// The fifteen preset sizes, in the order the list offers them.
std::vector<SizeRow> StandardSizeRows();

// The captured value (Label4) before any row has been selected.
inline constexpr std::string_view kNoSizeCaptured = "None";

// The row chosen in the list: the selected one, whether a click or the keyboard selected it, so
// that OK hands on the row the user sees highlighted.
class SizeChoice {
public:
    // The list's selection changed: `row` (counted from 0) is selected now, or none is. A row
    // outside the list counts as none.
    void Select(std::optional<std::size_t> row);

    // The captured value (Label4): the value of the row selected last, kept while none is.
    const std::string& Captured() const { return captured_; }

    // What OK hands on: the selected row's value; nothing while no row is selected, when OK
    // says kMustSelect instead.
    std::optional<std::string> Confirm() const;

private:
    std::vector<SizeRow> rows_ = StandardSizeRows();
    std::string captured_{kNoSizeCaptured};
    bool selected_ = false;
};

} // namespace fendrel::pages
