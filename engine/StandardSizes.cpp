#include "engine/StandardSizes.h"

#include <array>

namespace fendrel {
namespace {

constexpr std::array<StandardSize, 20> kStandardSizes{{
    {"1 KB", "None", 1024},
    {"2 KB", "None", 2048},
    {"4 KB", "None", 4096},
    {"8 KB", "None", 8192},
    {"16 KB", "None", 16384},
    {"32 KB", "None", 32768},
    {"64 KB", "None", 64536},
    {"160 KB", "None", 160256},
    {"320 KB", "None", 322560},
    {"360 KB", "5.25\"DD", 362496},
    {"720 KB", "3.5\"DD", 730112},
    {"1.2 MB", "5.25\"HD", 1213952},
    {"1.44 MB", "3.5\"HDFloppy", 1457664},
    {"100 MB", "100 MB ZIP(TM)Disk", 100431872},
    {"1 GB", "1 GB Jaz(TM) disk", 1073741824},
    // What the media people carry films and images on today: a FAT32 stick's largest file, and
    // the capacities of single- and dual-layer DVDs and Blu-ray discs.
    {"FAT32 largest file", "4 GiB less 1 byte", 4294967295},
    {"DVD", "4.7 GB DVD", 4700372992},
    {"DVD DL", "8.5 GB dual-layer DVD", 8543666176},
    {"BD", "25 GB Blu-ray disc", 25025314816},
    {"BD DL", "50 GB dual-layer Blu-ray disc", 50050629632},
}};

} // namespace

std::span<const StandardSize> StandardSizes() {
    return kStandardSizes;
}

} // namespace fendrel
