#pragma once

#include "engine/par2/Md5.h"
#include "engine/par2/Packets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fendrel::par2 {

// One MD5 computation of our own, kept apart from the system's (Md5.h) so that two of them can run
// interleaved: MD5 is one long chain of dependent steps, and two chains side by side keep the
// processor busy where one leaves it waiting.
struct Md5Lane {
    std::array<std::uint32_t, 4> state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<unsigned char, 64> pending{};
    std::size_t pendingCount = 0;
    std::uint64_t length = 0;

    // Gives `count` more bytes to this lane and, when given, to `other` at the same time.
    void Update(const unsigned char* bytes, std::size_t count, Md5Lane* other = nullptr);
    // The digest of everything given so far; leaves the lane as it was.
    Md5Digest Final() const;
};

// The checksums PAR2 keeps of one file, made in one pass over its bytes: the MD5 of the whole, of
// its first 16 KiB and of each slice, and each slice's CRC-32, the last slice padded with zeros.
// The file's and the slice's MD5 run as two interleaved lanes, at about the cost of one.
class FileHasher {
public:
    // `sliceSize` 0: only the MD5s of the file, no slice checksums.
    explicit FileHasher(std::int64_t sliceSize);

    // The file's next bytes, in runs of any length.
    void Update(std::span<const std::byte> bytes);

    struct Checksums {
        Md5Digest whole{};
        Md5Digest firstBytes{}; // of the first 16 KiB, or of the whole file when it is smaller
        std::vector<SliceChecksum> slices;
        std::uint64_t length = 0;
    };
    // The checksums of the bytes given; ends the computation.
    Checksums Final();

private:
    void EndSlice();

    std::int64_t sliceSize_;
    std::int64_t sliceLeft_;
    Md5Lane whole_;
    Md5Lane slice_;
    std::uint32_t crc_ = 0;
    Checksums checksums_;
};

} // namespace fendrel::par2
