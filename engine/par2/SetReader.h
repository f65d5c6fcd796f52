#pragma once

#include "engine/par2/Packets.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Reading the PAR2 files of a set: every sound packet, whatever damage lies between them.
namespace fendrel::par2 {

class WorkProgress;

// A recovery slice packet found in a PAR2 file, its packet MD5 checked.
struct FoundRecoverySlice {
    std::size_t file; // index into RecoveryFilesRead::paths
    std::int64_t offset;
    std::uint64_t length;
    std::uint32_t exponent;
};

// The sound packets of one recovery set (one set ID), found in the PAR2 files of a base name.
struct RecoverySetRead {
    Md5Digest setId{};
    MainBody main;
    std::map<Md5Digest, FileDescription> descriptions;
    std::map<Md5Digest, SliceChecksums> checksums;
    std::vector<FoundRecoverySlice> recoverySlices; // one for each exponent, in exponent order
    std::set<std::size_t> files;                    // the files that hold its packets
};

struct RecoveryFilesRead {
    std::vector<std::string> paths;
    std::vector<RecoverySetRead> sets; // each with a sound Main packet, by the first file holding it
};

// What the reading may spend whatever the files claim: memory kept, and whether the (costly)
// recovery slices are checked at all.
struct ReadLimits {
    std::size_t memoryLimit;
    bool recoverySlices = true;
};

// Reads the files at `paths` on `threads` threads, telling `progress` of the bytes read. Time is
// linear in the files' bytes whatever their headers claim, and memory stays within a share of the
// limit: packets other than recovery slices larger than a set of 32768 slices can need are
// skipped, and so is what lies beyond what may be kept. Never throws for what the files hold; a
// file that cannot be read is one less source.
RecoveryFilesRead ReadRecoveryFiles(const std::vector<std::string>& paths, unsigned threads,
                                    const ReadLimits& limits, WorkProgress& progress);

} // namespace fendrel::par2
