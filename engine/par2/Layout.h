#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a recovery set is laid out: the slice size, how many recovery slices, which file holds which.
namespace fendrel::par2 {

// PAR2 has 32768 input-slice constants, so a set holds at most this many input slices.
inline constexpr std::int64_t kMostInputSlices = 32768;
// Recovery exponents are 16-bit and below the group's order.
inline constexpr std::int64_t kMostRecoverySlices = 65535;
// The slice count par2cmdline aims at by default: fine enough that a flipped byte costs little
// recovery data, coarse enough that the arithmetic stays fast.
inline constexpr std::int64_t kDefaultSliceCount = 2000;

// How many slices a file of `size` bytes takes: a partial last slice counts as one.
std::int64_t SlicesOf(std::int64_t size, std::int64_t sliceSize);

// The smallest slice size (a multiple of 4) that gives the file sizes at most `targetSlices` slices
// in all, as par2cmdline chooses it from a block count, so that both tools lay out a set alike.
// Throws Error when even that slice gives more than kMostInputSlices. With no more slices wanted
// than files, it is the largest file's size, one slice a file however many files there are: the
// caller counts them.
std::int64_t ChooseSliceSize(const std::vector<std::int64_t>& sizes, std::int64_t targetSlices);

// Recovery slices for `percent` of `inputSlices` (rounded, at least one), as par2cmdline's -r.
std::int64_t RecoverySlicesForShare(std::int64_t inputSlices, double percent);

// One PAR2 file of a set: its name and the recovery slices it holds.
struct PlannedFile {
    std::string name;
    std::uint32_t firstExponent;
    std::uint32_t count;
};

// par2cmdline's names and shares: "<base>.vol000+01.par2", "<base>.vol001+02.par2", ... in doubling
// sizes, as many files as `count` has binary digits, then "<base>.par2" with no recovery slice.
std::vector<PlannedFile> PlanFiles(const std::string& baseName, std::uint32_t firstExponent, std::uint32_t count);

} // namespace fendrel::par2
