// The checksum file beside every set: written by the split, checked by the join and by VerifyPieces.
#include "engine/ChecksumFile.h"
#include "engine/Joiner.h"
#include "engine/PieceNames.h"
#include "engine/Splitter.h"
#include "tests/common/Commands.h"
#include "tests/common/TestFiles.h"
#include "tests/engine/EngineProbe.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace fendrel {
namespace {

using test::Quote;
using test::RandomBytes;
using test::ReadFile;
using test::RecordingBar;
using test::RunCommand;
using test::TestFolder;
using test::ThrownMessage;
using test::WriteFile;

// data.bin of 10000 bytes cut into pieces of 3000: data.bin.001 to .004, and data.bin.sha256.
class Checksums : public ::testing::Test {
protected:
    // Every test starts from a finished split: three pieces of 3000 bytes, a last one of 1000, and
    // a valid checksum file.
    void SetUp() override {
        WriteFile(folder.Path("data.bin"), source);
        Split();
    }
    // Cuts whatever data.bin holds on disk at that moment, not `source`. Running it again writes
    // over the pieces and the checksum file, and the tests use that to undo damage they have done.
    void Split(SplitOptions options = {}) {
        SplitIntoPieces(folder.Path("data.bin"), 3000, "data.bin.bin", folder.Path(), bar, options);
    }
    // The number takes the place of the last extension, so "data.bin.bin" gives data.bin.001. The
    // name must be the one Split passes, or the tests would look for pieces that were not written.
    std::string Piece(int number) const { return folder.Path(PieceFileName("data.bin.bin", number)); }
    // Returns the error's text, or "(nothing thrown)" on success, so that one comparison covers
    // both outcomes.
    std::string Join() {
        return ThrownMessage([&] { JoinPieces(Piece(1), folder.Path("out"), bar); });
    }
    std::string Verify() {
        return ThrownMessage([&] { VerifyPieces(Piece(1)); });
    }

    TestFolder folder;
    // The fixed seed gives the same bytes in each run.
    const std::string source = RandomBytes(10000, 8);
    RecordingBar bar;
};

// Pieces the caller already found matching are not read again; the others are, and the set is checked
// as a whole (its names, sizes, gaps) whatever the caller found. The checksum of the whole, which needs
// every byte, is checked only when every piece is read.
TEST_F(Checksums, AVerifyBesidesPiecesFoundMatchingReadsOnlyTheOthers) {
    // Changes one bit and keeps the length, so the size check passes and just the digest can show
    // the damage.
    const auto flipByte = [](const std::string& path, std::size_t at) {
        std::string bytes = ReadFile(path);
        bytes[at] ^= 1;
        WriteFile(path, bytes);
    };
    // Another digest for the whole, the last line's, that still reads as one.
    const auto damageWholeLine = [this] {
        std::string listing = ReadFile(folder.Path("data.bin.sha256"));
        // The search starts before the final newline and so finds the one that ends the line
        // before; the character after it is the first digit of the whole's digest. This relies on
        // the whole being listed last.
        char& digit = listing[listing.rfind('\n', listing.size() - 2) + 1];
        digit = digit == '0' ? '1' : '0';
        WriteFile(folder.Path("data.bin.sha256"), listing);
    };
    // `matching` holds the numbers of the pieces the caller vouches for. In
    // APieceFoundIsNotReadAgain the vouched piece is the damaged one, so a clean result shows that
    // it was not read.
    const struct {
        const char* name;
        std::vector<int> matching;
        std::function<void()> damage;
        const char* thrown; // a part of the message; "" for none
    } cases[] = {
        {"NoneFoundReadsAll", {}, [&] { flipByte(Piece(3), 7); }, "data.bin.003\" is damaged"},
        {"OthersFoundReadsTheDamagedOne", {1, 2, 4}, [&] { flipByte(Piece(3), 7); }, "data.bin.003\" is damaged"},
        {"APieceFoundIsNotReadAgain", {3}, [&] { flipByte(Piece(3), 7); }, ""},
        {"TheWholeIsCheckedWhenAllAreRead", {}, damageWholeLine, "the checksum file is damaged"},
        {"TheWholeNeedsEveryByte", {1, 2, 3, 4}, damageWholeLine, ""},
        {"AMissingPieceIsFoundWhateverWasFound",
         {1, 2, 4},
         [this] { std::filesystem::remove(Piece(3)); },
         "data.bin.003\" is missing"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Puts the pieces and the checksum file right again after the row before, which may have
        // changed or removed them.
        Split();
        row.damage();
        // The set holds full paths, spelled as Piece() gives them for the first piece too.
        std::set<std::string> matching;
        for (const int number : row.matching) {
            matching.insert(Piece(number));
        }

        const std::string message = ThrownMessage([&] { VerifyPiecesBesides(Piece(1), matching, bar); });

        if (*row.thrown) {
            EXPECT_NE(message.find(row.thrown), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "(nothing thrown)");
        }
    }
}

TEST_F(Checksums, TheSplitWritesAFileThatSha256sumChecksAsItIs) {
    if (RunCommand("sha256sum --version >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "sha256sum is not installed";
    }
    // The listing holds bare names, so sha256sum has to run inside the folder.
    const auto checked =
        RunCommand("cd " + Quote(folder.Path()) + " && sha256sum -c --ignore-missing data.bin.sha256");

    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    // The pieces come first, in order, and the whole last.
    EXPECT_EQ(checked.output,
              "data.bin.001: OK\ndata.bin.002: OK\ndata.bin.003: OK\ndata.bin.004: OK\ndata.bin: OK\n");
    const std::string listing = ReadFile(folder.Path("data.bin.sha256"));
    // sha256sum passes over a line that begins with '#', so the sizes can stand in the file
    // without spoiling it for that tool.
    EXPECT_EQ(listing.substr(0, listing.find('\n')), "# fendrel: 10000 bytes in pieces of 3000 bytes");
    EXPECT_EQ(Verify(), "(nothing thrown)");
}

TEST_F(Checksums, AJoinOrACheckNamesTheFirstDamagedOrMissingPieceAndKeepsTheOutput) {
    // One row for each kind of damage: a changed bit at the same size, a missing piece, and a
    // wrong size. The last piece should hold 10000 - 3 * 3000 = 1000 bytes, so 999 is one short.
    const struct {
        std::function<void()> damage;
        std::string expected;
    } cases[] = {
        {[&] {
             std::string bytes = ReadFile(Piece(2));
             bytes[1234] ^= 1;
             WriteFile(Piece(2), bytes);
         },
         "Piece \"" + Piece(2) + "\" is damaged: its SHA-256 checksum is not the one in \"" +
             folder.Path("data.bin.sha256") + "\""},
        {[&] { std::filesystem::remove(Piece(4)); },
         "Piece \"" + Piece(4) + "\" is missing: \"" + folder.Path("data.bin.sha256") + "\" lists 4 pieces"},
        {[&] { WriteFile(Piece(4), std::string(999, 'x')); },
         "Piece \"" + Piece(4) + "\" holds 999 bytes where \"" + folder.Path("data.bin.sha256") +
             "\" says it holds 1000: it is damaged, or it comes from another split"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        // An older output is put in place first, to show below that a refused join leaves it as it
        // was.
        WriteFile(folder.Path("out"), "old");
        row.damage();

        EXPECT_EQ(Join(), row.expected);
        EXPECT_EQ(Verify(), row.expected);
        EXPECT_EQ(ReadFile(folder.Path("out")), "old");

        // Restores the set for the next row, whose message would otherwise name this row's damage.
        Split();
    }
}

TEST_F(Checksums, AJoinWithTheCheckGivesTheSourceBack) {
    EXPECT_EQ(Join(), "(nothing thrown)");
    EXPECT_EQ(ReadFile(folder.Path("out")), source);
}

// Every piece is listed and checked, so a join needs no digest of the whole: its bytes are the
// pieces'. A verify also holds the whole's line to the pieces, and so finds a checksum file whose
// own line for the whole is damaged.
TEST_F(Checksums, AWholeLineThatDisagreesWithThePiecesIsFoundByAVerifyNotByAJoin) {
    std::string listing = ReadFile(folder.Path("data.bin.sha256"));
    // The two spaces before the name and the newline after it match the whole's line alone, since
    // a piece's line goes on with ".001" or the like. The character just before the match is the
    // digest's last digit.
    const std::size_t wholeLine = listing.find("  data.bin\n");
    ASSERT_NE(wholeLine, std::string::npos);
    listing[wholeLine - 1] = listing[wholeLine - 1] == '0' ? '1' : '0';
    WriteFile(folder.Path("data.bin.sha256"), listing);

    EXPECT_EQ(Verify(), "The joined bytes do not match the checksum of \"data.bin\" in \"" +
                            folder.Path("data.bin.sha256") + "\"; the checksum file is damaged");
    EXPECT_EQ(Join(), "(nothing thrown)");
    EXPECT_EQ(ReadFile(folder.Path("out")), source);
}

TEST_F(Checksums, ANewSplitReplacesTheOldFileAndOneWithoutChecksumRemovesIt) {
    // 7000 bytes make three pieces where the first split made four. The join must give back these
    // 7000 bytes, with nothing of the old data.bin.004 in them.
    const std::string shorter = RandomBytes(7000, 9);
    WriteFile(folder.Path("data.bin"), shorter);

    Split();
    EXPECT_EQ(Join(), "(nothing thrown)");
    EXPECT_EQ(ReadFile(folder.Path("out")), shorter);

    WriteFile(folder.Path("data.bin"), source);
    // The checksum file on disk now describes the 7000-byte set. Left in place, it would make the
    // join below refuse good pieces of the 10000-byte one, so a split without checksums has to
    // remove it.
    Split({.checksumFile = false, .copyingThreads = 0});
    EXPECT_FALSE(std::filesystem::exists(folder.Path("data.bin.sha256")));
    EXPECT_EQ(Join(), "(nothing thrown)");
    EXPECT_EQ(ReadFile(folder.Path("out")), source);
    // Without a checksum file a join goes ahead, but a verify has nothing to compare with and
    // reports that as an error.
    EXPECT_EQ(Verify(),
              "There is no checksum file \"" + folder.Path("data.bin.sha256") + "\" to check the pieces against");
}

TEST_F(Checksums, ASplitKilledHalfWayLeavesASetNoJoinTakesForWhole) {
    if (RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    // The third piece's copy is held up, and the split is killed meanwhile.
    const std::string script = "echo $$ >" + Quote(folder.Path("pid")) + "; exec " + Quote(ENGINE_PROBE) +
                               " --threads 1 split " + Quote(folder.Path("data.bin")) + " 2000 data.bin.bin " +
                               Quote(folder.Path());
    // strace holds the third matching call on data.bin for 20000000 microseconds, 20 seconds,
    // while WaitUntil gives up after ten. The kill therefore comes while the split is still held.
    // Both the probe and strace ($!) are killed, and `wait` lets the shell collect them.
    RunCommand(
        "strace -f -qq -o /dev/null -P " + Quote(folder.Path("data.bin")) +
        " -e trace=pread64,copy_file_range -e inject=pread64,copy_file_range:delay_exit=20000000:when=3 sh -c " +
        Quote(script) + " & " +
        test::WaitUntil("grep -q 'did not finish' " + Quote(folder.Path("data.bin.sha256"))) +
        "kill -KILL $(cat " + Quote(folder.Path("pid")) + ") $!; wait");

    // The unfinished mark has replaced the good listing from SetUp, so the old checksums cannot
    // pass for those of the half-made set.
    EXPECT_EQ(ReadFile(folder.Path("data.bin.sha256")),
              "# fendrel: the split that made this set did not finish\n");
    EXPECT_EQ(Join(), "The split that made this set did not finish (\"" + folder.Path("data.bin.sha256") +
                          "\" says so); split the file again");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));
}

TEST_F(Checksums, ReadsTheFileAsSha256sumDoesAndNeverCallsAPresentPieceMissing) {
    const std::string written = ReadFile(folder.Path("data.bin.sha256"));
    std::vector<std::string> lines;
    // Cuts at each newline and drops it. lines[0] is the '#' line with the sizes, lines[1] to
    // lines[4] are the pieces, and lines[5] is the whole.
    for (std::size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(written.substr(start, end - start));
    }
    const auto joined = [](const std::vector<std::string>& parts, const std::string& ending) {
        std::string text;
        for (const std::string& part : parts) {
            text += part + ending;
        }
        return text;
    };
    // Puts the whole's line first and the sizes line last, so the reader cannot count on either
    // place.
    std::vector<std::string> reversed(lines.rbegin(), lines.rend());
    std::vector<std::string> repeated = lines;
    // Lists piece 2 twice in a row with the same digest, which must count neither as a fifth piece
    // nor as damage.
    repeated.insert(repeated.begin() + 2, lines[2]);
    std::vector<std::string> tagged = lines;
    // The first 64 characters of a line are its SHA-256 digest in hexadecimal.
    tagged[1] = "SHA256 (data.bin.001) = " + lines[1].substr(0, 64);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"CRLF line ends", joined(lines, "\r\n")},
        {"lines in another order", joined(reversed, "\n")},
        {"a repeated line", joined(repeated, "\n")},
        {"a line as sha256sum --tag writes it", joined(tagged, "\n")},
    };
    // The engine's own checks below run even where the tool is not installed; just the comparison
    // with it is left out.
    const bool haveSha256sum = RunCommand("sha256sum --version >/dev/null 2>&1").exitCode == 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        WriteFile(folder.Path("data.bin.sha256"), row.text);
        if (haveSha256sum) {
            EXPECT_EQ(RunCommand("cd " + Quote(folder.Path()) +
                                 " && sha256sum -c --ignore-missing --quiet data.bin.sha256 >/dev/null 2>&1")
                          .exitCode,
                      0);
        }
        EXPECT_EQ(Join(), "(nothing thrown)");
        EXPECT_EQ(ReadFile(folder.Path("out")), source);
        EXPECT_EQ(Verify(), "(nothing thrown)");
        // Without this, the next row could compare bytes that an earlier join wrote.
        std::filesystem::remove(folder.Path("out"));
    }
    EXPECT_EQ(ThrownMessage([&] { JoinPieces(folder.Path("data.bin.sha256"), folder.Path("out"), bar); }),
              "\"" + folder.Path("data.bin.sha256") +
                  "\" is the checksum file of its set, not a piece; choose the "
                  "first piece, \"" +
                  Piece(1) + "\"");
}

TEST_F(Checksums, RefusesAChecksumFileLargerThanItsSetCouldNeedAtOnce) {
    // Sparse: three gigabytes that cost no disk, and must cost no memory either.
    std::filesystem::resize_file(folder.Path("data.bin.sha256"), 3'000'000'000);
    const std::string expected = "The checksum file \"" + folder.Path("data.bin.sha256") +
                                 "\" holds 3000000000 bytes, more than a set of 4 pieces could need; it is not "
                                 "this set's, or it is damaged";
    EXPECT_EQ(Join(), expected);
    EXPECT_EQ(Verify(), expected);
}

TEST_F(Checksums, AStopAskedOnceEveryByteIsCopiedIsStillObeyed) {
    // Asks to stop as soon as the whole job is copied, while the last checksums are made.
    class StopWhenCopied : public test::RecordingBar {
    public:
        // Before the first report there is no last element to look at, hence the test for empty.
        bool CancelRequested() override { return !bytesDone.empty() && bytesDone.back() == bytesTotal; }
    };
    class StopAtOnce : public test::RecordingBar {
    public:
        bool CancelRequested() override { return true; }
    };
    WriteFile(folder.Path("out"), "old");
    // The listing includes the old "out", so the comparison after the joins shows both that
    // nothing was added and that nothing was lost.
    const auto before = test::FilesIn(folder.Path());
    StopWhenCopied joinBar;
    StopWhenCopied splitBar;
    StopAtOnce verifyBar;

    EXPECT_THROW(JoinPieces(Piece(1), folder.Path("out"), joinBar), Cancelled);
    EXPECT_THROW(VerifyPieces(Piece(1), verifyBar), Cancelled);
    EXPECT_EQ(test::FilesIn(folder.Path()), before) << "no temporary file is left";
    EXPECT_EQ(ReadFile(folder.Path("out")), "old");

    EXPECT_THROW(SplitIntoPieces(folder.Path("data.bin"), 3000, "data.bin.bin", folder.Path(), splitBar),
                 Cancelled);
    // A stopped split leaves no pieces and no checksum file. Those SetUp made are gone too,
    // because this split wrote under the same names.
    EXPECT_EQ(test::FilesIn(folder.Path()), (std::vector<std::string>{"data.bin", "out"}));
}

TEST(ChecksumFileText, ReadsSha256sumLinesAndRefusesOthers) {
    TestFolder folder;
    const std::string digest(64, 'a');
    // The rows cover the text mark (two spaces), the binary mark (" *"), and a leading backslash,
    // which says that the name is escaped: its backslash and n are read as a newline. The line for
    // "x" is the whole's, so it is not among the pieces, and alone it makes an empty set.
    const struct {
        std::string text;
        std::vector<std::string> pieces;
        std::string error;
    } cases[] = {
        {digest + "  x.001\n" + digest + " *x.002\n" + digest + "  x\n", {"x.001", "x.002"}, ""},
        {"\\" + digest + "  new\\nline.001\n", {"new\nline.001"}, ""},
        {"# a comment\n\n" + digest + "  x.001\n", {"x.001"}, ""},
        {digest + "  x.001\nnot a checksum\n",
         {},
         "Line 2 of the checksum file \"{}\" is not a checksum; the file is damaged"},
        {digest + "  x\n", {}, "The checksum file \"{}\" lists no pieces; the file is damaged"},
    };
    for (const auto& row : cases) {
        WriteFile(folder.Path("x.sha256"), row.text);
        std::optional<SetChecksums> read;
        const std::string thrown =
            ThrownMessage([&] { read = ReadChecksumFile(folder.Path("x.sha256"), "x", 2); });
        if (row.error.empty()) {
            // Ends the test here when nothing was read, since the next line looks inside the
            // optional.
            ASSERT_TRUE(read) << thrown;
            EXPECT_EQ(read->pieceNames, row.pieces);
        } else {
            std::string expected = row.error;
            // "{}" stands for the file's path, which is known only once the folder has its random
            // name.
            expected.replace(expected.find("{}"), 2, folder.Path("x.sha256"));
            EXPECT_EQ(thrown, expected);
        }
    }
    // A file that is not there gives an empty result, not an error, which sets it apart from a
    // damaged one.
    EXPECT_FALSE(ReadChecksumFile(folder.Path("none.sha256"), "none", 2));
}

// A 9 GiB image in DVD-sized pieces: the sizes line keeps 64 bits, so a join checks the sizes.
TEST(ChecksumFileText, KeepsSizesPastThirtyTwoBits) {
    TestFolder folder;
    // Two pieces of 4700372992 bytes hold 9400745984, so a third takes the remaining 262930432.
    // Cut to 32 bits, the two sizes would read back as 1073741824 and 405405696.
    const SetChecksums written{9663676416,
                               4700372992,
                               {"x.001", "x.002", "x.003"},
                               {std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c')},
                               "x",
                               std::string(64, 'd'),
                               {}};
    WriteChecksumFile(folder.Path("x.sha256"), written, 0644);
    const std::optional<SetChecksums> read = ReadChecksumFile(folder.Path("x.sha256"), "x", 3);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sourceSize, 9663676416);
    EXPECT_EQ(read->pieceSize, 4700372992);
    EXPECT_EQ(read->pieceDigests, written.pieceDigests);
}

TEST(ParallelSplit, AFailingPieceLeavesWhatAOneThreadSplitLeaves) {
    TestFolder folder;
    WriteFile(folder.Path("data.bin"), RandomBytes(10000));
    // A folder under the third piece's name makes creating that file fail, even for a user whom
    // permissions do not hold back.
    std::filesystem::create_directory(folder.Path("data.bin.003"));
    RecordingBar bar;

    EXPECT_EQ(ThrownMessage([&] {
                  SplitIntoPieces(folder.Path("data.bin"), 1000, "data.bin.bin", folder.Path(), bar,
                                  {.checksumFile = true, .copyingThreads = 2});
              }),
              "Cannot create file \"" + folder.Path("data.bin.003") + "\". Is a directory");

    // With two threads a later piece may be under way when the third fails, yet none after it may
    // be left behind. The two pieces before it stay.
    EXPECT_EQ(test::FilesIn(folder.Path()), (std::vector<std::string>{"data.bin", "data.bin.001", "data.bin.002",
                                                                      "data.bin.003", "data.bin.sha256"}));
    // Each piece is a tenth of the source, so the bar stops at 20, after the two pieces that were
    // finished.
    EXPECT_EQ(bar.positions, (std::vector<int>{0, 10, 20}));
}

TEST(ParallelSplit, AWriteFailingInOneThreadsPieceStopsThePiecesAfterIt) {
    if (RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    TestFolder folder;
    const std::string source = RandomBytes(10000);
    WriteFile(folder.Path("data.bin"), source);

    // Writes to data.bin.004 alone fail, as if the disk were full, while the other thread's pieces
    // can still be written.
    const auto result = test::RunProbe(
        "strace -f -qq -o /dev/null -P " + folder.Path("data.bin.004") +
            " -e trace=write,copy_file_range -e inject=write,copy_file_range:error=ENOSPC",
        {"--threads", "2", "split", folder.Path("data.bin"), "1000", "data.bin.bin", folder.Path()});

    EXPECT_EQ(result.output, "Stream write error");
    // The pieces before the failing one must be complete, whichever thread copied them: piece 3
    // holds bytes 2000 to 2999.
    for (int number = 1; number <= 3; ++number) {
        EXPECT_EQ(ReadFile(folder.Path("data.bin.00" + std::to_string(number))),
                  source.substr((number - 1) * 1000, 1000));
    }
    // The failing piece was created but got no bytes, and it is left there empty.
    EXPECT_EQ(ReadFile(folder.Path("data.bin.004")), "");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("data.bin.005")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("data.bin.011")));
}

} // namespace
} // namespace fendrel
