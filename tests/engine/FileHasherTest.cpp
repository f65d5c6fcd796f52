// The one-pass hasher of PAR2's file and slice checksums, of one file and of several at once, and
// every MD5 kernel under it, against the system's MD5 (OpenSSL; CNG on Windows) and zlib's CRC-32,
// on random lengths, runs and misaligned buffers.
#include "engine/par2/FileHasher.h"
#include "engine/par2/Crc32.h"
#include "engine/par2/FileHashers.h"
#include "engine/par2/Md5.h"
#include "engine/par2/Md5Kernels.h"
#include "tests/engine/SameChecksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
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

TEST(Crc32, FoldedMatchesZlibOnRandomLengthsAndMisalignedBuffers) {
    std::mt19937 random(32);
    const std::vector<std::byte> bytes = RandomBytes(300000, random);
    const std::size_t edges[] = {0,   1,   15,  16,  17,  63,  64,  65,  79,   80,   127,  128,
                                 129, 255, 256, 257, 319, 320, 511, 512, 1023, 4096, 4159, 299000};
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

// Puts the MD5 kernel in use back as it was, whatever a test chose.
class Md5Kernels : public ::testing::Test {
protected:
    void TearDown() override { UseMd5Kernel(before); }

    const Md5Kernel before = CurrentMd5Kernel();
    std::mt19937 random{22};
};

// A message followed by MD5's padding, each at its own offset from a cache line: compressing its
// blocks from the starting state gives the message's digest.
struct PaddedMessage {
    std::vector<std::byte> storage;
    std::size_t offset;
    std::size_t length;

    PaddedMessage(std::size_t messageLength, std::mt19937& random)
        : storage(RandomBytes(messageLength + 2 * kMd5Block + 64, random)), offset(random() % 64),
          length(messageLength) {
        std::byte* padding = storage.data() + offset + length;
        const std::size_t blocks = (length + 8) / kMd5Block + 1;
        std::fill(padding, storage.data() + offset + blocks * kMd5Block, std::byte{0});
        padding[0] = std::byte{0x80};
        const std::uint64_t bits = length * 8;
        std::memcpy(storage.data() + offset + blocks * kMd5Block - 8, &bits, sizeof bits);
    }

    const std::byte* Message() const { return storage.data() + offset; }
    std::size_t Blocks() const { return (length + 8) / kMd5Block + 1; }
};

TEST_F(Md5Kernels, EveryKernelGivesTheSystemsDigestsWhateverTheRunsAndTheirLengths) {
    const struct {
        std::size_t runs;
        std::size_t shortest; // message bytes
        std::size_t longest;
    } cases[] = {
        {1, 0, 3000},     {2, 1000, 1000}, {3, 0, 200},      {7, 500, 9000}, {8, 4096, 4096}, {9, 55, 57},
        {16, 6000, 6000}, {16, 0, 20000},  {17, 2000, 2000}, {33, 0, 5000},  {40, 119, 121},
    };
    for (const Md5Kernel kernel : AvailableMd5Kernels()) {
        UseMd5Kernel(kernel);
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(Md5KernelName(kernel)) + ", " + std::to_string(row.runs) + " runs of " +
                         std::to_string(row.shortest) + " to " + std::to_string(row.longest) + " bytes");
            std::vector<PaddedMessage> messages;
            std::vector<Md5State> states(row.runs, kMd5Start);
            std::vector<Md5Run> runs;
            for (std::size_t index = 0; index < row.runs; ++index) {
                messages.emplace_back(row.shortest + random() % (row.longest - row.shortest + 1), random);
            }
            for (std::size_t index = 0; index < row.runs; ++index) {
                runs.push_back({&states[index], reinterpret_cast<const unsigned char*>(messages[index].Message()),
                                messages[index].Blocks()});
            }
            CompressRuns(runs);
            for (std::size_t index = 0; index < row.runs; ++index) {
                Md5Digest digest;
                std::memcpy(digest.data(), states[index].data(), digest.size());
                EXPECT_EQ(digest, Md5::Of(messages[index].Message(), messages[index].length)) << "run " << index;
            }
        }
    }
}

// How the files' bytes are given to FileHashers::Update.
enum class Runs {
    Equal,  // runs of the same length for every file, at the same offsets, as repair reads them
    Whole,  // each file whole in one Update, as split and verify gather small pieces
    Random, // runs of random lengths, a different one for each file, some empty
};

TEST_F(Md5Kernels, FileHashersMatchTheSystemsMd5AndZlibsCrcForEveryKernel) {
    const struct {
        std::size_t files;
        std::size_t smallest; // file bytes
        std::size_t largest;
        std::int64_t sliceSize;
        Runs runs;
        std::size_t runLength; // for Runs::Equal
    } cases[] = {
        {8, 300000, 300000, 12348, Runs::Equal, 32768},  // slices not a whole number of blocks
        {8, 196608, 196608, 65536, Runs::Whole, 0},      // exactly three slices each
        {8, 1000, 300000, 65536, Runs::Equal, 32768},    // files ending at different times
        {5, 0, 100000, 4096, Runs::Random, 0},           // odd runs of each file its own
        {8, 100000, 140000, 0, Runs::Equal, 65536},      // no slice checksums
        {16, 70000, 70000, 0, Runs::Whole, 0},           // no slice checksums, a lane a file
        {8, 1, 16383, 1024, Runs::Whole, 0},             // all shorter than the first 16 KiB
        {8, 16384, 16384, 16384, Runs::Equal, 4096},     // exactly the first 16 KiB, one slice
        {19, 20000, 90000, 8192, Runs::Random, 0},       // more files than any kernel's width
        {19, 131072, 131072, 32768, Runs::Equal, 32768}, // more files than any kernel's width
        {1, 200003, 200003, 65536, Runs::Random, 0},     // one file alone
        {3, 50000, 50000, 100000, Runs::Equal, 7},       // runs shorter than a block
    };
    for (const Md5Kernel kernel : AvailableMd5Kernels()) {
        UseMd5Kernel(kernel);
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(Md5KernelName(kernel)) + ", " + std::to_string(row.files) + " files of " +
                         std::to_string(row.smallest) + " to " + std::to_string(row.largest) +
                         " bytes in slices of " + std::to_string(row.sliceSize));
            // Each file at its own offset from a cache line.
            std::vector<std::vector<std::byte>> buffers;
            std::vector<std::span<const std::byte>> files;
            for (std::size_t file = 0; file < row.files; ++file) {
                const std::size_t size = row.smallest + random() % (row.largest - row.smallest + 1);
                const std::size_t offset = random() % 64;
                buffers.push_back(RandomBytes(size + offset, random));
                files.push_back(std::span<const std::byte>(buffers.back()).subspan(offset));
            }
            FileHashers hashers(row.files, row.sliceSize);
            for (std::vector<std::span<const std::byte>> left = files;
                 std::any_of(left.begin(), left.end(), [](auto run) { return !run.empty(); });) {
                std::vector<std::span<const std::byte>> runs;
                for (std::span<const std::byte>& rest : left) {
                    const std::size_t length = row.runs == Runs::Whole   ? rest.size()
                                               : row.runs == Runs::Equal ? row.runLength
                                                                         : random() % 40000 * (random() % 4 != 0);
                    runs.push_back(rest.first(std::min(length, rest.size())));
                    rest = rest.subspan(runs.back().size());
                }
                hashers.Update(runs);
            }
            const std::vector<FileHasher::Checksums> made = hashers.Final();
            ASSERT_EQ(made.size(), row.files);
            for (std::size_t file = 0; file < row.files; ++file) {
                SCOPED_TRACE("file " + std::to_string(file));
                const auto sliceSize = static_cast<std::size_t>(row.sliceSize);
                FileHasher::Checksums expected = Reference(files[file].data(), files[file].size(),
                                                           sliceSize > 0 ? sliceSize : files[file].size() + 1);
                if (sliceSize == 0) {
                    expected.slices.clear();
                }
                ExpectSame(made[file], expected);
            }
        }
    }
}

TEST(FileHashers, RunsForMoreFilesThanItHasAreRefusedAndFewerLeaveTheRestAsTheyAre) {
    const std::vector<std::byte> bytes(1000, std::byte{7});
    FileHashers hashers(2, 64);
    const std::vector<std::span<const std::byte>> three(3, std::span(bytes));
    EXPECT_THROW(hashers.Update(three), std::invalid_argument);
    const std::vector<std::span<const std::byte>> one(1, std::span(bytes));
    hashers.Update(one);
    const std::vector<FileHasher::Checksums> made = hashers.Final();
    ASSERT_EQ(made.size(), 2u);
    ExpectSame(made[0], Reference(bytes.data(), bytes.size(), 64));
    ExpectSame(made[1], Reference(bytes.data(), 0, 64));
}

// ctest runs this once more as Md5Start.PortableNamedInTheEnvironment, with
// FENDREL_MD5_KERNEL=portable; a process started without the variable has nothing to check.
TEST(Md5Start, TheEnvironmentNamesTheFirstKernel) {
    const char* wanted = std::getenv("FENDREL_MD5_KERNEL");
    if (wanted == nullptr) {
        GTEST_SKIP() << "FENDREL_MD5_KERNEL is not set";
    }
    EXPECT_STREQ(Md5KernelName(CurrentMd5Kernel()), wanted);
}

} // namespace
} // namespace fendrel::par2
