#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace fendrel {

// A preset piece size, named after what it fills. The byte counts are used exactly as they
// are, though several are not their name times 1024 (64 KB is 64536).
struct StandardSize {
    std::string_view name;
    std::string_view description;
    std::int32_t bytes;
};

// The fifteen preset sizes, from 1 KB to 1 GB, in the order they are offered.
std::span<const StandardSize> StandardSizes();

} // namespace fendrel
