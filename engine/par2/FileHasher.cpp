#include "engine/par2/FileHasher.h"

#include "engine/par2/Crc32.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace fendrel::par2 {
namespace {

static_assert(std::endian::native == std::endian::little, "MD5 reads its words little-endian, as stored");

// MD5's additive constants, the integer parts of 2^32 x |sin(i)| (RFC 1321).
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::size_t kBlock = 64;

// The message word step `step` adds.
constexpr int WordOf(int step) {
    const int i = step % 16;
    switch (step / 16) {
    case 0:
        return i;
    case 1:
        return (5 * i + 1) % 16;
    case 2:
        return (3 * i + 5) % 16;
    default:
        return 7 * i % 16;
    }
}

// One step for every lane; the four words take turns as a, b, c and d instead of moving. Only b
// comes from the step before: everything that does not need it is added first, so that each
// lane's chain of dependent instructions is as short as MD5 allows.
template <int Step, std::size_t Lanes>
[[gnu::always_inline]] inline void Round(std::uint32_t (&words)[Lanes][4],
                                         const std::uint32_t (&message)[Lanes][16]) {
    constexpr int a = (4 - Step % 4) % 4;
    constexpr int b = (a + 1) % 4;
    constexpr int c = (a + 2) % 4;
    constexpr int d = (a + 3) % 4;
    constexpr int rotation = kRotations[Step / 16][Step % 4];
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        std::uint32_t(&w)[4] = words[lane];
        std::uint32_t sum = w[a] + message[lane][WordOf(Step)] + kSines[Step];
        if constexpr (Step < 16) {
            sum += w[d] ^ (w[b] & (w[c] ^ w[d]));
        } else if constexpr (Step < 32) {
            // (b & d) | (c & ~d): the two parts share no bit, so they may be added one by one.
            sum += w[c] & ~w[d];
            sum += w[b] & w[d];
        } else if constexpr (Step < 48) {
            sum += w[b] ^ (w[c] ^ w[d]);
        } else {
            sum += w[c] ^ (w[b] | ~w[d]);
        }
        w[a] = w[b] + std::rotl(sum, rotation);
    }
}

// Compresses one block into each lane's state, the lanes' steps side by side.
template <std::size_t Lanes>
void Compress(std::array<std::uint32_t, 4>* const (&states)[Lanes], const unsigned char* const (&blocks)[Lanes]) {
    std::uint32_t message[Lanes][16];
    std::uint32_t words[Lanes][4];
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        std::memcpy(message[lane], blocks[lane], kBlock);
        std::memcpy(words[lane], states[lane]->data(), sizeof words[lane]);
    }
    [&]<int... Steps>(std::integer_sequence<int, Steps...>) {
        (Round<Steps>(words, message), ...);
    }
    (std::make_integer_sequence<int, 64>{});
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        for (int word = 0; word < 4; ++word) {
            (*states[lane])[word] += words[lane][word];
        }
    }
}

// The whole blocks a run of bytes gives a lane: first the lane's pending bytes made whole, if
// they are, then blocks straight from the run.
struct Blocks {
    std::array<unsigned char, kBlock> completed;
    bool hasCompleted = false;
    const unsigned char* direct = nullptr;
    std::size_t directCount = 0;
    const unsigned char* tail = nullptr; // the bytes after the last whole block, kept pending
    std::size_t tailCount = 0;

    std::size_t Count() const { return (hasCompleted ? 1 : 0) + directCount; }
    const unsigned char* At(std::size_t index) const {
        return hasCompleted ? (index == 0 ? completed.data() : direct + (index - 1) * kBlock)
                            : direct + index * kBlock;
    }
};

Blocks TakeBlocks(Md5Lane& lane, const unsigned char* bytes, std::size_t count) {
    Blocks blocks;
    lane.length += count;
    std::size_t used = 0;
    if (lane.pendingCount > 0) {
        used = std::min(kBlock - lane.pendingCount, count);
        std::memcpy(lane.pending.data() + lane.pendingCount, bytes, used);
        lane.pendingCount += used;
        if (lane.pendingCount < kBlock) {
            return blocks;
        }
        blocks.completed = lane.pending;
        blocks.hasCompleted = true;
        lane.pendingCount = 0;
    }
    blocks.direct = bytes + used;
    blocks.directCount = (count - used) / kBlock;
    blocks.tail = blocks.direct + blocks.directCount * kBlock;
    blocks.tailCount = (count - used) % kBlock;
    return blocks;
}

void KeepTail(Md5Lane& lane, const Blocks& blocks) {
    if (blocks.tailCount > 0) {
        std::memcpy(lane.pending.data(), blocks.tail, blocks.tailCount);
        lane.pendingCount = blocks.tailCount;
    }
}

// Zeros for the padding of a file's last slice.
constexpr std::size_t kZerosAtOnce = 16 * 1024;
const unsigned char kZeros[kZerosAtOnce] = {};

// The run of bytes handled at once: small enough to stay in the nearest cache between the MD5
// lanes and the CRC.
constexpr std::size_t kRunAtOnce = 16 * 1024;

} // namespace

void Md5Lane::Update(const unsigned char* bytes, std::size_t count, Md5Lane* other) {
    const Blocks mine = TakeBlocks(*this, bytes, count);
    const Blocks theirs = other ? TakeBlocks(*other, bytes, count) : Blocks{};
    const std::size_t together = std::min(mine.Count(), theirs.Count());
    for (std::size_t index = 0; index < together; ++index) {
        Compress<2>({&state, &other->state}, {mine.At(index), theirs.At(index)});
    }
    for (std::size_t index = together; index < mine.Count(); ++index) {
        Compress<1>({&state}, {mine.At(index)});
    }
    for (std::size_t index = together; index < theirs.Count(); ++index) {
        Compress<1>({&other->state}, {theirs.At(index)});
    }
    KeepTail(*this, mine);
    if (other) {
        KeepTail(*other, theirs);
    }
}

Md5Digest Md5Lane::Final() const {
    Md5Lane last = *this;
    unsigned char padding[2 * kBlock] = {0x80};
    const std::size_t paddingCount = (pendingCount < 56 ? 56 : 120) - pendingCount;
    const std::uint64_t bits = length * 8;
    last.Update(padding, paddingCount);
    unsigned char lengthBytes[8];
    std::memcpy(lengthBytes, &bits, sizeof bits);
    last.Update(lengthBytes, sizeof lengthBytes);
    Md5Digest digest;
    std::memcpy(digest.data(), last.state.data(), digest.size());
    return digest;
}

FileHasher::FileHasher(std::int64_t sliceSize)
    : sliceSize_(sliceSize), sliceLeft_(sliceSize > 0 ? sliceSize : std::numeric_limits<std::int64_t>::max()) {}

void FileHasher::EndSlice() {
    checksums_.slices.push_back({slice_.Final(), crc_});
    slice_ = Md5Lane();
    crc_ = 0;
    sliceLeft_ = sliceSize_;
}

void FileHasher::Update(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        std::size_t step = std::min<std::size_t>({bytes.size(), kRunAtOnce, static_cast<std::size_t>(sliceLeft_)});
        const bool beforeFirstBytesEnd = whole_.length < kFirstBytesHashed;
        if (beforeFirstBytesEnd) {
            step = std::min<std::size_t>(step, kFirstBytesHashed - whole_.length);
        }
        const auto* run = reinterpret_cast<const unsigned char*>(bytes.data());
        if (sliceSize_ > 0) {
            whole_.Update(run, step, &slice_);
            crc_ = Crc32(run, step, crc_);
        } else {
            whole_.Update(run, step);
        }
        if (beforeFirstBytesEnd && whole_.length == kFirstBytesHashed) {
            checksums_.firstBytes = whole_.Final();
        }
        sliceLeft_ -= static_cast<std::int64_t>(step);
        if (sliceLeft_ == 0) {
            EndSlice();
        }
        bytes = bytes.subspan(step);
    }
}

FileHasher::Checksums FileHasher::Final() {
    if (sliceSize_ > 0 && sliceLeft_ != sliceSize_) {
        while (sliceLeft_ > 0) {
            const auto step = static_cast<std::size_t>(std::min<std::int64_t>(sliceLeft_, kZerosAtOnce));
            slice_.Update(kZeros, step);
            crc_ = Crc32(kZeros, step, crc_);
            sliceLeft_ -= static_cast<std::int64_t>(step);
        }
        EndSlice();
    }
    checksums_.whole = whole_.Final();
    if (whole_.length < kFirstBytesHashed) {
        checksums_.firstBytes = checksums_.whole;
    }
    checksums_.length = whole_.length;
    return std::move(checksums_);
}

} // namespace fendrel::par2
