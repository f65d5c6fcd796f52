#pragma once
// What the standard sizes window shows and keeps: its rows as texts, and the captured value.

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

// The captured value (Label4) before any click has found a selected row; OK with a row
// reached by keyboard alone hands it on as it is.
inline constexpr std::string_view kNoSizeCaptured = "None";

} // namespace fendrel::pages
