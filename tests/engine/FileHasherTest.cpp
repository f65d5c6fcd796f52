// The one-pass hasher of PAR2's file and slice checksums against the system's MD5 (OpenSSL; CNG
// on Windows) and zlib's CRC-32, on random lengths, runs and misaligned buffers.
#include "engine/par2/FileHasher.h"
#include "engine/par2/Crc32.h"
#include "engine/par2/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace fendrel::par2 {
namespace {

std::vector<std::byte> RandomBytes(std::size_t count, std::mt19937& random) {
    std::vector<std::byte> bytes(count);
    for (std::byte& byte : bytes) {
        byte = static_cast<std::byte>(random());
    }
    return bytes;
}

// What PAR2 keeps of a file, made the plain way: one pass of the system's MD5 each.
FileHasher::Checksums Reference(const std::byte* bytes, std::size_t count, std::size_t sliceSize) {
    FileHasher::Checksums checksums;
    checksums.whole = Md5::Of(bytes, count);
    checksums.firstBytes = Md5::Of(bytes, std::min(count, kFirstBytesHashed));
    checksums.length = count;
    for (std::size_t start = 0; start < count; start += sliceSize) {
        std::vector<std::byte> slice(sliceSize);
        std::copy_n(bytes + start, std::min(sliceSize, count - start), slice.begin());
        checksums.slices.push_back(
            {Md5::Of(slice.data(), slice.size()), Crc32Portable(slice.data(), slice.size())});
    }
    return checksums;
}

void ExpectSame(const FileHasher::Checksums& made, const FileHasher::Checksums& expected) {
    EXPECT_EQ(made.whole, expected.whole);
    EXPECT_EQ(made.firstBytes, expected.firstBytes);
    EXPECT_EQ(made.length, expected.length);
    ASSERT_EQ(made.slices.size(), expected.slices.size());
    for (std::size_t index = 0; index < made.slices.size(); ++index) {
        EXPECT_EQ(made.slices[index].md5, expected.slices[index].md5) << "slice " << index;
        EXPECT_EQ(made.slices[index].crc, expected.slices[index].crc) << "slice " << index;
    }
}

TEST(Crc32, FoldedMatchesZlibOnRandomLengthsAndMisalignedBuffers) {
    std::mt19937 random(32);
    const std::vector<std::byte> bytes = RandomBytes(300000, random);
    const std::size_t edges[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 4096, 299000};
    for (const std::size_t count : edges) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            ASSERT_EQ(Crc32(bytes.data() + offset, count, 0), Crc32Portable(bytes.data() + offset, count, 0))
                << count << " bytes at " << offset;
        }
    }
    for (int run = 0; run < 2000; ++run) {
        const std::size_t offset = random() % 64;
        const std::size_t count = random() % (run < 1000 ? 512 : 200000);
        const std::uint32_t previous = random();
        ASSERT_EQ(Crc32(bytes.data() + offset, count, previous),
                  Crc32Portable(bytes.data() + offset, count, previous))
            << count << " bytes at " << offset << " after " << previous;
    }
}

TEST(FileHasher, MatchesTheSystemsMd5AndZlibsCrcWhateverTheRunsAndSlices) {
    std::mt19937 random(5);
    const struct {
        std::size_t fileSize;
        std::size_t sliceSize;
    } cases[] = {
        {0, 4},      {1, 4},          {3, 4},          {55, 64},         {56, 64},          {64, 64},
        {65, 8},     {1000, 100},     {16383, 1024},   {16384, 16384},   {16385, 4096},     {40000, 539844},
        {100000, 4}, {200003, 65536}, {300001, 12348}, {539844, 539844}, {1 << 20, 131072},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.fileSize) + " bytes in slices of " + std::to_string(row.sliceSize));
        // One byte more at the front, so that the runs start misaligned.
        const std::vector<std::byte> buffer = RandomBytes(row.fileSize + 1, random);
        const std::byte* file = buffer.data() + 1;
        const FileHasher::Checksums expected = Reference(file, row.fileSize, row.sliceSize);
        for (const std::size_t largestRun : {std::size_t{1}, std::size_t{77}, std::size_t{70000}, row.fileSize}) {
            if (largestRun == 1 && row.fileSize > 20000) {
                continue;
            }
            SCOPED_TRACE("runs of up to " + std::to_string(largestRun));
            FileHasher hasher(static_cast<std::int64_t>(row.sliceSize));
            for (std::size_t done = 0; done < row.fileSize;) {
                const std::size_t run =
                    std::min(row.fileSize - done, 1 + random() % std::max<std::size_t>(largestRun, 1));
                hasher.Update({file + done, run});
                done += run;
            }
            ExpectSame(hasher.Final(), expected);
        }
    }
}

} // namespace
} // namespace fendrel::par2
