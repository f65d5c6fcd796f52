#include "Joiner.h"
#include "EngineProbe.h"
#include "Error.h"
#include "FileStream.h"
#include "PieceNames.h"
#include "Splitter.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

using test::RandomBytes;
using test::ReadFile;
using test::RecordingBar;
using test::RunProbe;
using test::TestFolder;
using test::ThrownMessage;
using test::WriteFile;

const std::string kSharing = "The process cannot access the file because it is being used by another process";

// Five pieces movie.avi.001 to .005 of different sizes, one of them empty.
class Joiner : public ::testing::Test {
protected:
    void SetUp() override {
        for (int number = 1; number <= 5; ++number) {
            pieces.push_back(number == 2 ? "" : RandomBytes(1000 * number, number));
            WriteFile(Piece(number), pieces.back());
        }
    }
    std::string Piece(int number) const { return folder.Path("movie.avi." + NumberText(number)); }
    std::string Pieces(std::initializer_list<int> numbers) const {
        std::string bytes;
        for (int number : numbers) {
            bytes += pieces[number - 1];
        }
        return bytes;
    }
    bool Join(const std::string& first, const std::string& output) { return CombineFiles(first, output, bar); }

    TestFolder folder;
    std::vector<std::string> pieces;
    RecordingBar bar;
};

TEST_F(Joiner, JoinsTheWholeSetInNumberOrder) {
    EXPECT_FALSE(Join(Piece(1), folder.Path("out")));

    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2, 3, 4, 5}));
    EXPECT_EQ(bar.positions, (std::vector<int>{10, 85, 100, 85, 100, 85, 100, 85, 100, 85, 100}));
}

TEST_F(Joiner, StopsAtTheFirstMissingNumberWhenNoLaterPieceExists) {
    std::filesystem::remove(Piece(5));
    std::filesystem::remove(Piece(4));
    Join(Piece(1), folder.Path("out"));
    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2, 3}));
}

TEST_F(Joiner, AFolderBearingTheNextNameEndsTheSet) {
    std::filesystem::remove(Piece(4));
    std::filesystem::remove(Piece(5));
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

    std::filesystem::remove(Piece(1));
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("out")); }),
              "Piece \"" + Piece(1) +
                  "\" is missing, but later pieces of the set exist; put it back before joining");
    EXPECT_TRUE(bar.positions.empty());
}

TEST_F(Joiner, RefusesAFirstPathNumberedOtherThanOne) {
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(3), folder.Path("out")); }),
              "\"" + Piece(3) + "\" is piece 3 of its set; choose the first piece, \"" + Piece(1) + "\"");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));
}

TEST_F(Joiner, FollowsTheNumbersFromAFirstPathWithoutAPieceNumber) {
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

TEST_F(Joiner, CreatesAnEmptyOutputWhenTheFirstPathIsNoFile) {
    for (const std::string& first : {folder.Path("nothing"), folder.Path(), std::string()}) {
        RecordingBar positions;
        WriteFile(folder.Path("out"), "old contents");
        EXPECT_FALSE(CombineFiles(first, folder.Path("out"), positions));
        EXPECT_EQ(ReadFile(folder.Path("out")), "") << first;
        EXPECT_EQ(positions.positions, std::vector<int>{10});
    }
}

TEST_F(Joiner, EmptiesAnExistingOutputBeforeWritingIt) {
    WriteFile(folder.Path("out"), RandomBytes(50000, 99));
    Join(Piece(1), folder.Path("out"));
    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2, 3, 4, 5}));
}

TEST_F(Joiner, RefusesAnOutputThatIsOneOfThePiecesHoweverSpelled) {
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
    for (int number = 1; number <= 5; ++number) {
        EXPECT_EQ(ReadFile(Piece(number)), pieces[number - 1]);
    }
    EXPECT_TRUE(bar.positions.empty());
}

TEST_F(Joiner, AnOutputNamedAsTheNextMissingPieceIsNotReadBack) {
    std::filesystem::remove(Piece(5));
    Join(Piece(1), Piece(5));
    EXPECT_EQ(ReadFile(Piece(5)), Pieces({1, 2, 3, 4}));
}

TEST_F(Joiner, ReportsAnOutputThatCannotBeCreatedWithoutReadingAnything) {
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        {folder.Path("nowhere/out"), "No such file or directory"},
        {folder.Path(), "Is a directory"},
        {std::string(), "No such file or directory"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), row.output); }),
                  "Cannot create file \"" + AbsolutePath(row.output) + "\". " + row.reason);
    }
    FileStream holder = FileStream::Create(folder.Path("held"));
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("held")); }),
              "Cannot create file \"" + folder.Path("held") + "\". " + kSharing);
    EXPECT_TRUE(bar.positions.empty());
}

TEST_F(Joiner, ReportsAPieceHeldByAWriterAfterJoiningThoseBefore) {
    FileStream writer = FileStream::Create(Piece(3));
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), folder.Path("out")); }),
              "Cannot open file \"" + Piece(3) + "\". " + kSharing);
    EXPECT_EQ(ReadFile(folder.Path("out")), Pieces({1, 2}));
    EXPECT_EQ(bar.positions.back(), 100);
}

TEST_F(Joiner, ReportsAFullDiskAsAWriteError) {
    EXPECT_EQ(ThrownMessage([&] { Join(Piece(1), "/dev/full"); }), "Stream write error");
    EXPECT_EQ(bar.positions, (std::vector<int>{10, 85}));
}

TEST_F(Joiner, ReportsFailuresInTheMiddleOfAJoin) {
    if (test::RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    const std::string noKernelCopy = " -e inject=copy_file_range:error=EXDEV";
    const struct {
        std::string fault;
        std::string expected;
        std::string kept;
    } cases[] = {
        {"-P " + Piece(3) + " -e trace=copy_file_range -e inject=copy_file_range:error=EIO", "Stream read error",
         Pieces({1, 2})},
        {"-P " + Piece(4) + " -e trace=copy_file_range -e inject=copy_file_range:retval=0", "Stream read error",
         Pieces({1, 2, 3})},
        {"-P " + folder.Path("out") + " -e trace=copy_file_range -e inject=copy_file_range:error=ENOSPC:when=2",
         "Stream write error", Pieces({1})},
        {"-P " + Piece(3) + " -e trace=read,copy_file_range" + noKernelCopy + " -e inject=read:error=EIO",
         "Stream read error", Pieces({1, 2})},
        {"-P " + folder.Path("out") + " -e trace=write,copy_file_range" + noKernelCopy +
             " -e inject=write:error=ENOSPC:when=2",
         "Stream write error", Pieces({1})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fault);
        const auto result =
            RunProbe("strace -qq -o /dev/null " + row.fault, {"join", Piece(1), folder.Path("out")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, row.expected);
        EXPECT_EQ(ReadFile(folder.Path("out")), row.kept);
    }
}

TEST(JoinerRoundTrip, ReportsBytesDoneOutOfTheWholeJobWhileCopying) {
    constexpr std::int64_t kMiB = 1 << 20;
    TestFolder folder;
    { std::ofstream(folder.Path("big")); }
    std::filesystem::resize_file(folder.Path("big"), 150 * kMiB);
    RecordingBar splitBar;
    RecordingBar joinBar;

    SplitFile(folder.Path("big"), 100 * kMiB, "big.x", folder.Path(), splitBar);
    CombineFiles(folder.Path("big.001"), folder.Path("joined"), joinBar);

    for (const RecordingBar* bar : {&splitBar, &joinBar}) {
        EXPECT_EQ(bar->bytesDone, (std::vector<std::int64_t>{64 * kMiB, 100 * kMiB, 150 * kMiB}));
        EXPECT_EQ(bar->bytesTotal, 150 * kMiB);
    }
}

TEST(JoinerRoundTrip, GivesBackTheSourceByteForByte) {
    for (const std::int64_t size : {0, 1, 4095, 4096, 1048575, 1048576, 1048577, 5 * 1048576 + 17}) {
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
