// Files hashed in a group, side by side or one after another, against FileHasher and Sha256 on
// each file alone.
#include "engine/par2/GroupHashing.h"
#include "engine/Sha256.h"
#include "engine/par2/FileHashers.h"
#include "engine/par2/Work.h"
#include "tests/common/TestFiles.h"
#include "tests/engine/SameChecksums.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fendrel::par2 {
namespace {

using test::RandomBytes;
using test::TestFolder;
using test::WriteFile;

constexpr std::int64_t kSliceSize = 4096;

// A bar that asks to stop at every question.
class Stopping : public TProgressBar {
public:
    void SetPosition(int) override {}
    bool CancelRequested() override { return true; }
};

// What each file gives alone: PAR2's checksums and the SHA-256.
GroupChecksums Alone(const std::string& bytes) {
    FileHasher hasher(kSliceSize);
    hasher.Update(std::as_bytes(std::span(bytes)));
    Sha256 sha256;
    sha256.Update(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
    return {hasher.Final(), sha256.HexDigest()};
}

// A group of files of many lengths (empty, within a block, the first 16 KiB's edge, many slices),
// more than the lanes take, a SHA-256 asked of every other.
class HashGroupTest : public ::testing::Test {
protected:
    HashGroupTest() {
        const std::size_t lengths[] = {0,      1,    63,   64, 16383, 16384, 16385, 3 * 4096 + 7, 100000, 40000,
                                       250001, 4096, 8191, 77, 12345, 54321, 4097,  200000,       1};
        for (std::size_t index = 0; index < std::size(lengths); ++index) {
            contents.push_back(RandomBytes(lengths[index], static_cast<unsigned>(index + 1)));
            WriteFile(folder.Path(std::to_string(index)), contents.back());
            streams.push_back(FileStream::OpenRead(folder.Path(std::to_string(index))));
        }
    }

    std::vector<GroupMember> Members() const {
        std::vector<GroupMember> members;
        for (std::size_t index = 0; index < streams.size(); ++index) {
            members.push_back(
                {&streams[index], static_cast<std::int64_t>(contents[index].size()), index % 2 == 0});
        }
        return members;
    }

    TestFolder folder;
    std::vector<std::string> contents;
    std::vector<FileStream> streams;
    NoProgress bar;
};

// Whatever the threads the MD5s are spread over, each file gets what it gives alone.
TEST_F(HashGroupTest, GivesEachFileWhatItGivesAloneWhateverTheThreads) {
    ASSERT_GT(contents.size(), FileHashers::Width());
    const std::vector<GroupMember> members = Members();
    for (const unsigned threads : {1u, 2u, 3u, 8u, 40u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        WorkProgress progress(bar, 0);
        const std::vector<GroupChecksums> made = HashGroup(members, kSliceSize, threads, progress);
        ASSERT_EQ(made.size(), contents.size());
        for (std::size_t index = 0; index < contents.size(); ++index) {
            SCOPED_TRACE("file " + std::to_string(index));
            const GroupChecksums alone = Alone(contents[index]);
            ASSERT_TRUE(made[index].par2);
            ExpectSame(*made[index].par2, *alone.par2);
            EXPECT_EQ(made[index].sha256, members[index].sha256 ? alone.sha256 : "");
        }
    }
}

// A file not of the length it was looked at with has changed since: hashed, it would be of no use,
// so it gets nothing, and the others get their own.
TEST_F(HashGroupTest, AFileChangedSinceItWasLookedAtGetsNothing) {
    std::vector<GroupMember> members = Members();
    members[5].length += 1;
    members[8].length -= 1;
    WorkProgress progress(bar, 0);
    const std::vector<GroupChecksums> made = HashGroup(members, kSliceSize, 4, progress);
    for (std::size_t index = 0; index < contents.size(); ++index) {
        SCOPED_TRACE("file " + std::to_string(index));
        if (index == 5 || index == 8) {
            EXPECT_FALSE(made[index].par2);
            EXPECT_EQ(made[index].sha256, "");
        } else {
            ASSERT_TRUE(made[index].par2);
            ExpectSame(*made[index].par2, *Alone(contents[index]).par2);
        }
    }
}

// A stop asked while a group is hashed is obeyed, whether the parts are read on the caller's thread
// or on threads of their own (which can only ask whether to stop, and must end when told).
TEST_F(HashGroupTest, AStopWhileAGroupIsHashedIsObeyedWhateverTheThreads) {
    const std::vector<GroupMember> members = Members();
    for (const unsigned threads : {1u, 40u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Stopping stopping;
        WorkProgress progress(stopping, 0);
        EXPECT_THROW(HashGroup(members, kSliceSize, threads, progress), Cancelled);
    }
}

// Files handed over one at a time are each hashed whole on the threads behind the caller; one not
// of the length it was handed over with is left out, for the caller to hash and say what is wrong.
TEST_F(HashGroupTest, FilesHashedBehindGiveWhatEachGivesAloneAndLeaveOutAChangedOne) {
    NoProgress unasked;
    FilesHashedBehind behind(kSliceSize, 3);
    for (std::size_t index = 0; index < contents.size(); ++index) {
        const auto length = static_cast<std::int64_t>(contents[index].size()) + (index == 7 ? 1 : 0);
        behind.Hash(index, index % 3 == 0 ? &streams[index] : nullptr, folder.Path(std::to_string(index)), length);
    }
    const std::map<std::size_t, FileHasher::Checksums> hashed = behind.Take(unasked);
    EXPECT_FALSE(hashed.contains(7));
    for (std::size_t index = 0; index < contents.size(); ++index) {
        SCOPED_TRACE("file " + std::to_string(index));
        if (index != 7) {
            ASSERT_TRUE(hashed.contains(index));
            ExpectSame(hashed.at(index), *Alone(contents[index]).par2);
        }
    }
}

// A stop asked while files are still being hashed behind is obeyed, without waiting for them.
TEST_F(HashGroupTest, AStopWhileFilesAreHashedBehindIsObeyed) {
    // Some seconds of hashing: a file of 2 GiB with no bytes stored.
    constexpr std::int64_t kLarge = std::int64_t{2} << 30;
    WriteFile(folder.Path("large"), "");
    std::filesystem::resize_file(test::Native(folder.Path("large")), static_cast<std::uintmax_t>(kLarge));
    FilesHashedBehind behind(kSliceSize, 1);
    behind.Hash(0, nullptr, folder.Path("large"), kLarge);
    Stopping stopping;
    EXPECT_THROW(behind.Take(stopping), Cancelled);
}

} // namespace
} // namespace fendrel::par2
