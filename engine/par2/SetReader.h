#pragma once

#include "engine/par2/Packets.h"

#include <cstdint>
#include <map>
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

// The sound packets of one recovery set, found in the PAR2 files of a base name.
struct RecoveryFilesRead {
    std::vector<std::string> paths;
    Md5Digest setId{};
    MainBody main;
    std::map<Md5Digest, FileDescription> descriptions;
    std::map<Md5Digest, SliceChecksums> checksums;
    std::vector<FoundRecoverySlice> recoverySlices; // one for each exponent, in exponent order
};

// Reads the files at `paths` (the index first) on `threads` threads, telling `progress` of the
// bytes read. The set is that of the first sound Main packet. Memory stays bounded whatever the
// files claim: packets other than recovery slices larger than a set of 32768 slices can need are
// skipped, and so is what lies beyond a limit on what may be kept. Throws Error when no file holds a
// sound Main packet, or the set is one this program cannot use.
RecoveryFilesRead ReadRecoveryFiles(const std::vector<std::string>& paths, unsigned threads,
                                    WorkProgress& progress);

} // namespace fendrel::par2
