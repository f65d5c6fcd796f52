// The target folder checked before a split or a join writes: the file system's largest file and
// the free space.
#include "engine/TargetRoom.h"
#include "engine/Error.h"
#include "engine/Joiner.h"
#include "engine/Splitter.h"
#include "tests/common/Commands.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fendrel {
namespace {

using test::FilesIn;
using test::Quote;
using test::RandomBytes;
using test::ReadFile;
using test::RecordingBar;
using test::TestFolder;
using test::ThrownMessage;
using test::WriteFile;

// Tries the refusals at two levels: RequireRoom gets made-up volume facts, so that each limit is
// met to the byte, then whole splits and joins run into a folder that refuses them. The second
// kind also looks at the folder afterwards, since a refusal has to come before the first write. A
// large file limit is played by an overridden volume query and sparse files, a full disk by a
// small tmpfs mounted for each test. Where that mount is refused, those tests are skipped and do
// not fail.
constexpr std::int64_t kTebibyte = std::int64_t{1} << 40;

// The refusal's text; empty when the folder takes it.
std::string Refusal(const std::string& folder, const VolumeFacts& volume, const PlannedWrite& planned) {
    // Only Error counts as a refusal; an exception of another type passes through and fails the
    // calling test.
    try {
        RequireRoom(folder, volume, planned);
        return {};
    } catch (const Error& error) {
        return error.what();
    }
}

TEST(TargetRoom, RefusesPiecesLargerThanTheFileSystemHolds) {
    // The limit is 2^32 - 1 bytes, so 4294967295 is still taken and 4294967296, one byte more, is
    // the first size refused.
    const std::string fat32 =
        "The folder \"/media/stick\" cannot take files of 4294967296 bytes: FAT32 holds files "
        "up to 4294967295 bytes: choose that size or less";
    const struct {
        const char* fileSystem;
        std::int64_t largestFile;
        std::string refusal; // empty: taken
    } cases[] = {
        {"FAT32", 2147483648, ""},
        {"FAT32", 4294967295, ""},
        {"FAT32", 4294967296, fat32},
        {"FAT", 4294967296,
         "The folder \"/media/stick\" cannot take files of 4294967296 bytes: FAT holds files up "
         "to 4294967295 bytes: choose that size or less"},
        {"FAT16", 4294967295, ""},
        {"exFAT", kTebibyte, ""},
        {"NTFS", kTebibyte, ""},
        {"ext4", kTebibyte, ""},
        {"", kTebibyte, ""}, // a file system this program does not know sets no limit of its own
    };
    // The volume has 2 TiB free and the largest plan writes 1 TiB, so free space never refuses a
    // row here and the outcome rests on the file size alone.
    for (const auto& row : cases) {
        EXPECT_EQ(
            Refusal("/media/stick", {row.fileSystem, 2 * kTebibyte}, {row.largestFile, row.largestFile, 0, "x"}),
            row.refusal)
            << row.fileSystem << " " << row.largestFile;
    }
}

TEST(TargetRoom, RefusesWhatTheFreeSpaceCannotHoldCountingWhatItReplaces) {
    // Files of 10 bytes on exFAT meet no size limit, which leaves the free space to decide. A plan
    // of 1000 bytes on 1000 free fits exactly; 1001 does not.
    const VolumeFacts stick{"exFAT", 1000};
    EXPECT_EQ(Refusal("/media/stick", stick, {10, 1000, 0, "the pieces"}), "");
    EXPECT_EQ(Refusal("/media/stick", stick, {10, 1001, 0, "the pieces"}),
              "The folder \"/media/stick\" has 1000 bytes free; 1001 bytes are needed for the pieces: free some "
              "space there or choose another folder");
    // 1500 bytes to write less the 500 replaced makes 1000, just what is free.
    EXPECT_EQ(Refusal("/media/stick", stick, {10, 1500, 500, "the pieces"}), "") << "an old set's bytes come free";
}

TEST(TargetRoom, TellsTheFileSystemsThisMachineHas) {
    const TestFolder folder;
    const std::optional<VolumeFacts> here = VolumeOf(folder.Path());
    // Fatal, because the next line reads the value.
    ASSERT_TRUE(here);
    EXPECT_GT(here->freeBytes, 0);
    EXPECT_FALSE(VolumeOf(folder.Path("missing")).has_value());
    // /dev/shm is a tmpfs wherever the kernel mounts it so.
    const std::string mounts = ReadFile("/proc/mounts");
    // What is mounted differs between machines, so a file system's name is compared only where the
    // mount table lists it.
    if (mounts.find(" /dev/shm tmpfs ") != std::string::npos) {
        EXPECT_EQ(VolumeOf("/dev/shm")->fileSystem, "tmpfs");
    }
    if (mounts.find(" / ext4 ") != std::string::npos) {
        EXPECT_EQ(VolumeOf("/")->fileSystem, "ext4");
    }
}

// A sparse file: its size without its bytes, so that no test writes gigabytes.
void MakeSparse(const std::string& path, std::int64_t size) {
    // resize_file needs an existing file, so an empty one is created and closed first.
    std::ofstream(test::Native(path)).close();
    std::filesystem::resize_file(test::Native(path), static_cast<std::uintmax_t>(size));
}

// A 5 GiB image in DVD-sized pieces onto a stick that says it is FAT32 (no FAT file system can be
// mounted here): refused before the old set is touched. A join onto it likewise.
TEST(TargetRoom, AFat32FolderRefusesPiecesOverFourGibibytesBeforeAnythingChanges) {
    const TestFolder folder;
    // One tebibyte free leaves the FAT32 file limit as the only ground for refusing. The override
    // is a named local, so it lasts through the split and the join below.
    const VolumeQueryOverride fat32([](const std::string&) { return VolumeFacts{"FAT32", kTebibyte}; });
    // 5 GiB is 5368709120 bytes: a first piece of 4700372992, over the limit, and a second of
    // 668336128, under it.
    MakeSparse(folder.Path("film.iso"), std::int64_t{5} << 30);
    WriteFile(folder.Path("film.iso.001"), "old piece");
    WriteFile(folder.Path("film.iso.sha256"), "old checksums");
    RecordingBar bar;

    EXPECT_EQ(
        ThrownMessage(
            [&] { SplitIntoPieces(folder.Path("film.iso"), 4700372992, "film.iso.iso", folder.Path(), bar); }),
        "The folder \"" + folder.Path() +
            "\" cannot take files of 4700372992 bytes: FAT32 holds files up to 4294967295 bytes: choose that "
            "size or less");
    // Both files have names the split would write to, so their old contents show that it stopped
    // before replacing either.
    EXPECT_EQ(ReadFile(folder.Path("film.iso.001")), "old piece");
    EXPECT_EQ(ReadFile(folder.Path("film.iso.sha256")), "old checksums");

    // The pieces are 3 GiB and 2 GiB, each below the limit, but the joined file would be
    // 5368709120 bytes. It is the output's size that has to be checked, not the pieces'.
    std::filesystem::create_directory(test::Native(folder.Path("set")));
    MakeSparse(folder.Path("set/film.iso.001"), std::int64_t{3} << 30);
    MakeSparse(folder.Path("set/film.iso.002"), std::int64_t{2} << 30);
    EXPECT_EQ(
        ThrownMessage([&] { JoinPieces(folder.Path("set/film.iso.001"), folder.Path("film.joined"), bar); }),
        "The folder \"" + folder.Path() +
            "\" cannot take files of 5368709120 bytes: FAT32 holds files up to 4294967295 bytes: choose that "
            "size or less");
    EXPECT_FALSE(std::filesystem::exists(test::Native(folder.Path("film.joined"))));
}

// A tmpfs of 4 MiB stands for a nearly full stick.
class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(test::Native(disk));
        // A skip in SetUp keeps the test body from running, but TearDown still runs; mounted is
        // then false and nothing is unmounted.
        if (test::RunCommand("mount -t tmpfs -o size=4m tmpfs " + Quote(disk) + " 2>/dev/null").exitCode != 0) {
            GTEST_SKIP() << "mounting a tmpfs was refused (the tests do not run as root): the free-space check "
                            "on a real file system is not tested";
        }
        mounted = true;
    }
    // Runs before the fixture's members are destroyed, so the disk is unmounted while its folder
    // still exists.
    void TearDown() override {
        if (mounted) {
            test::RunCommand("umount " + Quote(disk));
        }
    }
    // Reads the free space at the moment of the call, so the disk must be as full then as it was
    // at the refusal. A refused write changes nothing, which keeps the two figures equal.
    std::string FreeSpaceRefusal(std::int64_t needed, const std::string& what) const {
        return "The folder \"" + disk + "\" has " + std::to_string(VolumeOf(disk)->freeBytes) + " bytes free; " +
               std::to_string(needed) + " bytes are needed for " + what +
               ": free some space there or choose another folder";
    }

    // Must stay above disk, whose initializer asks it for a path; members are initialized in the
    // order of their declaration.
    TestFolder folder;
    const std::string disk = folder.Path("disk");
    bool mounted = false;
    RecordingBar bar;
};

TEST_F(SmallDisk, ASplitThatWouldNotFitIsRefusedBeforeAnyPieceExists) {
    WriteFile(folder.Path("big.bin"), RandomBytes(5 << 20));
    const std::string refusal =
        ThrownMessage([&] { SplitIntoPieces(folder.Path("big.bin"), 1 << 20, "big.bin.bin", disk, bar); });
    // The pieces' 5 MiB, and the checksum file's room.
    const std::string needs = "The folder \"" + disk +
                              "\" has 4194304 bytes free; 5247641 bytes are needed for the "
                              "pieces and their checksum file: free some space there or choose another folder";
    // Five pieces of 1048576 bytes make 5242880; the other 4761 are the room kept for the checksum
    // file. The free figure is the whole 4 MiB, as nothing has been written yet.
    EXPECT_EQ(refusal, needs);
    EXPECT_TRUE(FilesIn(disk).empty());
}

TEST_F(SmallDisk, ResplittingCountsTheOldSetAsFreeAndRecoveryDataAsNeeded) {
    WriteFile(folder.Path("data.bin"), RandomBytes(3 << 20));
    // The pieces take 3 MiB of the 4, leaving less than 1 MiB. The same split again needs over 3
    // MiB and passes only because the old set's bytes count as free.
    SplitIntoPieces(folder.Path("data.bin"), 1 << 20, "data.bin.bin", disk, bar);
    // The set takes most of the disk; a second split replaces it, so it fits.
    SplitIntoPieces(folder.Path("data.bin"), 1 << 20, "data.bin.bin", disk, bar);
    // 3 MiB is an exact multiple of the piece size, so an empty fourth piece ends the set.
    EXPECT_EQ(FilesIn(disk), (std::vector<std::string>{"data.bin.001", "data.bin.002", "data.bin.003",
                                                       "data.bin.004", "data.bin.sha256"}));

    SplitOptions recovery;
    // Recovery data on top of the 3 MiB of pieces passes 4 MiB even with the old set counted as
    // free.
    recovery.recoveryPercent = 50;
    const std::string refusal = ThrownMessage(
        [&] { SplitIntoPieces(folder.Path("data.bin"), 1 << 20, "data.bin.bin", disk, bar, recovery); });
    // Only the wording is compared, which leaves the size of the recovery data open.
    EXPECT_NE(refusal.find("bytes are needed for the pieces, their checksum file and recovery data"),
              std::string::npos)
        << refusal;
    // The second piece is the source's second mebibyte, from offset 1048576.
    EXPECT_EQ(ReadFile(disk + "/data.bin.002"), ReadFile(folder.Path("data.bin")).substr(1 << 20, 1 << 20))
        << "the set refused over is as it was";
}

TEST_F(SmallDisk, AJoinThatWouldNotFitIsRefusedBeforeTheOutputExists) {
    WriteFile(folder.Path("data.bin"), RandomBytes(3 << 20));
    SplitIntoPieces(folder.Path("data.bin"), 1 << 20, "data.bin.bin", disk, bar);
    // A join keeps its pieces, so their 3 MiB do not come free: under 1 MiB is left for an output
    // of 3145728 bytes.
    EXPECT_EQ(ThrownMessage([&] { JoinPieces(disk + "/data.bin.001", disk + "/joined", bar); }),
              FreeSpaceRefusal(3 << 20, "the joined file"));
    EXPECT_FALSE(std::filesystem::exists(test::Native(disk + "/joined")));
    // The same pieces join into a folder outside the small disk, which shows that the refusal was
    // about room and left the set whole.
    JoinPieces(disk + "/data.bin.001", folder.Path("joined"), bar);
    EXPECT_EQ(ReadFile(folder.Path("joined")), ReadFile(folder.Path("data.bin")));
}

} // namespace
} // namespace fendrel
