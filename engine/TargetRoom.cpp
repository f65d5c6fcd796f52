/*
 * Refuses a planned write, by throwing, when the target volume cannot hold its largest file or its
 * total bytes. RequireRoomIn gets the volume's facts through a replaceable query and hands them to
 * RequireRoom, which looks up the file size limit by file system name. The query is one function
 * shared by the whole process, which VolumeQueryOverride swaps for its lifetime.
 */
#include "engine/TargetRoom.h"

#include "engine/Error.h"

#include <array>

namespace fendrel {
namespace {

// A FAT directory entry keeps the file's size in 32 bits.
constexpr std::int64_t kLargestFatFile = 4294967295;

struct FileSystemLimit {
    std::string_view name;
    std::int64_t largestFile;
};

// Named as VolumeFacts names them: Windows calls FAT12 and FAT16 "FAT".
constexpr std::array<FileSystemLimit, 5> kFileSystemLimits{{
    {"FAT", kLargestFatFile},
    {"FAT12", kLargestFatFile},
    {"FAT16", kLargestFatFile},
    {"FAT32", kLargestFatFile},
    {"vfat", kLargestFatFile},
}};

std::function<std::optional<VolumeFacts>(const std::string&)>& VolumeQuery() {
    // Built on the first call, so it is ready whenever it is first used.
    static std::function<std::optional<VolumeFacts>(const std::string&)> query = VolumeOf;
    return query;
}

} // namespace

std::optional<std::int64_t> LargestFileOn(std::string_view fileSystem) {
    for (const FileSystemLimit& limit : kFileSystemLimits) {
        // The match is exact, case included; a name not in the table gives nullopt, which
        // RequireRoom takes as no limit to check.
        if (limit.name == fileSystem) {
            return limit.largestFile;
        }
    }
    return std::nullopt;
}

void RequireRoom(const std::string& folder, const VolumeFacts& volume, const PlannedWrite& planned) {
    // A file of exactly 4294967295 bytes passes on FAT32; one of 4294967296 throws.
    if (const auto largest = LargestFileOn(volume.fileSystem); largest && planned.largestFile > *largest) {
        const std::string limit = std::to_string(*largest);
        throw PathError("The folder ", folder,
                        " cannot take files of " + std::to_string(planned.largestFile) +
                            " bytes: " + volume.fileSystem + " holds files up to " + limit +
                            " bytes: choose that size or less");
    }
    // An exact fit passes: 700 bytes planned with 200 freed need 500, so 500 free is enough and
    // 499 throws.
    if (planned.bytes - planned.bytesFreed > volume.freeBytes) {
        throw PathError("The folder ", folder,
                        " has " + std::to_string(volume.freeBytes) + " bytes free; " +
                            std::to_string(planned.bytes - planned.bytesFreed) + " bytes are needed for " +
                            planned.what + ": free some space there or choose another folder");
    }
}

void RequireRoomIn(const std::string& folder, const PlannedWrite& planned) {
    // Without facts about the volume nothing is checked and the caller goes on.
    if (const auto volume = VolumeQuery()(folder)) {
        RequireRoom(folder, *volume, planned);
    }
}

VolumeQueryOverride::VolumeQueryOverride(std::function<std::optional<VolumeFacts>(const std::string&)> query) {
    VolumeQuery() = std::move(query);
}

VolumeQueryOverride::~VolumeQueryOverride() {
    // Puts back VolumeOf, not the query set before, so overrides do not nest.
    VolumeQuery() = VolumeOf;
}

} // namespace fendrel
