/*
 * Hashes several streams side by side by handing a vector of FileHasher objects to FileHasher's
 * group functions, which compress their MD5 lanes together. Md5sOfRanges builds on this for ranges
 * of one file: it cuts them into groups of Width(), and each group reads a run per range, updates,
 * and repeats until its longest range is done. Final moves the results out, so it comes last.
 */
#include "engine/par2/FileHashers.h"

#include "engine/par2/Work.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace fendrel::par2 {

FileHashers::FileHashers(std::size_t files, std::int64_t sliceSize) : hashers_(files, FileHasher(sliceSize)) {}

// Fewer runs than files is fine: run i goes to file i, and the files past the last run stay as
// they are.
void FileHashers::Update(std::span<const std::span<const std::byte>> runs) {
    if (runs.size() > hashers_.size()) {
        throw std::invalid_argument("runs for " + std::to_string(runs.size()) + " files given to hashers of " +
                                    std::to_string(hashers_.size()));
    }
    FileHasher::UpdateTogether(std::span(hashers_).first(runs.size()), runs);
}

std::vector<FileHasher::Checksums> FileHashers::Final() {
    // Pads all last slices in shared rounds; each hasher's own Final below then finds no slice
    // open and adds no zeros.
    FileHasher::EndLastSlices(hashers_);
    std::vector<FileHasher::Checksums> checksums;
    for (FileHasher& hasher : hashers_) {
        checksums.push_back(hasher.Final());
    }
    return checksums;
}

// With 16 lanes this gives 8. The floor of 1 also keeps Md5sOfRanges moving, as it steps by this
// width.
std::size_t FileHashers::Width() {
    // Each file takes two lanes: its whole and its current slice.
    return std::max<std::size_t>(1, Md5Lanes() / 2);
}

namespace {

// What each range gives a read: enough for few system calls, little enough for many ranges at once.
constexpr std::int64_t kRangeRun = 64 << 10;

// Md5sOfRanges for as many ranges as the lanes take.
void Md5sOfGroup(const FileStream& file, std::span<const ByteRange> ranges, WorkProgress* progress,
                 std::vector<std::optional<Md5Digest>>& md5s) {
    std::vector<bool> whole(ranges.size(), true);
    std::vector<std::byte> buffer(ranges.size() * kRangeRun);
    FileHashers hashers(ranges.size(), 0);
    // Needs at least one range, which the loop in Md5sOfRanges ensures.
    const std::int64_t longest = std::ranges::max_element(ranges, {}, &ByteRange::length)->length;
    for (std::int64_t done = 0; done < longest; done += kRangeRun) {
        if (progress) {
            progress->ThrowIfStopped();
        }
        std::vector<std::span<const std::byte>> runs;
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            // A range of 100000 bytes wants 65536, then 34464, then 0 while longer ones go on.
            const auto wanted =
                static_cast<std::size_t>(std::clamp<std::int64_t>(ranges[k].length - done, 0, kRangeRun));
            std::byte* into = buffer.data() + k * kRangeRun;
            // After one short read the range is not read again, and its digest is dropped at the
            // end.
            if (wanted > 0 && whole[k] && file.ReadAt(ranges[k].offset + done, into, wanted) != wanted) {
                whole[k] = false;
            }
            runs.emplace_back(into, whole[k] ? wanted : 0);
            if (progress) {
                progress->Add(static_cast<std::int64_t>(wanted));
            }
        }
        // Update keeps no pointer into the buffer, so the next pass can overwrite it.
        hashers.Update(runs);
    }
    const std::vector<FileHasher::Checksums> checksums = hashers.Final();
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        md5s.push_back(whole[k] ? std::optional(checksums[k].whole) : std::nullopt);
    }
}

} // namespace

std::vector<std::optional<Md5Digest>> Md5sOfRanges(const FileStream& file, std::span<const ByteRange> ranges,
                                                   WorkProgress* progress) {
    std::vector<std::optional<Md5Digest>> md5s;
    for (std::size_t first = 0; first < ranges.size(); first += FileHashers::Width()) {
        Md5sOfGroup(file, ranges.subspan(first, std::min(FileHashers::Width(), ranges.size() - first)), progress,
                    md5s);
    }
    return md5s;
}

} // namespace fendrel::par2
