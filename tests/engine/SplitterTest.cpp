/*
 * Runs real splits on files in test folders and compares the outcome byte for byte: piece names
 * and sizes, the bar's positions, error texts, and what is left on disk after a failure. Most
 * tests call SplitFile or SplitIntoPieces directly and catch errors with ThrownMessage; several
 * read the pieces back through the joiner or check them with VerifyPieces. Cases that need a time
 * limit, a file size limit, another user or injected system call failures run the engine in a
 * separate probe process and judge it by its output. Tests that depend on the machine skip
 * themselves where it cannot provide what they need.
 */
#include "engine/Splitter.h"
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/Joiner.h"
#include "engine/PieceNames.h"
#include "tests/common/Commands.h"
#include "tests/common/TestFiles.h"
#include "tests/engine/EngineProbe.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fendrel {
namespace {

using test::RandomBytes;
using test::ReadFile;
using test::RecordingBar;
using test::RunProbe;
using test::TestFolder;
using test::ThrownMessage;
using test::WriteFile;

// GoogleTest builds a new fixture object for each test, so the folder and the bar's recorded
// positions do not carry over from one test to the next.
class Splitter : public ::testing::Test {
protected:
    // The number takes the place of the template's last extension, so Piece(1) is "data.bin.001"
    // in the test folder. A test that uses another template has to build its paths itself.
    std::string Piece(int number) const { return folder.Path(PieceFileName("data.bin.bin", number)); }
    // Needs the "out" subfolder to exist, because directory_iterator throws on a missing folder.
    // It lists whatever is in there, the checksum file included, which is why callers add 1 to the
    // expected number of pieces.
    std::vector<std::string> PieceFilesOnDisk() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path("out"))) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, and the callers use binary_search and front(), which
        // both rely on sorted names.
        std::sort(names.begin(), names.end());
        return names;
    }

    TestFolder folder;
    RecordingBar bar;
};

// One split and its expected outcome. The number of pieces is sourceSize / pieceSize + 1 in whole
// numbers: 1000 / 300 gives 4 pieces, the last holding 100 bytes, and 900 / 300 also gives 4, the
// last one empty. An empty source still gives one empty piece.
struct SplitCase {
    std::int64_t sourceSize;
    std::int32_t pieceSize;
    std::vector<std::int64_t> pieceSizes;
    // A 0 at the start, then the rounded percentage of bytes done after each piece, so there is
    // one entry more than there are pieces. An empty last piece repeats the 100.
    std::vector<int> positions;
};

TEST_F(Splitter, CutsIntoPiecesAndMovesTheBarOncePerPiece) {
    // The 8-byte row pins how halves are rounded, namely to the even neighbour: 12.5 gives 12,
    // 37.5 gives 38, 62.5 gives 62 and 87.5 gives 88. In the last row the source has 3145733 bytes
    // and three pieces take 3145731, which leaves 2; the bar already rounds to 100 before those 2
    // bytes are copied.
    const SplitCase cases[] = {
        {1000, 300, {300, 300, 300, 100}, {0, 30, 60, 90, 100}},
        {900, 300, {300, 300, 300, 0}, {0, 33, 67, 100, 100}},
        {8, 1, {1, 1, 1, 1, 1, 1, 1, 1, 0}, {0, 12, 25, 38, 50, 62, 75, 88, 100, 100}},
        {100, 300, {100}, {0, 100}},
        {300, 300, {300, 0}, {0, 100, 100}},
        {1457665, 1457664, {1457664, 1}, {0, 100, 100}},
        {0, 10, {0}, {0, 100}},
        {3 * 1048576 + 5, 1048577, {1048577, 1048577, 1048577, 2}, {0, 33, 67, 100, 100}},
    };
    // SplitFile as the window calls it, and one and two copying threads: the bar's positions
    // come in the same order however many threads copy.
    for (const unsigned threads : {0u, 1u, 2u}) {
        for (const SplitCase& row : cases) {
            SCOPED_TRACE(std::to_string(row.sourceSize) + " in pieces of " + std::to_string(row.pieceSize) + ", " +
                         std::to_string(threads) + " threads");
            // A folder for each row, so that pieces from the row before cannot satisfy the checks
            // or be removed as an old tail.
            TestFolder out;
            const std::string source = RandomBytes(row.sourceSize);
            WriteFile(out.Path("data.bin"), source);
            // Not the fixture's bar: the expected positions cover a single split, starting at its
            // 0.
            RecordingBar positions;

            // Zero is this test's own marker for the plain SplitFile call; it is not passed on as
            // a thread count.
            if (threads == 0) {
                EXPECT_FALSE(
                    SplitFile(out.Path("data.bin"), row.pieceSize, "data.bin.bin", out.Path(), positions));
            } else {
                SplitIntoPieces(out.Path("data.bin"), row.pieceSize, "data.bin.bin", out.Path(), positions,
                                {.checksumFile = true, .copyingThreads = threads});
            }

            std::string joined;
            for (std::size_t index = 0; index < row.pieceSizes.size(); ++index) {
                // Pieces are numbered from 1 while the expected sizes are indexed from 0.
                const std::string piece = ReadFile(out.Path(PieceFileName("data.bin.bin", index + 1)));
                EXPECT_EQ(static_cast<std::int64_t>(piece.size()), row.pieceSizes[index]) << "piece " << index + 1;
                joined += piece;
            }
            EXPECT_EQ(joined, source);
            // The piece after the last expected one must be absent, otherwise a split that made
            // too many pieces would pass the checks above.
            EXPECT_FALSE(
                std::filesystem::exists(out.Path(PieceFileName("data.bin.bin", row.pieceSizes.size() + 1))));
            EXPECT_EQ(positions.positions, row.positions);
        }
    }
}

// Numbers are padded to three digits but not cut to three: 999 is followed by 1000. 1500 bytes in
// pieces of 1 give 1500 full pieces and an empty one numbered 1501, and the joiner has to follow
// the numbering across the change in length.
TEST_F(Splitter, NumbersPastNineHundredNinetyNineWithAllTheirDigitsAndJoinsBack) {
    const std::string source = RandomBytes(1500);
    WriteFile(folder.Path("data.bin"), source);
    std::filesystem::create_directory(folder.Path("out"));

    SplitFile(folder.Path("data.bin"), 1, "data.bin.bin", folder.Path("out"), bar);

    const std::vector<std::string> names = PieceFilesOnDisk();
    ASSERT_EQ(names.size(), 1501u + 1) << "the pieces and their checksum file";
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "data.bin.sha256"));
    EXPECT_EQ(names.front(), "data.bin.001");
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "data.bin.999"));
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "data.bin.1000"));
    EXPECT_EQ(ReadFile(folder.Path("out/data.bin.1501")), "");
    EXPECT_FALSE(CombineFiles(folder.Path("out/data.bin.001"), folder.Path("joined"), bar));
    EXPECT_EQ(ReadFile(folder.Path("joined")), source);
}

// 65537 one-byte pieces and the empty last one make 65538, so a piece counter of 16 bits would
// wrap and write over early pieces. Piece 65536 is the first number that does not fit in 16 bits.
TEST_F(Splitter, CountsOnPastSixtyFiveThousandFiveHundredThirtyFivePieces) {
    WriteFile(folder.Path("data.bin"), RandomBytes(65537));
    std::filesystem::create_directory(folder.Path("out"));

    SplitFile(folder.Path("data.bin"), 1, "data.bin.bin", folder.Path("out"), bar);

    EXPECT_EQ(PieceFilesOnDisk().size(), 65538u + 1) << "the pieces and their checksum file";
    EXPECT_EQ(ReadFile(folder.Path("out/data.bin.65536")).size(), 1u);
    EXPECT_EQ(ReadFile(folder.Path("out/data.bin.65538")), "");
    EXPECT_EQ(bar.positions.back(), 100);
}

// Both the source size and the offsets of the later pieces are beyond 32 bits, and the piece size
// is the largest signed 32-bit value. Two such pieces take 4294967294 of the 5368709120 bytes,
// which leaves 1073741826 for the third.
TEST_F(Splitter, SplitsAFiveGibibyteSourceInLargestPieces) {
    const std::int64_t fiveGiB = 5368709120;
    // The source is sparse, but its pieces are written in full.
    if (std::filesystem::space(folder.Path()).available < std::uintmax_t(fiveGiB) + (1u << 30)) {
        GTEST_SKIP() << "needs 6 GiB free in " << folder.Path();
    }
    { std::ofstream(folder.Path("big")); }
    // Growing the file by resizing leaves a hole that reads as zeros, so the source takes next to
    // no disk space where the file system supports sparse files. The free space asked for above is
    // 5 GiB for the pieces and 1 GiB to spare.
    std::filesystem::resize_file(folder.Path("big"), fiveGiB);

    SplitFile(folder.Path("big"), 2147483647, "big.x", folder.Path(), bar);

    EXPECT_EQ(std::filesystem::file_size(folder.Path("big.001")), 2147483647u);
    EXPECT_EQ(std::filesystem::file_size(folder.Path("big.002")), 2147483647u);
    EXPECT_EQ(std::filesystem::file_size(folder.Path("big.003")), 1073741826u);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("big.004")));
    EXPECT_EQ(bar.positions, (std::vector<int>{0, 40, 80, 100}));
}

// Six bytes in pieces of 6 give a full piece and an empty one. The old pieces 1 and 2 are far
// longer than the new ones, so bytes left behind by a missing truncation would show up. Piece 3
// lies past the new set and must go.
TEST_F(Splitter, ReplacesAnExistingPieceWithoutAsking) {
    WriteFile(folder.Path("data.bin"), "abcdef");
    WriteFile(Piece(1), RandomBytes(5000));
    WriteFile(Piece(2), RandomBytes(5000));
    WriteFile(Piece(3), "old");

    SplitFile(folder.Path("data.bin"), 6, "data.bin.bin", folder.Path(), bar);

    EXPECT_EQ(ReadFile(Piece(1)), "abcdef");
    EXPECT_EQ(ReadFile(Piece(2)), "");
    EXPECT_FALSE(std::filesystem::exists(Piece(3))) << "an earlier split's tail is not part of this set";
}

TEST_F(Splitter, RefusesPieceSizesBelowOneBeforeTouchingAnyFile) {
    WriteFile(folder.Path("data.bin"), "abc");
    // The values include the lowest 32-bit number and -4294967296, whose low 32 bits are all zero.
    // Since the message must show the number as given, a size narrowed to 32 bits on the way would
    // be noticed.
    for (std::int64_t size :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-2147483647 - 1}, std::int64_t{-4294967296}}) {
        EXPECT_EQ(
            ThrownMessage([&] { SplitFile(folder.Path("data.bin"), size, "data.bin.bin", folder.Path(), bar); }),
            "A piece size of " + std::to_string(size) + " bytes is not possible: a piece holds at least 1 byte");
        EXPECT_FALSE(std::filesystem::exists(Piece(1)));
    }
    // Checked before the source is opened: a missing source gives the same error.
    EXPECT_NE(
        ThrownMessage([&] { SplitFile(folder.Path("gone"), 0, "x", folder.Path(), bar); }).find("piece size"),
        std::string::npos);
}

// 2147483647 bytes in pieces of 1 need an empty last piece as well, which makes 2147483648, one
// more than a signed 32-bit count can hold. The count has to be worked out in 64 bits and checked
// first, or the split would start filling the folder with files.
TEST_F(Splitter, RefusesASplitTheJoinerCouldNotCountBeforeMakingAnyPiece) {
    { std::ofstream(folder.Path("big")); }
    std::filesystem::resize_file(folder.Path("big"), 2147483647);

    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("big"), 1, "big.x", folder.Path(), bar); }),
              "This piece size would cut the file into 2147483648 pieces, more than the 2147483647 a set can "
              "hold; choose a larger piece size");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("big.001")));
}

TEST_F(Splitter, ReportsFilesThatCannotBeOpenedOrCreated) {
    WriteFile(folder.Path("data.bin"), "abc");
    // Without a dot there is no extension to replace, so ".001" is appended. The resulting 304
    // characters exceed the 255 bytes that common Linux file systems allow for a name.
    const std::string longName(300, 'n');
    const struct {
        std::string source;
        std::string nameTemplate;
        std::string targetFolder;
        std::string expected;
    } cases[] = {
        {folder.Path("missing"), "x.x", folder.Path(),
         "Cannot open file \"" + folder.Path("missing") + "\". No such file or directory"},
        {folder.Path(), "x.x", folder.Path(), "Cannot open file \"" + folder.Path() + "\". Is a directory"},
        {folder.Path("data.bin"), "x.x", folder.Path("nowhere"),
         "Cannot create file \"" + folder.Path("nowhere/x.001") + "\". No such file or directory"},
        {folder.Path("data.bin"), longName, folder.Path(),
         "Cannot create file \"" + folder.Path(longName + ".001") + "\". File name too long"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ThrownMessage([&] { SplitFile(row.source, 10, row.nameTemplate, row.targetFolder, bar); }),
                  row.expected);
    }
}

// "no/such/../file" must come out as "no/file" under the current folder. The ".." is resolved in
// the text alone, since "no/such" need not exist and the file system could not resolve it.
TEST_F(Splitter, ShowsRelativePathsMadeAbsoluteInErrors) {
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(ThrownMessage([&] { SplitFile("no/such/../file", 10, "x", ".", bar); }),
              "Cannot open file \"" + here + "/no/file\". No such file or directory");
}

// Piece 1 takes 3 of 8 bytes, 37.5 percent, which rounds to 38. The failure at piece 2 comes after
// that step, so the bar stays at 38 and the finished piece is kept.
TEST_F(Splitter, StopsAtAPieceThatIsAFolderKeepingEarlierPieces) {
    WriteFile(folder.Path("data.bin"), "abcdefgh");
    std::filesystem::create_directory(Piece(2));

    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 3, "data.bin.bin", folder.Path(), bar); }),
              "Cannot create file \"" + Piece(2) + "\". Is a directory");
    EXPECT_EQ(ReadFile(Piece(1)), "abc");
    EXPECT_EQ(bar.positions, (std::vector<int>{0, 38}));
}

// With the template "data.x" the first piece has the source's own path; with "link.x" the path
// differs but the hard link leads to the same file. Comparing paths would miss the second case,
// and opening that piece with truncation would wipe the source before it was read.
TEST_F(Splitter, NeverTruncatesTheSourceThroughAPiecePath) {
    const std::string source = RandomBytes(100);
    WriteFile(folder.Path("data.001"), source);
    std::filesystem::create_hard_link(folder.Path("data.001"), folder.Path("link.001"));
    const std::string sharing = "The process cannot access the file because it is being used by another process";

    for (const char* nameTemplate : {"data.x", "link.x"}) {
        EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.001"), 10, nameTemplate, folder.Path(), bar); }),
                  "Cannot create file \"" + folder.Path(PieceFileName(nameTemplate, 1)) + "\". " + sharing);
        EXPECT_EQ(ReadFile(folder.Path("data.001")), source);
    }
}

TEST_F(Splitter, HonoursFilesHeldByOthers) {
    WriteFile(folder.Path("data.bin"), "abcdef");
    const std::string sharing = "The process cannot access the file because it is being used by another process";
    {
        // The writer stays open for the whole block, so the split meets a source that somebody
        // else is still writing. It must refuse with the sharing message instead of copying a
        // half-written file.
        FileStream writer = FileStream::Create(folder.Path("data.bin.keep"), 0644);
        WriteFile(folder.Path("data.bin.keep"), "abcdef");
        EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin.keep"), 2, "x", folder.Path(), bar); }),
                  "Cannot open file \"" + folder.Path("data.bin.keep") + "\". " + sharing);
    }
    WriteFile(Piece(2), "held");
    // Here a reader holds the second piece. Piece 1 is written in full before the split reaches
    // the held one, and the contents of piece 2 must survive, so the hold has to be noticed before
    // the file is emptied.
    FileStream pieceReader = FileStream::OpenRead(Piece(2));
    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 2, "data.bin.bin", folder.Path(), bar); }),
              "Cannot create file \"" + Piece(2) + "\". " + sharing);
    EXPECT_EQ(ReadFile(Piece(1)), "ab");
    EXPECT_EQ(ReadFile(Piece(2)), "held");
}

TEST_F(Splitter, NeverWritesThroughALinkOrIntoAnythingButAFile) {
    WriteFile(folder.Path("data.bin"), "abcdef");
    WriteFile(folder.Path("private"), "not to be touched");
    // Each plant puts something other than a plain file where piece 2 belongs. Following the first
    // link would overwrite a file outside the set, following the second would write to a device,
    // and opening a pipe for writing can block until a reader comes.
    const struct {
        std::function<void(const std::string&)> plant;
        std::string reason;
    } cases[] = {
        {[&](const std::string& at) { std::filesystem::create_symlink(folder.Path("private"), at); },
         "Is a symbolic link"},
        {[](const std::string& at) { std::filesystem::create_symlink("/dev/full", at); }, "Is a symbolic link"},
        {[](const std::string& at) { ::mkfifo(at.c_str(), 0600); }, "Is a named pipe"},
        {[](const std::string& at) { std::filesystem::create_directory(at); }, "Is a directory"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        row.plant(Piece(2));
        EXPECT_EQ(
            ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 4, "data.bin.bin", folder.Path(), bar); }),
            "Cannot create file \"" + Piece(2) + "\". " + row.reason);
        EXPECT_EQ(ReadFile(folder.Path("private")), "not to be touched");
        // Frees the name for the next row's plant. For a symbolic link this removes the link and
        // leaves its target alone.
        std::filesystem::remove(Piece(2));
    }
}

// The checksum file's name has to be tried before any piece is created, replaced or removed.
// Otherwise a split that cannot succeed would already have damaged the old set, or left pieces
// behind in an empty folder.
TEST_F(Splitter, ASplitThatCannotStartLeavesTheFolderAsItWas) {
    const std::string source = RandomBytes(6000);
    // The longest name whose pieces fit in a name of 255 bytes, but whose checksum file does not.
    const std::string longName(249, 'n');
    const struct {
        std::string nameTemplate;
        std::function<void(const std::string&)> plant; // at the checksum file's name
        std::string reason;
    } cases[] = {
        {longName + ".bin", [](const std::string&) {}, "File name too long"},
        {"data.bin.bin", [](const std::string& at) { std::filesystem::create_directory(at); }, "Is a directory"},
        {"data.bin.bin",
         [&](const std::string& at) { std::filesystem::create_symlink(folder.Path("nothing-here"), at); },
         "Is a symbolic link"},
    };
    for (const bool oldSetThere : {true, false}) {
        for (const auto& row : cases) {
            SCOPED_TRACE(row.reason + (oldSetThere ? ", over an old set" : ", in an empty folder"));
            TestFolder out;
            WriteFile(out.Path("source"), source);
            const std::string first = out.Path(PieceFileName(row.nameTemplate, 1));
            const std::string checksumPath = out.Path(ReplaceLastExtension(row.nameTemplate, ".sha256"));
            if (oldSetThere) {
                WriteFile(first, "the old first piece");
                WriteFile(out.Path(PieceFileName(row.nameTemplate, 2)), "the old second piece");
            }
            row.plant(checksumPath);
            // Taken after planting, so the planted folder or link counts as part of what must
            // remain.
            const auto before = test::FilesIn(out.Path());

            EXPECT_EQ(
                ThrownMessage([&] { SplitFile(out.Path("source"), 4000, row.nameTemplate, out.Path(), bar); }),
                "Cannot create file \"" + checksumPath + "\". " + row.reason);

            EXPECT_EQ(test::FilesIn(out.Path()), before);
            if (oldSetThere) {
                // The comparison above is of the folder's listing, so the old first piece is read
                // as well to show that it was not rewritten in place.
                EXPECT_EQ(ReadFile(first), "the old first piece");
            }
        }
    }
}

// Mode 0444 stops this user from opening the old file for writing, yet a writable folder allows
// its entry to be replaced. The split has to go that way, and the join then shows that the new set
// is usable.
TEST_F(Splitter, AReadOnlyOldChecksumFileInAWritableFolderIsReplaced) {
    const std::string source = RandomBytes(5000);
    std::filesystem::create_directory(folder.Path("w"));
    std::filesystem::permissions(folder.Path("w"), std::filesystem::perms(0777));
    WriteFile(folder.Path("w/data.bin"), source);
    WriteFile(folder.Path("w/data.bin.sha256"), "an old checksum file");
    std::filesystem::permissions(folder.Path("w/data.bin.sha256"), std::filesystem::perms(0444));

    // As another user than root, for whom the file's access bits count.
    const auto result = test::RunProbeAsAnotherUser(
        {"split", folder.Path("w/data.bin"), "2000", "data.bin.bin", folder.Path("w")});
    if (!result) {
        GTEST_SKIP() << "the tests cannot run as another user here";
    }

    EXPECT_EQ(result->output, "ok");
    EXPECT_EQ(ThrownMessage([&] { JoinPieces(folder.Path("w/data.bin.001"), folder.Path("joined"), bar); }),
              "(nothing thrown)");
    EXPECT_EQ(ReadFile(folder.Path("joined")), source);
}

// An old piece with mode 0644 must be narrowed to the source's mode, or a private source would
// become readable through its pieces. Piece 2 is new in the first round; in the second it is left
// over with 0600 and must change to 0640.
TEST_F(Splitter, PiecesTakeTheSourcesAccess) {
    for (const auto access : {std::filesystem::perms(0600), std::filesystem::perms(0640)}) {
        WriteFile(folder.Path("data.bin"), "abcdef");
        std::filesystem::permissions(folder.Path("data.bin"), access);
        WriteFile(Piece(1), "an old piece, readable by all");
        std::filesystem::permissions(Piece(1), std::filesystem::perms(0644));

        SplitFile(folder.Path("data.bin"), 4, "data.bin.bin", folder.Path(), bar);

        EXPECT_EQ(std::filesystem::status(Piece(1)).permissions(), access);
        EXPECT_EQ(std::filesystem::status(Piece(2)).permissions(), access);
    }
}

TEST_F(Splitter, RemovesTheTailOfAnEarlierLongerSplitSoTheSetJoinsBack) {
    WriteFile(folder.Path("data.bin"), RandomBytes(5000, 3));
    // 5000 bytes in pieces of 1000 give five full pieces and an empty sixth. The second split
    // makes 3 pieces out of 2500 bytes, so numbers 4, 5 and 6 are the 3 old ones it reports as
    // removed.
    SplitFile(folder.Path("data.bin"), 1000, "data.bin.bin", folder.Path(), bar);
    ASSERT_TRUE(std::filesystem::exists(Piece(6)));
    // A folder whose name looks like a piece of the set: the clean-up must pass over it without
    // failing.
    std::filesystem::create_directory(folder.Path("data.bin.999"));
    const std::string source = RandomBytes(2500, 4);
    WriteFile(folder.Path("data.bin"), source);

    const SplitResult result = SplitIntoPieces(folder.Path("data.bin"), 1000, "data.bin.bin", folder.Path(), bar);

    EXPECT_EQ(result.pieces, 3);
    EXPECT_EQ(result.bytes, 2500);
    EXPECT_EQ(result.oldPiecesRemoved, 3);
    EXPECT_FALSE(std::filesystem::exists(Piece(4)));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("data.bin.999"))) << "only files are removed";
    JoinPieces(Piece(1), folder.Path("joined"), bar);
    EXPECT_EQ(ReadFile(folder.Path("joined")), source);
}

TEST_F(Splitter, RefusesSourcesThatAreNotFilesOrDisks) {
    ASSERT_EQ(::mkfifo(folder.Path("pipe").c_str(), 0600), 0);
    const struct {
        std::string source;
        std::string expected;
    } cases[] = {
        {folder.Path("pipe"), "Cannot open file \"" + folder.Path("pipe") + "\". Is a named pipe"},
        {"/dev/zero", "Cannot open file \"/dev/zero\". Is a device"},
        // A file that says it is empty but is not: the one empty piece would lose its bytes.
        {"/proc/self/status", "The file \"/proc/self/status\" holds more than the 0 bytes it had when the split "
                              "began: it is still being written, or it is not a plain file; the pieces do not "
                              "hold all of it"},
    };
    for (const auto& row : cases) {
        // In a process of its own, so that a split that waited on the pipe would show as a time-out.
        const auto result = RunProbe("timeout 20", {"split", row.source, "100", "x.x", folder.Path()});
        EXPECT_EQ(result.output, row.expected);
    }
}

// For a block device the size in its file status is 0 on Linux, so the split has to ask the device
// itself. 1048576 bytes in pieces of 400000 give 400000, 400000 and 248576.
TEST_F(Splitter, SplitsADiskWithItsRealSize) {
    const std::string image = RandomBytes(1 << 20, 5);
    WriteFile(folder.Path("image"), image);
    const auto attached =
        test::RunCommand("losetup -f --show " + test::Quote(folder.Path("image")) + " 2>/dev/null");
    if (attached.exitCode != 0) {
        GTEST_SKIP() << "no loop device can be made here";
    }
    const std::string disk = attached.output.substr(0, attached.output.find('\n'));

    const auto result = RunProbe("", {"split", disk, "400000", "disk.img", folder.Path()});
    // Detached before the checks, so that the loop device is released whatever they find.
    test::RunCommand("losetup -d " + disk);

    EXPECT_EQ(result.output, "ok");
    EXPECT_EQ(ReadFile(folder.Path("disk.001")) + ReadFile(folder.Path("disk.002")) +
                  ReadFile(folder.Path("disk.003")),
              image);
}

// "../x.x" would place the pieces outside the chosen folder, and an empty folder would otherwise
// turn into a path that means somewhere else. The listing at the end shows that none of these
// attempts left a file behind.
TEST_F(Splitter, RefusesAnEmptyFolderAndNamesThatAreNoFileNames) {
    WriteFile(folder.Path("data.bin"), "abc");
    const struct {
        std::string nameTemplate;
        std::string targetFolder;
        std::string expected;
    } cases[] = {
        {"x.x", "", "No folder was given for the pieces; choose the folder to put them in"},
        {"", folder.Path(),
         "The name \"\" cannot be given to pieces: a name must not be empty, \".\" or \"..\", nor "
         "hold \"/\"; choose another name"},
        {"..", folder.Path(),
         "The name \"..\" cannot be given to pieces: a name must not be empty, \".\" or \"..\", "
         "nor hold \"/\"; choose another name"},
        {"../x.x", folder.Path(),
         "The name \"../x.x\" cannot be given to pieces: a name must not be empty, \".\" or "
         "\"..\", nor hold \"/\"; choose another name"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ThrownMessage(
                      [&] { SplitFile(folder.Path("data.bin"), 10, row.nameTemplate, row.targetFolder, bar); }),
                  row.expected);
    }
    EXPECT_EQ(test::FilesIn(folder.Path()), std::vector<std::string>{"data.bin"});
}

// The limit of 1000 bytes falls inside the first piece of 2500. A write that crosses it is cut
// short, so the split must compare what was written with what was asked for. Exit code 1 with a
// message shows that the probe reported the failure itself and was not ended by the signal for the
// limit. The 1000 bytes stay on disk.
TEST_F(Splitter, ReportsAWriteCutShortByTheFileSizeLimit) {
    const std::string source = RandomBytes(3000);
    WriteFile(folder.Path("data.bin"), source);

    const auto result = RunProbe(
        "", {"--fsize-limit", "1000", "split", folder.Path("data.bin"), "2500", "data.bin.bin", folder.Path()});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "Stream write error");
    EXPECT_EQ(ReadFile(Piece(1)), source.substr(0, 1000));
}

// strace fails a system call on one file only, the way a failing disk would.
class SplitterFaults : public Splitter {
protected:
    // A skip in SetUp keeps GoogleTest from running the test body, so the tests below can take
    // strace for granted.
    void SetUp() override {
        if (test::RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
            GTEST_SKIP() << "strace is not installed";
        }
    }
};

// The source is three copy buffers long and the pieces two. When the kernel copies, the first call
// covers all of piece 1, so a fault in the second call hits piece 2, which already exists. When
// the bytes go through the buffer, the second read or write still belongs to piece 1, which ends
// up with one buffer's worth while piece 2 is not created. copy_file_range both reads and writes,
// so the error code has to tell the sides apart: EIO counts as a read error, ENOSPC as a write
// error.
TEST_F(SplitterFaults, ReportsFailuresInTheMiddleOfASplit) {
    const std::int64_t kMiB = CopyBuffer::kSize;
    const std::string source = RandomBytes(3 * kMiB);
    WriteFile(folder.Path("data.bin"), source);
    const std::string onSource = "-P " + folder.Path("data.bin");
    // The kernel copies between files; where it cannot, the bytes go through the buffer.
    const std::string noKernelCopy = " -e inject=copy_file_range:error=EXDEV";
    // One copying thread, so that "the second call" is the same call in every run.
    const struct {
        std::string fault;
        std::string expected;
        std::int64_t firstPieceBytes;
        bool secondPieceCreated;
    } cases[] = {
        {onSource + " -e trace=copy_file_range -e inject=copy_file_range:error=EIO:when=2", "Stream read error",
         2 * kMiB, true},
        // The source ends early, as when another program shrinks it during the split.
        {onSource + " -e trace=copy_file_range -e inject=copy_file_range:retval=0:when=2", "Stream read error",
         2 * kMiB, true},
        {"-P " + Piece(2) + " -e trace=copy_file_range -e inject=copy_file_range:error=ENOSPC",
         "Stream write error", 2 * kMiB, true},
        {onSource + " -e trace=pread64,copy_file_range" + noKernelCopy + " -e inject=pread64:error=EIO:when=2",
         "Stream read error", kMiB, false},
        {onSource + " -e trace=pread64,copy_file_range" + noKernelCopy + " -e inject=pread64:retval=0:when=2",
         "Stream read error", kMiB, false},
        {"-P " + Piece(1) + " -e trace=write,copy_file_range" + noKernelCopy +
             " -e inject=write:error=ENOSPC:when=2",
         "Stream write error", kMiB, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fault);
        // The option -f also traces the copying threads, and sending the trace to /dev/null keeps
        // it out of the output compared below. Here -P narrows the tracing to calls on the given
        // file, so "when=2" counts those calls alone.
        const auto result = RunProbe("strace -f -qq -o /dev/null " + row.fault,
                                     {"--threads", "1", "--no-checksum", "split", folder.Path("data.bin"),
                                      std::to_string(2 * kMiB), "data.bin.bin", folder.Path()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, row.expected);
        EXPECT_EQ(ReadFile(Piece(1)), source.substr(0, row.firstPieceBytes));
        EXPECT_EQ(std::filesystem::exists(Piece(2)), row.secondPieceCreated);
        EXPECT_FALSE(std::filesystem::exists(Piece(3)));
        // The next row checks whether piece 2 was created, so pieces from this one must not
        // remain.
        std::filesystem::remove(Piece(1));
        std::filesystem::remove(Piece(2));
    }
}

// The delay of 2000000 microseconds holds the split for 2 seconds after its second traced call on
// the source. The shell waits for piece 2 to appear, then truncates and refills the source with
// another 5000 bytes, so the size is right again by the time the copying goes on. The pieces may
// thus mix old and new bytes, and checksums taken from a separate reading of the source would not
// match them. The final "wait" keeps the shell until the split has ended.
TEST_F(SplitterFaults, ASourceRewrittenDuringTheSplitGivesASetThatMatchesItsChecksumFile) {
    WriteFile(folder.Path("data.bin"), RandomBytes(5000, 1));
    WriteFile(folder.Path("other"), RandomBytes(5000, 2));
    // The second piece's copy is held up; meanwhile the source gets other bytes of the same size, in place.
    const std::string command =
        "strace -f -qq -o /dev/null -P " + test::Quote(folder.Path("data.bin")) +
        " -e trace=pread64,copy_file_range -e inject=pread64,copy_file_range:delay_exit=2000000:when=2 " +
        test::Quote(ENGINE_PROBE) + " --threads 1 split " + test::Quote(folder.Path("data.bin")) +
        " 1000 data.bin.bin " + test::Quote(folder.Path()) + " & " +
        test::WaitUntil("[ -e " + test::Quote(Piece(2)) + " ]") + "cat " + test::Quote(folder.Path("other")) +
        " >" + test::Quote(folder.Path("data.bin")) + "; wait";
    const auto result = test::RunCommand(command);

    // The checksums are those of the pieces as written, so the set checks out whatever the source held when.
    EXPECT_EQ(result.output, "ok");
    EXPECT_EQ(ThrownMessage([&] { VerifyPieces(Piece(1)); }), "(nothing thrown)");
}

TEST_F(SplitterFaults, KeepsTheFirstPieceLockedUntilTheSetIsWhole) {
    WriteFile(folder.Path("data.bin"), RandomBytes(3000));
    // The second piece's copy is held up, so that the split is caught half-way.
    const std::string command = "strace -f -qq -o /dev/null -e trace=copy_file_range -e "
                                "inject=copy_file_range:delay_exit=3000000:when=2 " +
                                test::Quote(ENGINE_PROBE) + " --threads 1 --no-checksum split " +
                                test::Quote(folder.Path("data.bin")) + " 1000 data.bin.bin " +
                                test::Quote(folder.Path()) + " >/dev/null & echo $! >" +
                                test::Quote(folder.Path("pid"));
    test::RunCommand(command);
    // Piece 2 appearing means that piece 1 is complete and the split is still running. The loop
    // gives up after 200 waits of 50 ms, 10 seconds in all. The checks that follow have to fit
    // into the 3 seconds for which the copy is held up.
    for (int wait = 0; wait < 200 && !std::filesystem::exists(Piece(2)); ++wait) {
        ::usleep(50000);
    }
    const std::string sharing = "The process cannot access the file because it is being used by another process";

    EXPECT_EQ(ThrownMessage([&] { JoinPieces(Piece(1), folder.Path("joined"), bar); }),
              "The split that made this set did not finish (\"" + folder.Path("data.bin.sha256") +
                  "\" says so); split the file again");
    // Without the checksum file that says so, the lock alone keeps the join away.
    std::filesystem::remove(folder.Path("data.bin.sha256"));
    EXPECT_EQ(ThrownMessage([&] { JoinPieces(Piece(1), folder.Path("joined"), bar); }),
              "Cannot open file \"" + Piece(1) + "\". " + sharing);
    // A second split into the same names must be turned away as well, or two processes would write
    // the same set.
    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 1000, "data.bin.bin", folder.Path(), bar); }),
              "Cannot create file \"" + Piece(1) + "\". " + sharing);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("joined")));
    // "kill -0" sends no signal and just tells whether the process still exists. Waiting for it
    // keeps the background split from writing into the folder after the test has ended.
    test::RunCommand("while kill -0 $(cat " + test::Quote(folder.Path("pid")) +
                     ") 2>/dev/null; do sleep 0.1; done");
}

} // namespace
} // namespace fendrel
