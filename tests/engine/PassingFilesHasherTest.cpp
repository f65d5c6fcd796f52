// The checksums of files passing in order, small ones gathered and hashed in groups, against
// FileHasher on each file alone, whatever the mix of sizes, slice sizes, group sizes and runs.
#include "engine/par2/PassingFilesHasher.h"
#include "engine/Hashing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace fendrel::par2 {
namespace {

using File = PassingFilesHasher::File;

constexpr std::int64_t kCap = PassingFilesHasher::kGatheredMost;
constexpr auto kCapBytes = static_cast<std::size_t>(kCap);

// Everything the checksums hold, in one text that a failed comparison shows.
std::string Described(const FileHasher::Checksums& checksums) {
    const auto hex = [](const Md5Digest& digest) {
        std::string text;
        for (const auto byte : digest) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(byte));
            text += pair;
        }
        return text;
    };
    std::string text = std::to_string(checksums.length) + " bytes, " + hex(checksums.whole) + ", first " +
                       hex(checksums.firstBytes);
    for (const SliceChecksum& slice : checksums.slices) {
        text += ", slice " + hex(slice.md5) + " " + std::to_string(slice.crc);
    }
    return text;
}

// A run of files, their bytes one after the other.
struct FileRun {
    std::vector<File> files;
    std::vector<std::byte> bytes;

    FileRun(std::vector<File> runFiles, std::mt19937& random) : files(std::move(runFiles)) {
        const std::int64_t total =
            std::accumulate(files.begin(), files.end(), std::int64_t{0},
                            [](std::int64_t sum, const File& file) { return sum + file.size; });
        bytes.resize(static_cast<std::size_t>(total));
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::byte>(random()); });
    }

    // What FileHasher makes of each hashed file alone, by its number.
    std::vector<std::pair<std::size_t, std::string>> Expected() const {
        std::vector<std::pair<std::size_t, std::string>> expected;
        std::size_t start = 0;
        for (std::size_t index = 0; index < files.size(); ++index) {
            const auto size = static_cast<std::size_t>(files[index].size);
            if (files[index].sliceSize) {
                FileHasher hasher(*files[index].sliceSize);
                hasher.Update({bytes.data() + start, size});
                expected.emplace_back(index, Described(hasher.Final()));
            }
            start += size;
        }
        return expected;
    }
};

struct Outcome {
    std::vector<std::pair<std::size_t, std::string>> done;

    PassingFilesHasher::Done Recorder() {
        return [this](std::size_t file, FileHasher::Checksums checksums) {
            done.emplace_back(file, Described(checksums));
        };
    }
};

File Hashed(std::int64_t size, std::int64_t sliceSize) {
    return {size, sliceSize};
}

File Unhashed(std::int64_t size) {
    return {size, std::nullopt};
}

std::vector<File> Repeated(std::size_t count, File file) {
    return std::vector<File>(count, file);
}

std::vector<File> Joined(std::initializer_list<std::vector<File>> parts) {
    std::vector<File> files;
    for (const std::vector<File>& part : parts) {
        files.insert(files.end(), part.begin(), part.end());
    }
    return files;
}

TEST(PassingFilesHasher, MatchesFileHasherOnEachFileWhateverTheMixGroupsAndRuns) {
    std::mt19937 random(22);
    const struct {
        const char* name;
        std::vector<File> files;
    } cases[] = {
        {"all small", Repeated(19, Hashed(5000, 1024))},
        {"floppy-sized pieces, a short last one",
         Joined({Repeated(9, Hashed(1457664, 65536)), {Hashed(1000, 65536)}})},
        {"all larger than the cap", Repeated(2, Hashed(kCap + 1, 1 << 20))},
        {"small after large and large after small", Joined({{Hashed(kCap + 3, 4096)},
                                                            Repeated(5, Hashed(7000, 4096)),
                                                            {Hashed(kCap + 1, 4096)},
                                                            Repeated(2, Hashed(100, 4096))})},
        {"exactly the cap, gathered", Repeated(3, Hashed(kCap, 1 << 20))},
        {"empty files",
         {Hashed(0, 64), Hashed(0, 64), Hashed(5, 64), Hashed(0, 64), Hashed(70, 64), Hashed(0, 64)}},
        {"only empty files", Repeated(4, Hashed(0, 64))},
        {"files of exactly N slices", {Hashed(3 * 4096, 4096), Hashed(4096, 4096), Hashed(20 * 4096, 4096)}},
        {"slice size 0: only the MD5s", Repeated(7, Hashed(20000, 0))},
        {"slice sizes differing",
         {Hashed(9000, 1000), Hashed(9000, 1000), Hashed(9000, 0), Hashed(9000, 0), Hashed(9000, 3000),
          Hashed(9000, 1000), Hashed(20000, 1000)}},
        {"unhashed files among them",
         {Unhashed(3000), Hashed(3000, 512), Unhashed(0), Hashed(4000, 512), Unhashed(kCap + 1),
          Hashed(17000, 512), Hashed(1, 512), Unhashed(9)}},
        {"no files", {}},
    };
    const std::size_t groupSizes[] = {1, 2, 3, 8, FileHashers::Width()};
    // The lengths of the runs given, taken in turn: cuts at odd places, and the flight's buffers.
    const std::vector<std::size_t> cuts[] = {
        {1, 3, 64, 4093, 65537, 262144}, {BytesInFlight::kBufferSize}, {std::size_t{1} << 30}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const FileRun run(row.files, random);
        const auto expected = run.Expected();
        for (const std::size_t groupSize : groupSizes) {
            for (const std::vector<std::size_t>& lengths : cuts) {
                SCOPED_TRACE("groups of " + std::to_string(groupSize) + ", runs of " + std::to_string(lengths[0]) +
                             "...");
                Outcome outcome;
                PassingFilesHasher hasher(run.files, outcome.Recorder(), groupSize);
                hasher.Update({}); // reaches the empty files at the start, as the bytes would
                for (std::size_t done = 0, turn = 0; done < run.bytes.size(); ++turn) {
                    const std::size_t length = std::min(lengths[turn % lengths.size()], run.bytes.size() - done);
                    hasher.Update({run.bytes.data() + done, length});
                    done += length;
                }
                EXPECT_EQ(outcome.done, expected);
            }
        }
    }
}

// A gathered group is hashed as soon as it is whole or no file of the run can join it, so that
// nothing is left waiting after the last byte; a file that streams is done with its last byte.
TEST(PassingFilesHasher, DoneAsSoonAsNoOtherFileCanJoinTheGroup) {
    std::mt19937 random(7);
    const FileRun run({Hashed(1000, 100), Hashed(1000, 100), Hashed(1000, 100), Hashed(1000, 100),
                       Hashed(1000, 100), Hashed(kCap + 1, 100), Hashed(1000, 100), Hashed(1000, 100)},
                      random);
    const struct {
        std::size_t bytesPassed;
        std::size_t filesDone;
    } steps[] = {
        {999, 0},                  // the first file is not whole
        {2000, 0},                 // two of a group of three
        {3000, 3},                 // the group is whole
        {4000, 3},                 // one of a group cut short by the large file
        {5000, 5},                 // the large file cannot join
        {5000 + kCapBytes, 5},     // it streams
        {5001 + kCapBytes, 6},     // and is done with its last byte
        {run.bytes.size() - 1, 6}, // the last group waits for its last byte
        {run.bytes.size(), 8},     // and no more come
    };
    Outcome outcome;
    PassingFilesHasher hasher(run.files, outcome.Recorder(), 3);
    std::size_t passed = 0;
    for (const auto& step : steps) {
        hasher.Update({run.bytes.data() + passed, step.bytesPassed - passed});
        passed = step.bytesPassed;
        EXPECT_EQ(outcome.done.size(), step.filesDone) << "after " << passed << " bytes";
    }
    EXPECT_EQ(outcome.done, run.Expected());
}

// What a caller makes room for: a group's worth of the largest file that may be gathered.
TEST(PassingFilesHasher, MostGatheredIsAGroupOfTheLargestSmallFile) {
    const struct {
        const char* name;
        std::vector<File> files;
        std::size_t groupSize;
        std::int64_t mostGathered;
    } cases[] = {
        {"small files", {Hashed(1000, 64), Hashed(3000, 64), Hashed(2000, 0)}, 8, 8 * 3000},
        {"groups of one gather nothing", {Hashed(1000, 64), Hashed(3000, 64)}, 1, 0},
        {"the cap", {Hashed(kCap, 64), Hashed(kCap + 1, 64)}, 4, 4 * kCap},
        {"large and unhashed files are not gathered",
         {Hashed(kCap + 1, 64), Unhashed(5000), Hashed(10, 64)},
         3,
         30},
        {"no files", {}, 8, 0},
    };
    for (const auto& row : cases) {
        const PassingFilesHasher hasher(
            row.files, [](std::size_t, FileHasher::Checksums) {}, row.groupSize);
        EXPECT_EQ(hasher.MostGathered(), row.mostGathered) << row.name;
    }
}

} // namespace
} // namespace fendrel::par2
