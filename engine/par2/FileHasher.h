#pragma once

#include "engine/par2/Md5.h"
#include "engine/par2/Md5Kernels.h"
#include "engine/par2/Packets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fendrel::par2 {

class Md5Round;

// One MD5 computation of our own, kept apart from the system's (Md5.h) so that many of them can
// run side by side (Md5Kernels.h).
struct Md5Lane {
    Md5State state = kMd5Start;
    std::array<unsigned char, kMd5Block> pending{};
    std::size_t pendingCount = 0;
    std::uint64_t length = 0;
    std::array<unsigned char, kMd5Block> completed{}; // the pending bytes made whole, till compressed

    // Gives `count` more bytes to this lane: its whole blocks join `round`, the rest stays pending.
    void Take(const unsigned char* bytes, std::size_t count, Md5Round& round);
    // The digest of everything given so far, once the round it joined is compressed; leaves the lane
    // as it was.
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
    friend class FileHashers;

    // Several files at once, each its own run of bytes: their lanes compressed together.
    static void UpdateTogether(std::span<FileHasher> hashers, std::span<const std::span<const std::byte>> runs);
    // Pads each file's last slice with zeros and ends it, all the files' slices compressed together.
    static void EndLastSlices(std::span<FileHasher> hashers);

    // How many of `available` bytes the next step takes: no further than the end of the slice or of
    // the first 16 KiB.
    std::size_t NextStep(std::size_t available) const;
    void Take(const unsigned char* bytes, std::size_t count, Md5Round& round);
    // The next zeros of the last slice's padding; how many (0 when it needs none).
    std::size_t TakeZeros(Md5Round& round);
    // Once the round is compressed: ends the first 16 KiB or the slice that the step's bytes end.
    void Taken(std::size_t count);
    void SliceTaken(std::size_t count);
    std::size_t LanesEach() const;

    std::int64_t sliceSize_;
    std::int64_t sliceLeft_;
    Md5Lane whole_;
    Md5Lane slice_;
    std::uint32_t crc_ = 0;
    Checksums checksums_;
};

} // namespace fendrel::par2
