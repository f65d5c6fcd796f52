#include "engine/par2/Layout.h"

#include "engine/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fendrel::par2 {
namespace {

// Slices are counted in 4-byte words, as slice sizes are multiples of 4.
std::int64_t SliceCountInWords(const std::vector<std::int64_t>& sizes, std::int64_t sliceWords) {
    std::int64_t count = 0;
    for (const std::int64_t size : sizes) {
        count += SlicesOf((size + 3) / 4, sliceWords);
    }
    return count;
}

int Digits(std::uint32_t value) {
    int digits = 1;
    for (; value >= 10; value /= 10) {
        ++digits;
    }
    return digits;
}

} // namespace

std::int64_t SlicesOf(std::int64_t size, std::int64_t sliceSize) {
    return (size + sliceSize - 1) / sliceSize;
}

std::int64_t ChooseSliceSize(const std::vector<std::int64_t>& sizes, std::int64_t targetSlices) {
    const auto files = static_cast<std::int64_t>(sizes.size());
    std::int64_t totalWords = 0;
    std::int64_t largest = 0;
    for (const std::int64_t size : sizes) {
        totalWords += (size + 3) / 4;
        largest = std::max(largest, size);
    }
    if (files == 0 || totalWords == 0) {
        return 4;
    }
    if (targetSlices <= files) {
        return (largest + 3) / 4 * 4;
    }
    if (targetSlices >= totalWords) {
        return 4;
    }
    // The smallest slice, in words, whose count stays within the target: counts only fall as slices
    // grow, and the target is met below totalWords / targetSlices words by no size and at
    // totalWords / (targetSlices - files) words (rounded up) by every size, as each file adds at
    // most one partial slice.
    std::int64_t lower = totalWords / targetSlices;
    std::int64_t upper = (totalWords + targetSlices - files - 1) / (targetSlices - files);
    while (lower < upper) {
        const std::int64_t middle = (lower + upper) / 2;
        if (SliceCountInWords(sizes, middle) > targetSlices) {
            lower = middle + 1;
        } else {
            upper = middle;
        }
    }
    const std::int64_t bestWords = lower;
    if (SliceCountInWords(sizes, bestWords) > kMostInputSlices) {
        throw Error("The files would make more than " + std::to_string(kMostInputSlices) +
                    " recovery slices; PAR2 cannot cover them in one set");
    }
    return bestWords * 4;
}

std::int64_t RecoverySlicesForShare(std::int64_t inputSlices, double percent) {
    const auto count = static_cast<std::int64_t>(std::llround(static_cast<double>(inputSlices) * percent / 100.0));
    return std::max<std::int64_t>(count, 1);
}

std::vector<PlannedFile> PlanFiles(const std::string& baseName, std::uint32_t firstExponent, std::uint32_t count) {
    int files = 0;
    for (std::uint32_t left = count; left > 0; left >>= 1) {
        ++files;
    }
    // The smallest file's share: 1, or more when doubling from 1 would not reach `count`.
    std::uint32_t share = 1;
    for (std::uint64_t most = (std::uint64_t{1} << files) - 1; most < count; most <<= 1) {
        share <<= 1;
    }
    std::vector<PlannedFile> planned;
    std::uint32_t exponent = firstExponent;
    std::uint32_t left = count;
    for (int file = 0; file < files; ++file, share <<= 1) {
        const std::uint32_t number = std::min(share, left);
        planned.push_back({"", exponent, number});
        exponent += number;
        left -= number;
    }
    std::uint32_t largestShare = 0;
    for (const PlannedFile& file : planned) {
        largestShare = std::max(largestShare, file.count);
    }
    const int exponentDigits = Digits(exponent);
    const int countDigits = Digits(largestShare);
    for (PlannedFile& file : planned) {
        char name[64];
        std::snprintf(name, sizeof name, ".vol%0*u+%0*u.par2", exponentDigits, file.firstExponent, countDigits,
                      file.count);
        file.name = baseName + name;
    }
    planned.push_back({baseName + ".par2", exponent, 0});
    return planned;
}

} // namespace fendrel::par2
