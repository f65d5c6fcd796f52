#pragma once

#include "engine/FileStream.h"
#include "engine/par2/FileHasher.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fendrel::par2 {

// The PAR2 checksums of several files at once, each as FileHasher makes them. One MD5 stream is a
// long chain of dependent steps that leaves most of a core idle; the streams of several files (a
// file's whole and its current slice each) run side by side in the processor's vector lanes, so
// that hashing many files costs a fraction of hashing them one by one.
class FileHashers {
public:
    // `sliceSize` 0: only each file's MD5s (the whole and the first 16 KiB), no slice checksums,
    // so that a slice size taken from an untrusted file costs no padding.
    FileHashers(std::size_t files, std::int64_t sliceSize);

    // The next bytes of each file: `runs[i]` goes to file i. Runs may differ in length; an empty
    // run leaves its file as it is.
    void Update(std::span<const std::span<const std::byte>> runs);

    // The checksums of each file's bytes given, in order; ends the computation.
    std::vector<FileHasher::Checksums> Final();

    // How many files it hashes.
    std::size_t Files() const { return hashers_.size(); }

    // How many files at once fill this processor's vector lanes.
    static std::size_t Width();

private:
    std::vector<FileHasher> hashers_;
};

class WorkProgress;

// Bytes of a file: `length` of them from `offset`.
struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// The MD5 of each range of `file`, the ranges read side by side (a run of each at a time) so that
// their MD5s share the lanes; nothing for a range the file ends inside. `progress`, when given,
// counts the bytes read and throws Cancelled between runs once it was asked to stop.
std::vector<std::optional<Md5Digest>> Md5sOfRanges(const FileStream& file, std::span<const ByteRange> ranges,
                                                   WorkProgress* progress = nullptr);

} // namespace fendrel::par2
