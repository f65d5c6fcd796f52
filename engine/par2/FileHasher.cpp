#include "engine/par2/FileHasher.h"

#include "engine/par2/Crc32.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace fendrel::par2 {

// The whole blocks the lanes of one or more files take in a step, compressed together: first each
// lane's pending bytes made whole, then the blocks straight from the runs, which come after them.
class Md5Round {
public:
    void AddCompleted(const Md5Run& run) { completed_.push_back(run); }
    void AddDirect(const Md5Run& run) { direct_.push_back(run); }

    void Compress() {
        CompressRuns(completed_);
        CompressRuns(direct_);
        completed_.clear();
        direct_.clear();
    }

private:
    std::vector<Md5Run> completed_;
    std::vector<Md5Run> direct_;
};

namespace {

// Zeros for the padding of a file's last slice.
constexpr std::size_t kZerosAtOnce = 16 * 1024;
const unsigned char kZeros[kZerosAtOnce] = {};

// The run of each file's bytes handled in a step: small enough that the files of a group stay in
// the nearer caches between the CRC and the MD5 lanes.
constexpr std::size_t kRunAtOnce = 16 * 1024;

// Steps every file of each group in rounds, the group's lanes compressed together: `take(file,
// round)` gives the round the file's next step and says how many bytes it took (0: none, the file is
// done); `taken(file, count)` follows once the round is compressed.
template <class Take, class Taken> void InRounds(std::size_t files, std::size_t group, Take take, Taken taken) {
    std::vector<std::size_t> steps(group);
    Md5Round round;
    for (std::size_t first = 0; first < files; first += group) {
        const std::size_t end = std::min(files, first + group);
        for (;;) {
            bool any = false;
            for (std::size_t file = first; file < end; ++file) {
                steps[file - first] = take(file, round);
                any = any || steps[file - first] > 0;
            }
            if (!any) {
                break;
            }
            round.Compress();
            for (std::size_t file = first; file < end; ++file) {
                if (steps[file - first] > 0) {
                    taken(file, steps[file - first]);
                }
            }
        }
    }
}

} // namespace

void Md5Lane::Take(const unsigned char* bytes, std::size_t count, Md5Round& round) {
    length += count;
    std::size_t used = 0;
    if (pendingCount > 0) {
        used = std::min(kMd5Block - pendingCount, count);
        std::memcpy(pending.data() + pendingCount, bytes, used);
        pendingCount += used;
        if (pendingCount < kMd5Block) {
            return;
        }
        completed = pending;
        round.AddCompleted({&state, completed.data(), 1});
    }
    const std::size_t direct = (count - used) / kMd5Block;
    if (direct > 0) {
        round.AddDirect({&state, bytes + used, direct});
    }
    pendingCount = (count - used) % kMd5Block;
    std::memcpy(pending.data(), bytes + used + direct * kMd5Block, pendingCount);
}

Md5Digest Md5Lane::Final() const {
    // The pending bytes, a one bit, zeros, and the length in bits in the last 8 bytes of a block.
    unsigned char padding[2 * kMd5Block] = {};
    std::memcpy(padding, pending.data(), pendingCount);
    padding[pendingCount] = 0x80;
    const std::size_t blocks = pendingCount < kMd5Block - 8 ? 1 : 2;
    const std::uint64_t bits = length * 8;
    std::memcpy(padding + blocks * kMd5Block - sizeof bits, &bits, sizeof bits);
    Md5State last = state;
    const Md5Run run{&last, padding, blocks};
    CompressRuns({&run, 1});
    Md5Digest digest;
    std::memcpy(digest.data(), last.data(), digest.size());
    return digest;
}

FileHasher::FileHasher(std::int64_t sliceSize)
    : sliceSize_(sliceSize), sliceLeft_(sliceSize > 0 ? sliceSize : std::numeric_limits<std::int64_t>::max()) {}

void FileHasher::UpdateTogether(std::span<FileHasher> hashers, std::span<const std::span<const std::byte>> runs) {
    if (hashers.empty()) {
        return;
    }
    std::vector<std::span<const std::byte>> left(runs.begin(), runs.end());
    InRounds(
        hashers.size(), std::max<std::size_t>(1, Md5Lanes() / hashers[0].LanesEach()),
        [&](std::size_t file, Md5Round& round) {
            const std::size_t step = hashers[file].NextStep(left[file].size());
            hashers[file].Take(reinterpret_cast<const unsigned char*>(left[file].data()), step, round);
            left[file] = left[file].subspan(step);
            return step;
        },
        [&](std::size_t file, std::size_t count) { hashers[file].Taken(count); });
}

void FileHasher::EndLastSlices(std::span<FileHasher> hashers) {
    if (hashers.empty()) {
        return;
    }
    InRounds(
        hashers.size(), std::max<std::size_t>(1, Md5Lanes() / hashers[0].LanesEach()),
        [&](std::size_t file, Md5Round& round) { return hashers[file].TakeZeros(round); },
        [&](std::size_t file, std::size_t count) { hashers[file].SliceTaken(count); });
}

std::size_t FileHasher::LanesEach() const {
    return sliceSize_ > 0 ? 2 : 1;
}

std::size_t FileHasher::NextStep(std::size_t available) const {
    std::size_t step = std::min<std::size_t>({available, kRunAtOnce, static_cast<std::size_t>(sliceLeft_)});
    if (whole_.length < kFirstBytesHashed) {
        step = std::min<std::size_t>(step, kFirstBytesHashed - whole_.length);
    }
    return step;
}

void FileHasher::Take(const unsigned char* bytes, std::size_t count, Md5Round& round) {
    if (count == 0) {
        return;
    }
    whole_.Take(bytes, count, round);
    if (sliceSize_ > 0) {
        slice_.Take(bytes, count, round);
        crc_ = Crc32(bytes, count, crc_);
    }
}

std::size_t FileHasher::TakeZeros(Md5Round& round) {
    if (sliceSize_ <= 0 || sliceLeft_ == sliceSize_) {
        return 0;
    }
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(sliceLeft_, kZerosAtOnce));
    slice_.Take(kZeros, count, round);
    crc_ = Crc32(kZeros, count, crc_);
    return count;
}

void FileHasher::Taken(std::size_t count) {
    // Steps end where the first 16 KiB do, so the length meets that mark when a step ends there.
    if (whole_.length == kFirstBytesHashed) {
        checksums_.firstBytes = whole_.Final();
    }
    SliceTaken(count);
}

void FileHasher::SliceTaken(std::size_t count) {
    sliceLeft_ -= static_cast<std::int64_t>(count);
    if (sliceLeft_ == 0) {
        checksums_.slices.push_back({slice_.Final(), crc_});
        slice_ = Md5Lane();
        crc_ = 0;
        sliceLeft_ = sliceSize_;
    }
}

void FileHasher::Update(std::span<const std::byte> bytes) {
    UpdateTogether({this, 1}, {&bytes, 1});
}

FileHasher::Checksums FileHasher::Final() {
    EndLastSlices({this, 1});
    checksums_.whole = whole_.Final();
    if (whole_.length < kFirstBytesHashed) {
        checksums_.firstBytes = checksums_.whole;
    }
    checksums_.length = whole_.length;
    return std::move(checksums_);
}

} // namespace fendrel::par2
