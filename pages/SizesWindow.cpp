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

} // namespace fendrel::pages
