#pragma once

#include "engine/FileStream.h"
#include "engine/Hashing.h"
#include "engine/par2/FileHasher.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fendrel::par2 {

class WorkProgress;

// What a group read side by side puts in each buffer: a run of each file. Reads few enough for
// their system calls to cost little, a group's buffers within a few MiB.
inline constexpr std::size_t kGroupBuffer = 1 << 20;
// The memory HashGroup's buffers take.
inline constexpr std::size_t kGroupHashingMemory = BytesInFlight::kBuffers * kGroupBuffer;

// A file hashed in a group with others: open, and of `length` bytes when it was looked at.
struct GroupMember {
    const FileStream* stream = nullptr;
    std::int64_t length = 0;
    bool sha256 = false; // its SHA-256 is wanted too
};

// What a member's bytes gave. No checksums when it was not of its length any more (it changed
// since it was looked at), as hashed it would be of no use.
struct GroupChecksums {
    std::optional<FileHasher::Checksums> par2;
    std::string sha256; // when it was wanted
};

// The PAR2 checksums at `sliceSize` of each member, and its SHA-256 where wanted. Side by side, a
// run of each in every buffer, when the system's cache holds them all: their MD5s then share the
// processor's vector lanes, spread over up to `threads` threads, while the SHA-256s are made on
// other threads. Else one after another,
// as a disk or a disc would seek from file to file for every run, when in order it gives its bytes
// fastest. Counts the bytes read in `progress`, reports from the calling thread and throws
// Cancelled once it was asked to stop.
std::vector<GroupChecksums> HashGroup(std::span<const GroupMember> members, std::int64_t sliceSize,
                                      unsigned threads, WorkProgress& progress);

} // namespace fendrel::par2
