/*
 * Turns the engine's standard sizes into rows of text, and keeps the value of the row last
 * selected apart from whether one is selected now, so losing the selection leaves the text but
 * blocks Confirm.
 */
#include "pages/SizesWindow.h"

#include "engine/StandardSizes.h"

namespace fendrel::pages {

std::vector<SizeRow> StandardSizeRows() {
    std::vector<SizeRow> rows;
    for (const StandardSize& size : StandardSizes()) {
        rows.push_back({std::string(size.name), std::string(size.description), std::to_string(size.bytes)});
    }
    return rows;
}

void SizeChoice::Select(std::optional<std::size_t> row) {
    selected_ = row && *row < rows_.size();
    if (selected_) {
        captured_ = rows_[*row].value;
    }
}

std::optional<std::string> SizeChoice::Confirm() const {
    if (!selected_) {
        return std::nullopt;
    }
    return captured_;
}

} // namespace fendrel::pages
