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
    std::int64_t bytes;
};

// The preset sizes in the order they are offered: the fifteen disks from 1 KB to 1 GB, then the
// largest file FAT32 holds and the DVD and Blu-ray capacities.
std::span<const StandardSize> StandardSizes();

} // namespace fendrel
