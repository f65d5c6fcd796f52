#pragma once
// Whether a folder can take what a split or a join is about to write, asked before anything is
// written: a stick formatted FAT32 or nearly full should refuse at once, not after gigabytes.

#include "engine/FileStream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fendrel {

// The largest file a file system by that name (as VolumeFacts names it) holds, or nothing when
// its limit is beyond any piece: FAT12, FAT16 and FAT32 keep a file's size in 32 bits.
std::optional<std::int64_t> LargestFileOn(std::string_view fileSystem);

// What is about to be written into one folder: its largest file and all its bytes. Bytes that
// the job replaces (files of an earlier set under the same names) are `bytesFreed` and count as free.
struct PlannedWrite {
    std::int64_t largestFile = 0;
    std::int64_t bytes = 0;
    std::int64_t bytesFreed = 0;
    std::string what; // "the pieces, their checksum file and recovery data"
};

// Throws Error naming the folder when the file system `volume` cannot hold a file as large as
// planned ("... FAT32 holds files up to 4294967295 bytes: choose that size or less"), or when
// its free space cannot hold all the bytes (naming the free space and what is needed).
void RequireRoom(const std::string& folder, const VolumeFacts& volume, const PlannedWrite& planned);

// RequireRoom on the facts of the folder's file system, as the current volume query gives them;
// nothing is checked when the system cannot say.
void RequireRoomIn(const std::string& folder, const PlannedWrite& planned);

// Stands in for VolumeOf while it lives, so that tests can show a split the file systems this
// machine cannot mount (a FAT32 stick).
class VolumeQueryOverride {
public:
    explicit VolumeQueryOverride(std::function<std::optional<VolumeFacts>(const std::string&)> query);
    ~VolumeQueryOverride();
    VolumeQueryOverride(const VolumeQueryOverride&) = delete;
    VolumeQueryOverride& operator=(const VolumeQueryOverride&) = delete;
};

} // namespace fendrel
