/*
 * Joins sets of numbered pieces in temporary folders and checks the joined bytes, the exact error
 * text, the reported progress and what is left on disk. The fixture writes five pieces and keeps
 * their bytes in memory, so a test can damage, remove or replace a file and still know the
 * expected result. A recurring rule is that a join which is refused or fails leaves an existing
 * output as it was. Cases that need system call faults, a kill, a time limit or another user run
 * the join in a separate probe process, and the last tests feed the output of SplitFile back into
 * CombineFiles.
 */
#include "engine/Joiner.h"
#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/PieceNames.h"
#include "engine/Sha256.h"
#include "engine/Splitter.h"
#include "tests/common/Commands.h"
#include "tests/common/TestFiles.h"
#include "tests/engine/EngineProbe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fendrel {
namespace {

using test::RandomBytes;
using test::ReadFile;
using test::RecordingBar;
using test::RunProbe;
using test::TestFolder;
using test::ThrownMessage;
using test::WriteFile;

// End of the message expected when another stream holds a file, whether that file is a piece or
// the output.
const std::string kSharing = "The process cannot access the file because it is being used by another process";

// Five pieces movie.avi.001 to .005 as a split makes them: four of 1000 bytes and a shorter last.
class Joiner : public ::testing::Test {
protected:
    // The piece number is also the random seed, so the pieces differ from each other and a join in
    // the wrong order cannot pass unnoticed.
    void SetUp() override {
        for (int number = 1; number <= 5; ++number) {
            pieces.push_back(RandomBytes(number < 5 ? 1000 : 300, number));
            WriteFile(Piece(number), pieces.back());
        }
    }
    std::string Piece(int number) const { return folder.Path("movie.avi." + NumberText(number)); }
    // Concatenates the remembered bytes in the order given, not what is on disk now. Numbers count
    // from 1, hence the index one lower.
    std::string Pieces(std::initializer_list<int> numbers) const {
        std::string bytes;
        for (int number : numbers) {
            bytes += pieces[number - 1];
        }
        return bytes;
    }
    bool Join(const std::string& first, const std::string& output) { return CombineFiles(first, output, bar); }
    // movie.avi.sha256 for the five pieces, at `path`.
    void WriteChecksums(const std::string& path) const {
        // Digests are made from the bytes in memory, so they describe the undamaged set even if a
        // test has changed a piece on disk.
        SetChecksums checksums;
        for (int number = 1; number <= 5; ++number) {
            checksums.pieceNames.push_back("movie.avi." + NumberText(number));
            checksums.pieceDigests.push_back(Digest(pieces[number - 1]));
        }
        checksums.wholeName = "movie.avi";
        checksums.wholeDigest = Digest(Pieces({1, 2, 3, 4, 5}));
        WriteChecksumFile(path, checksums, 0644);
    }
    static std::string Digest(const std::string& bytes) {
        Sha256 digest;
        digest.Update(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
        return digest.HexDigest();
    }

    TestFolder folder;
    // Piece n is at index n - 1. Tests that overwrite a piece restore it from here.
    std::vector<std::string> pieces;
    RecordingBar bar;
};

TEST_F(Joiner, JoinsTheWholeSetInNumberOrder) {
    EXPECT_FALSE(Join(Piece(1), folder.Path("out")));

    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2, 3, 4, 5}));
    // One position for the opened output, then a pair for each piece: eleven in all, with no piece
    // started before the one ahead of it is joined.
    std::vector<int> expected{kJoinOutputOpen};
    for (int piece = 0; piece < 5; ++piece) {
        expected.push_back(kJoinPieceStarting);
        expected.push_back(kJoinPieceJoined);
    }
    EXPECT_EQ(bar.positions, expected);
}

TEST_F(Joiner, StopsAtTheFirstMissingNumberWhenNoLaterPieceExists) {
    // With both 4 and 5 gone nothing shows that the set was ever longer, so three pieces count as
    // complete. Removing 4 alone would be a gap, which is refused.
    std::filesystem::remove(Piece(5));
    std::filesystem::remove(Piece(4));
    Join(Piece(1), folder.Path("out"));
    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2, 3}));
}

TEST_F(Joiner, AFolderBearingTheNextNameEndsTheSet) {
    std::filesystem::remove(Piece(4));
    std::filesystem::remove(Piece(5));
    // A folder is not a piece, so the set ends before it. Piece 5 has to be gone too, or the
    // missing fourth piece would be reported as a gap.
    std::filesystem::create_directory(Piece(4));
    Join(Piece(1), folder.Path("out"));
    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2, 3}));
}

TEST_F(Joiner, RefusesASetWithAGapBeforeCreatingTheOutput) {
    std::filesystem::remove(Piece(4));
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("out")); }),
              "Piece \"" + Piece(4) +
                  "\" is missing, but later pieces of the set exist; put it back before joining");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));

    // Pieces 1 and 4 are both missing now, and the message must name the lower one.
    std::filesystem::remove(Piece(1));
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("out")); }),
              "Piece \"" + Piece(1) +
                  "\" is missing, but later pieces of the set exist; put it back before joining");
    // The first position is reported once the output is open, so an empty list shows that both
    // joins were refused before that.
    EXPECT_TRUE(bar.positions.empty());
}

TEST_F(Joiner, RefusesAFirstPathNumberedOtherThanOne) {
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(3), folder.Path("out")); }),
              "\"" + Piece(3) + "\" is piece 3 of its set; choose the first piece, \"" + Piece(1) + "\"");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));
}

TEST_F(Joiner, FollowsTheNumbersFromAFirstPathWithoutAPieceNumber) {
    // The number takes the place of an extension, or is appended where there is none: movie.avi is
    // followed by movie.002, and data by data.002. The fixture's movie.avi.002 is also in the
    // folder and must not be taken for the second piece.
    WriteFile(folder.Path("movie.avi"), "head");
    WriteFile(folder.Path("movie.002"), "two");
    WriteFile(folder.Path("data"), "d1");
    WriteFile(folder.Path("data.002"), "d2");
    WriteFile(folder.Path("data.x1"), "not a piece");

    Join(folder.Path("movie.avi"), folder.Path("out1"));
    Join(folder.Path("data"), folder.Path("out2"));

    EXPECT_EQ(ReadFile(folder.Path("out1")), "headtwo");
    EXPECT_EQ(ReadFile(folder.Path("out2")), "d1d2");
}

TEST_F(Joiner, RefusesAFirstPieceThatIsMissingAFolderOrNoPathLeavingTheOutputAsItWas) {
    const struct {
        std::string first;
        std::string reason;
    } cases[] = {
        {folder.Path("typo.001"), "No such file or directory"},
        {folder.Path(), "Is a directory"},
        {std::string(), "No such file or directory"},
    };
    // An output with contents of its own, checked after each refusal: opening it for writing
    // before the first piece is known to be readable would lose them.
    WriteFile(folder.Path("thesis.txt"), "four years of work");
    for (const auto& row : cases) {
        EXPECT_EQ(ThrownMessage([&] { Join(row.first, folder.Path("thesis.txt")); }),
                  "Cannot open file \"" + row.first + "\". " + row.reason);
        EXPECT_EQ(ReadFile(folder.Path("thesis.txt")), "four years of work");
    }
    EXPECT_TRUE(bar.positions.empty());
}

TEST_F(Joiner, ReplacesAnExistingOutputWithTheWholeJoinAndTheFirstPiecesAccess) {
    // Much longer than the 4300 bytes of the joined set, so an output overwritten without being
    // cut to length would keep a tail of old bytes.
    WriteFile(folder.Path("out"), RandomBytes(50000, 99));
    std::filesystem::permissions(folder.Path("out"), std::filesystem::perms(0644));
    // The two files differ in mode, so the 0600 found afterwards can only come from the first
    // piece and not from the replaced output.
    std::filesystem::permissions(Piece(1), std::filesystem::perms(0600));

    Join(Piece(1), folder.Path("out"));

    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2, 3, 4, 5}));
    EXPECT_EQ(std::filesystem::status(folder.Path("out")).permissions(), std::filesystem::perms(0600));
    // Five pieces and the output.
    EXPECT_EQ(test::FilesIn(folder.Path()).size(), 6u) << "no temporary file is left";
}

TEST_F(Joiner, RefusesSetsOfTheWrongShapeBeforeCreatingTheOutput) {
    // Every piece but the last must be as long as the first, while the last may be shorter,
    // equally long or even empty. An empty expected text marks a set that joins.
    const struct {
        int piece;
        std::size_t size;
        std::string expected;
    } cases[] = {
        {3, 999,
         "Piece \"{3}\" holds 999 bytes, but the first piece holds 1000: it is damaged, or it comes from "
         "another split"},
        {2, 1001,
         "Piece \"{2}\" holds 1001 bytes, but the first piece holds 1000: it is damaged, or it comes "
         "from another split"},
        {5, 1001,
         "Piece \"{5}\", the last, holds 1001 bytes, more than the first piece's 1000: it is damaged, "
         "or it comes from another split"},
        {5, 1000, ""},
        {5, 0, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        WriteFile(Piece(row.piece), RandomBytes(row.size, 7));
        std::string expected = row.expected;
        if (!expected.empty()) {
            // The placeholder, such as {3}, is three characters long and gives way to the full
            // path of the piece.
            expected.replace(expected.find('{'), 3, Piece(row.piece));
        }
        EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("out")); }),
                  expected.empty() ? "(nothing thrown)" : expected);
        EXPECT_EQ(std::filesystem::exists(folder.Path("out")), expected.empty());
        // Undoes the row before the next one: a joined output left here would make the existence
        // check fail for a refused set, and the changed piece would spoil it. Removing an output
        // that was never made is no error.
        std::filesystem::remove(folder.Path("out"));
        WriteFile(Piece(row.piece), pieces[row.piece - 1]);
    }
}

TEST_F(Joiner, JoinsASetNumberedFromZeroFromItsFirstPiece) {
    WriteFile(folder.Path("x.000"), "aa");
    WriteFile(folder.Path("x.001"), "bb");
    WriteFile(folder.Path("x.002"), "c");

    Join(folder.Path("x.000"), folder.Path("out"));

    EXPECT_EQ(ReadFile(folder.Path("out")), "aabbc");
    // The message counts places in the set, not the digits of the name: x.001 is the second piece
    // when the set begins with x.000.
    EXPECT_EQ(ThrownMessage([&] { Join(folder.Path("x.001"), folder.Path("out2")); }),
              "\"" + folder.Path("x.001") + "\" is piece 2 of its set; choose the first piece, \"" +
                  folder.Path("x.000") + "\"");
}

TEST_F(Joiner, RefusesAnOutputThatIsOneOfThePiecesHoweverSpelled) {
    // Four ways to reach a piece: its own name, a detour through a folder, a hard link and a
    // symbolic link. Comparing path texts would miss the links, which have names of their own. The
    // folder x must exist for the detour to resolve.
    std::filesystem::create_hard_link(Piece(3), folder.Path("hard"));
    std::filesystem::create_symlink(Piece(5), folder.Path("soft"));
    std::filesystem::create_directory(folder.Path("x"));
    const std::string outputs[] = {Piece(1), folder.Path("./x/../movie.avi.001"), folder.Path("hard"),
                                   folder.Path("soft")};
    for (const std::string& output : outputs) {
        EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), output); }),
                  "The output file \"" + AbsolutePath(output) +
                      "\" is one of the pieces to join; choose another name for it");
    }
    // The refusal has to come before anything is written, since the output shares its bytes with a
    // piece still to be read.
    for (int number = 1; number <= 5; ++number) {
        EXPECT_EQ(ReadFile(Piece(number)), pieces[number - 1]);
    }
    EXPECT_TRUE(bar.positions.empty());
}

TEST_F(Joiner, AnOutputNamedAsTheNextMissingPieceIsNotReadBack) {
    std::filesystem::remove(Piece(5));
    // The output takes the name that would come next in the set. Were it looked up as a piece once
    // it exists, the join would read its own result; the set must be settled as pieces 1 to 4
    // beforehand.
    Join(Piece(1), Piece(5));
    EXPECT_EQ(ReadFile(Piece(5)), Pieces({1, 2, 3, 4}));
}

TEST_F(Joiner, ReportsAnOutputThatCannotBeCreatedWithoutReadingAnything) {
    // A link as the output is refused instead of followed, and the target's text is checked at the
    // end to prove that nothing was written through it.
    std::filesystem::create_symlink(folder.Path("elsewhere"), folder.Path("link"));
    WriteFile(folder.Path("elsewhere"), "not to be touched");
    ASSERT_EQ(::mkfifo(folder.Path("pipe").c_str(), 0600), 0);
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        {folder.Path("nowhere/out"), "No such file or directory"},
        {folder.Path(), "Is a directory"},
        {std::string(), "No such file or directory"},
        {folder.Path("link"), "Is a symbolic link"},
        {folder.Path("pipe"), "Is a named pipe"},
        {"/dev/null", "Is a device"},
        {"/dev/full", "Is a device"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), row.output); }),
                  "Cannot create file \"" + AbsolutePath(row.output) + "\". " + row.reason);
    }
    WriteFile(folder.Path("held"), "held");
    // The file counts as in use for as long as this object lives, so it has to outlast the join
    // below.
    const auto holder = FileStream::HoldExisting(folder.Path("held"));
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("held")); }),
              "Cannot create file \"" + folder.Path("held") + "\". " + kSharing);
    EXPECT_EQ(ReadFile(folder.Path("held")), "held");
    EXPECT_EQ(ReadFile(folder.Path("elsewhere")), "not to be touched");
    EXPECT_TRUE(bar.positions.empty());
}

TEST_F(Joiner, RefusesPiecesThatAreNotFilesAtOnce) {
    // Opening a named pipe for reading normally blocks until a writer appears, and none ever does
    // here. The pipe must be recognised by its type, both as the first piece and later as the
    // fifth.
    ASSERT_EQ(::mkfifo(folder.Path("pipe.001").c_str(), 0600), 0);
    std::filesystem::remove(Piece(5));
    ASSERT_EQ(::mkfifo(Piece(5).c_str(), 0600), 0);
    for (const std::string& first : {folder.Path("pipe.001"), Piece(1)}) {
        // In a process of its own, so that a join that waited on the pipe would show as a time-out.
        const auto result = RunProbe("timeout 20", {"join", first, folder.Path("out")});
        EXPECT_EQ(result.output,
                  "Cannot open file \"" + (first == Piece(1) ? Piece(5) : first) + "\". Is a named pipe");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));
}

TEST_F(Joiner, RefusesPiecesAndChecksumFilesThatAreLinksReadingNothingThroughThem) {
    // As long as a piece, so a join that followed the link would find nothing wrong with the size.
    // The linked checksum file is likewise a valid one for this set, which leaves the link itself
    // as the only ground for refusal.
    WriteFile(folder.Path("private"), RandomBytes(1000, 42));
    WriteChecksums(folder.Path("private.sha256"));
    WriteChecksums(folder.Path("movie.avi.sha256"));
    const struct {
        std::string link;
        std::string target;
    } cases[] = {
        {Piece(1), folder.Path("private")},
        {Piece(3), folder.Path("private")},
        {folder.Path("movie.avi.sha256"), folder.Path("private.sha256")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.link);
        // The real file is kept under a name outside the set while a link stands in its place.
        // Afterwards remove deletes the link and not its target, and the file moves back for the
        // next row.
        std::filesystem::rename(row.link, folder.Path("aside"));
        std::filesystem::create_symlink(row.target, row.link);
        const std::string expected = "Cannot open file \"" + row.link + "\". Is a symbolic link";

        EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("out")); }), expected);
        // Verifying without joining must refuse the same links with the same message.
        EXPECT_EQ(ThrownMessage([&] { VerifyPieces(Piece(1)); }), expected);
        EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));

        std::filesystem::remove(row.link);
        std::filesystem::rename(folder.Path("aside"), row.link);
    }
}

TEST_F(Joiner, APieceRewrittenInPlaceDuringTheJoinFailsItLeavingTheOutputAsItWas) {
    if (test::RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    WriteChecksums(folder.Path("movie.avi.sha256"));
    WriteFile(folder.Path("out"), "old");
    WriteFile(folder.Path("other"), RandomBytes(1000, 77));
    // The second piece's copy is held up; meanwhile the fourth is given other bytes of the same
    // size, in place, after its checksum could have been made and before its copy.
    const std::string command =
        "strace -f -qq -o /dev/null -P " + test::Quote(Piece(2)) +
        " -e trace=pread64,copy_file_range -e inject=pread64,copy_file_range:delay_exit=2000000:when=1 " +
        test::Quote(ENGINE_PROBE) + " join " + test::Quote(Piece(1)) + " " + test::Quote(folder.Path("out")) +
        " & " + test::WaitUntil("ls " + test::Quote(folder.Path()) + "/.out.fendrel-* >/dev/null 2>&1") + "cat " +
        test::Quote(folder.Path("other")) + " >" + test::Quote(Piece(4)) + "; wait";
    // The delay is in microseconds, so the copy of piece 2 is held for two seconds. The shell
    // waits for the join's temporary file to appear, then cat refills piece 4 under the same
    // inode. The closing wait lets the probe finish, so that its message is part of the output.
    const auto result = test::RunCommand(command);

    // Piece 4 still has its 1000 bytes, so only its digest can give it away, and that digest must
    // cover the bytes really copied: one made before the copying began would still match.
    EXPECT_EQ(result.output, "Piece \"" + Piece(4) + "\" is damaged: its SHA-256 checksum is not the one in \"" +
                                 folder.Path("movie.avi.sha256") + "\"");
    EXPECT_EQ(ReadFile(folder.Path("out")), "old");
}

TEST_F(Joiner, ReportsAPieceHeldByAWriterLeavingTheOutputAsItWas) {
    WriteFile(folder.Path("out"), "old");
    // Holds piece 3 open until the end of the test, so the join meets a file in use in the middle
    // of the set.
    const auto writer = FileStream::HoldExisting(Piece(3));
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("out")); }),
              "Cannot open file \"" + Piece(3) + "\". " + kSharing);
    EXPECT_EQ(ReadFile(folder.Path("out")), "old");
    // The progress ends at 100 even though the join failed.
    EXPECT_EQ(bar.positions.back(), 100);
    EXPECT_EQ(test::FilesIn(folder.Path()).size(), 6u) << "no temporary file is left";
}

TEST_F(Joiner, ReportsFailuresInTheMiddleOfAJoinLeavingTheOutputAsItWas) {
    if (test::RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    // EXDEV makes the kernel's file-to-file copy unavailable, which sends the join to its fallback
    // of plain reads and writes.
    const std::string noKernelCopy = " -e inject=copy_file_range:error=EXDEV";
    // Each row injects one fault. The first three hit copy_file_range: an I/O error, a copy of 0
    // bytes before the piece is complete, and a full disk on the second call. The last two repeat
    // the read error and the full disk on the fallback. Failures on the source side must be told
    // apart from those on the output side.
    const struct {
        std::string fault;
        std::string expected;
    } cases[] = {
        {"-P " + Piece(3) + " -e trace=copy_file_range -e inject=copy_file_range:error=EIO", "Stream read error"},
        {"-P " + Piece(4) + " -e trace=copy_file_range -e inject=copy_file_range:retval=0", "Stream read error"},
        {"-e trace=copy_file_range -e inject=copy_file_range:error=ENOSPC:when=2", "Stream write error"},
        {"-P " + Piece(3) + " -e trace=read,copy_file_range" + noKernelCopy + " -e inject=read:error=EIO",
         "Stream read error"},
        {"-e trace=write,copy_file_range" + noKernelCopy + " -e inject=write:error=ENOSPC:when=2",
         "Stream write error"},
    };
    WriteFile(folder.Path("out"), "old");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fault);
        const auto result =
            RunProbe("strace -qq -o /dev/null " + row.fault, {"join", Piece(1), folder.Path("out")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, row.expected);
        EXPECT_EQ(ReadFile(folder.Path("out")), "old");
        // Five pieces and the old output: a failed join has to delete the file it was writing.
        EXPECT_EQ(test::FilesIn(folder.Path()).size(), 6u) << "no temporary file is left";
    }
}

TEST_F(Joiner, AJoinKilledHalfWayLeavesTheOutputAsItWas) {
    if (test::RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    WriteFile(folder.Path("out"), "old");
    // The third piece's copy is held up; the probe is killed meanwhile, as by a crash or kill -9.
    const std::string script = "echo $$ >" + test::Quote(folder.Path("pid")) + "; exec " +
                               test::Quote(ENGINE_PROBE) + " join " + test::Quote(Piece(1)) + " " +
                               test::Quote(folder.Path("out"));
    // The third copy is held for 20 seconds, far longer than the kill needs. The script stores its
    // shell's process number and then uses exec, so the probe keeps that number and can be killed
    // by it; $! is strace itself, which is killed as well.
    const std::string command =
        "strace -f -qq -o /dev/null -e trace=copy_file_range -e inject=copy_file_range:delay_exit=20000000:when=3 "
        "sh -c " +
        test::Quote(script) + " & " +
        test::WaitUntil("ls " + test::Quote(folder.Path()) + "/.out.fendrel-* >/dev/null 2>&1") +
        "kill -KILL $(cat " + test::Quote(folder.Path("pid")) + ") $!; wait";
    test::RunCommand(command);

    // The output is replaced only by a finished join, so a process that dies during the copying
    // has not touched it.
    EXPECT_EQ(ReadFile(folder.Path("out")), "old");
    const auto names = test::FilesIn(folder.Path());
    // SIGKILL leaves no chance to clean up, so the temporary file must still be there. Finding it
    // proves that the join was under way and not killed before it began. Calling rfind with
    // position 0 tests for a prefix.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return name.rfind(".out.fendrel-", 0) == 0;
    })) << "the killed join wrote into its temporary file";
}

TEST(JoinerNumberings, FollowsOtherToolsNumberingsAndRefusesWhatItCannotFollow) {
    // Numbers may have two or four digits and start at zero or one, but all pieces must use the
    // same form: x.03 does not continue x.001 and x.002, and is reported instead of being left out
    // silently.
    const struct {
        std::vector<std::string> names;
        std::string first;
        std::string expected; // the joined bytes, or the error with {} for the folder
    } cases[] = {
        {{"x.00", "x.01", "x.02"}, "x.00", "x.00x.01x.02"},
        {{"x.0001", "x.0002", "x.0003"}, "x.0001", "x.0001x.0002x.0003"},
        {{"x.0001", "x.0003"},
         "x.0001",
         "Piece \"{}x.0002\" is missing, but later pieces of the set exist; put it back before joining"},
        {{"x.00", "x.01", "x.9000"},
         "x.00",
         "The file \"{}x.9000\" is numbered like a piece of this set, but not as its pieces are; move it away or "
         "rename it before joining"},
        {{"x.001", "x.002", "x.03"},
         "x.001",
         "The file \"{}x.03\" is numbered like a piece of this set, but not as its pieces are; move it away or "
         "rename it before joining"},
        {{"x.0001", "x.0002"},
         "x.0002",
         "\"{}x.0002\" is piece 2 of its set; choose the first piece, \"{}x.0001\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.first);
        TestFolder folder;
        for (const std::string& name : row.names) {
            // Each file contains its own name, so the joined text shows which pieces were taken
            // and in which order.
            WriteFile(folder.Path(name), name);
        }
        std::string expected = row.expected;
        // A message can name the folder more than once, so the search starts again after each
        // replacement until no placeholder is left.
        for (std::size_t at = expected.find("{}"); at != std::string::npos; at = expected.find("{}")) {
            expected.replace(at, 2, folder.Path() + "/");
        }
        RecordingBar bar;
        const std::string thrown =
            ThrownMessage([&] { JoinPieces(folder.Path(row.first), folder.Path("out"), bar); });
        // Without an error the joined bytes are compared, otherwise the message, so one column of
        // the table serves both outcomes.
        EXPECT_EQ(thrown == "(nothing thrown)" ? ReadFile(folder.Path("out")) : thrown, expected);
    }
}

// Access rules that bind other users than root: the join run as nobody.
TEST(JoinerAsAnotherUser, RefusesAFolderItCannotListAndNamesAFolderItCannotWriteIn) {
    TestFolder folder;
    namespace fs = std::filesystem;
    for (const char* name : {"hidden", "open", "locked", "out"}) {
        fs::create_directory(folder.Path(name));
    }
    // "hidden" may be passed through but not listed: its gap cannot be seen.
    for (const char* name : {"hidden/x.001", "hidden/x.002", "hidden/x.004", "open/x.001", "open/x.002"}) {
        WriteFile(folder.Path(name), name);
    }
    // Mode 0711 gives other users only the right to pass through: they can open x.001 by name but
    // cannot list the folder. The missing x.003 is therefore invisible to the join, which must
    // refuse instead of stopping after x.002.
    fs::permissions(folder.Path("hidden"), fs::perms(0711));
    fs::permissions(folder.Path("out"), fs::perms(0777));
    // "locked" may not be written, though the output in it may.
    WriteFile(folder.Path("locked/out"), "old");
    // Write access to the output alone is not enough, because the join makes a new file beside it,
    // and that takes write access to the folder.
    fs::permissions(folder.Path("locked/out"), fs::perms(0666));
    const struct {
        std::string first;
        std::string output;
        std::string expected;
    } cases[] = {
        {folder.Path("hidden/x.001"), folder.Path("out/joined"),
         "Cannot list the folder \"" + folder.Path("hidden") +
             "/\". Permission denied: whether a piece is missing before a later one cannot be checked; allow "
             "reading the folder, or join as a user who may read it"},
        {folder.Path("open/x.001"), folder.Path("locked/out"),
         "Cannot create file \"" + folder.Path("locked/out") +
             "\". Permission denied: the file is written beside it first, and no new file can be made in the "
             "folder \"" +
             folder.Path("locked") + "/\""},
    };
    for (const auto& row : cases) {
        const auto result = test::RunProbeAsAnotherUser({"join", row.first, row.output});
        // An empty result means that the probe could not be started as another user, so there is
        // nothing to judge.
        if (!result) {
            GTEST_SKIP() << "the tests cannot run as another user here";
        }
        EXPECT_EQ(result->output, row.expected);
    }
    EXPECT_EQ(test::FilesIn(folder.Path("out")), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(folder.Path("locked/out")), "old");
}

TEST(JoinerRoundTrip, ReportsBytesDoneOutOfTheWholeJobWhileCopying) {
    constexpr std::int64_t kMiB = 1 << 20;
    TestFolder folder;
    { std::ofstream(folder.Path("big")); }
    // Growing an empty file fills it with zeros, which gives 150 MiB without writing them out from
    // the test.
    std::filesystem::resize_file(folder.Path("big"), 150 * kMiB);
    RecordingBar splitBar;
    RecordingBar joinBar;

    // Makes big.001 with 100 MiB and big.002 with the remaining 50.
    SplitFile(folder.Path("big"), 100 * kMiB, "big.x", folder.Path(), splitBar);
    CombineFiles(folder.Path("big.001"), folder.Path("joined"), joinBar);

    // Reports come after at most 64 MiB and at the end of each piece: 64, then 36 more to finish
    // the first piece at 100, then the whole second piece at 150. The count runs on across pieces
    // instead of starting again.
    EXPECT_EQ(joinBar.bytesDone, (std::vector<std::int64_t>{64 * kMiB, 100 * kMiB, 150 * kMiB}));
    EXPECT_EQ(joinBar.bytesTotal, 150 * kMiB);
    // The split's pieces are copied by several threads at once and told by the calling thread as
    // it wakes, so a busy machine may merge reports: the count only grows, to the whole.
    ASSERT_FALSE(splitBar.bytesDone.empty());
    EXPECT_EQ(splitBar.bytesDone.back(), 150 * kMiB);
    EXPECT_EQ(splitBar.bytesTotal, 150 * kMiB);
    EXPECT_TRUE(std::is_sorted(splitBar.bytesDone.begin(), splitBar.bytesDone.end()));
}

TEST(JoinerRoundTrip, GivesBackTheSourceByteForByte) {
    // Sizes at and around 4096 bytes and 1 MiB, and an empty source, which must still give a first
    // piece to join.
    for (const std::int64_t size : {0, 1, 4095, 4096, 1048575, 1048576, 1048577, 5 * 1048576 + 17}) {
        // The largest source, 5242897 bytes, becomes five full pieces and one of 17 bytes at 1
        // MiB, seven pieces at 777777, and a single piece at its own size.
        for (const std::int32_t pieceSize : {1 << 20, 777777, 5 * 1048576 + 17}) {
            TestFolder folder;
            const std::string source = RandomBytes(size, static_cast<unsigned>(size));
            WriteFile(folder.Path("file.dat"), source);
            RecordingBar bar;
            SplitFile(folder.Path("file.dat"), pieceSize, "file.dat.dat", folder.Path(), bar);
            CombineFiles(folder.Path("file.dat.001"), folder.Path("joined.dat"), bar);
            EXPECT_EQ(ReadFile(folder.Path("joined.dat")), source) << size << " / " << pieceSize;
        }
    }
}

} // namespace
} // namespace fendrel
