// The questions before replacing files and the messages after a split or a join.
#include "pages/Outcome.h"
#include "engine/FileStream.h"
#include "engine/PieceNames.h"
#include "pages/Defaults.h"
#include "pages/Texts.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace fendrel::pages {
namespace {

using test::TestFolder;

// The steps share one folder and add files to it, so their order matters: each "no question" line
// must run before the write that would raise one. The first argument is the name template, which
// carries the file type twice: holiday.avi.avi stands for pieces called holiday.avi.001 and on,
// and the question names them that way.
TEST(ReplaceQuestion, IsAskedOnlyWhenASetOrTheOutputIsThere) {
    const TestFolder folder;
    EXPECT_EQ(SplitReplaceQuestion("holiday.avi.avi", folder.Path()), std::nullopt);
    // An empty folder field gives no question rather than an error.
    EXPECT_EQ(SplitReplaceQuestion("holiday.avi.avi", ""), std::nullopt);
    test::WriteFile(folder.Path("holiday.avi.001"), "old");
    EXPECT_EQ(SplitReplaceQuestion("holiday.avi.avi", folder.Path()),
              "Pieces of \"holiday.avi\" already exist in " + QuotedPath(folder.Path()) +
                  " (holiday.avi.001 and on). Replace them?");
    // The set is looked up by its own name, so the holiday.avi piece already in the folder does
    // not make another split ask.
    EXPECT_EQ(SplitReplaceQuestion("other.avi.avi", folder.Path()), std::nullopt);
    // A set whose checksum file alone is left counts too.
    test::WriteFile(folder.Path("notes.sha256"), "");
    // With no file type the template is the set's name itself, so notes.sha256 is its checksum
    // file. The file is empty here: being there is what counts, not its content.
    EXPECT_TRUE(SplitReplaceQuestion("notes", folder.Path()).has_value());

    // By now the folder holds holiday.avi.001 but no holiday.avi. A join asks about its output
    // file alone, so a piece beside it raises no question.
    EXPECT_EQ(JoinReplaceQuestion(folder.Path("holiday.avi")), std::nullopt);
    EXPECT_EQ(JoinReplaceQuestion(""), std::nullopt);
    EXPECT_EQ(JoinReplaceQuestion(folder.Path()), std::nullopt); // a folder: the join refuses it itself
    test::WriteFile(folder.Path("holiday.avi"), "mine");
    EXPECT_EQ(JoinReplaceQuestion(folder.Path("holiday.avi")),
              "The file " + QuotedPath(folder.Path("holiday.avi")) + " already exists. Replace it?");
}

// The values are the name template, the folder, the number of pieces, the whole size and the piece
// size. The last piece's size is not passed in but derived: the whole size less all the pieces
// before it. For the 9 GiB image that is 9663676416 - 2 * 4700372992 = 262930432 bytes, which
// needs 64-bit arithmetic all the way.
TEST(SplitMessage, TellsThePiecesTheirSizeAndFolder) {
    const std::string folder = QuotedPath("/media/stick");
    // Three full pieces take 900 of the 1000 bytes, so the last one is told as 100 bytes. Sizes
    // this small are given in bytes alone, without a rounded figure before them.
    EXPECT_EQ(
        SplitSucceededText({"holiday.avi.avi", "/media/stick", 4, 1000, 300}),
        "All operations were succesfull!\n\n\"holiday.avi\", 1000 bytes, was cut into 4 pieces of 300 bytes, "
        "holiday.avi.001 to holiday.avi.004 (the last one 100 bytes), in the folder " +
            folder + ".\nThe checksum file holiday.avi.sha256 lies beside them.");
    // A single piece has no range of names and no "last one", and the piece size of 100 is left
    // out because the only piece holds just 10 bytes.
    EXPECT_EQ(SplitSucceededText({"notes", "/media/stick", 1, 10, 100}),
              "All operations were succesfull!\n\n\"notes\", 10 bytes, was cut into 1 piece, notes.001, in the "
              "folder " +
                  folder + ".\nThe checksum file notes.sha256 lies beside them.");
    // Two pieces of 1073741824 bytes already hold all 2147483648, so the third has 0 bytes left
    // and is worded "empty" instead of "0 bytes".
    EXPECT_EQ(
        SplitSucceededText({"big.iso.iso", "/media/stick", 3, 2147483648, 1073741824}),
        "All operations were succesfull!\n\n\"big.iso\", 2.0 GiB (2147483648 bytes), was cut into 3 pieces of "
        "1.0 GiB (1073741824 bytes), big.iso.001 to big.iso.003 (the last one empty), in the folder " +
            folder + ".\nThe checksum file big.iso.sha256 lies beside them.");
    // Pieces past 32 bits: a 9 GiB image on DVDs.
    EXPECT_EQ(
        SplitSucceededText({"big.iso.iso", "/media/stick", 3, 9663676416, 4700372992}),
        "All operations were succesfull!\n\n\"big.iso\", 9.0 GiB (9663676416 bytes), was cut into 3 pieces of "
        "4.4 GiB (4700372992 bytes), big.iso.001 to big.iso.003 (the last one 250.8 MiB (262930432 bytes)), in "
        "the "
        "folder " +
            folder + ".\nThe checksum file big.iso.sha256 lies beside them.");
}

// The text for a split without recovery data is the fixed beginning, and the recovery sentence is
// appended to it. A change to the common wording therefore has to be made here as well as in the
// test above.
TEST(SplitMessage, NamesTheRecoveryFilesWritten) {
    const std::string before = "All operations were succesfull!\n\n\"notes\", 10 bytes, was cut into 1 piece, "
                               "notes.001, in the folder " +
                               QuotedPath("/m") + ".\nThe checksum file notes.sha256 lies beside them.";
    // One file takes the singular wording, "lies" and "from it". Up to four files are all named,
    // but of five only three are, and the rest are counted: 5 - 3 = "2 more". In the last row
    // a.par2 is handed over last and still told first, so the files are put in order before the
    // list is cut short; otherwise it would vanish into the count.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"notes.par2"},
         "\nThe recovery file notes.par2 lies beside them too: a join rebuilds damaged or lost "
         "pieces from it."},
        {{"notes.par2", "notes.vol0+1.par2"},
         "\nThe recovery files notes.par2 and notes.vol0+1.par2 lie beside them too: a join rebuilds damaged or "
         "lost pieces from them."},
        {{"a.par2", "a.vol0+1.par2", "a.vol1+2.par2", "a.vol3+4.par2"},
         "\nThe recovery files a.par2, a.vol0+1.par2, a.vol1+2.par2 and a.vol3+4.par2 lie beside them too: a join "
         "rebuilds damaged or lost pieces from them."},
        {{"a.vol0+1.par2", "a.vol1+2.par2", "a.vol3+4.par2", "a.vol7+8.par2", "a.par2"},
         "\nThe recovery files a.par2, a.vol0+1.par2, a.vol1+2.par2 and 2 more lie beside them too: a join "
         "rebuilds damaged or lost pieces from them."},
    };
    for (const auto& [files, added] : cases) {
        // The file list is the last member and may be left out, as the tests above do; it then
        // adds no sentence.
        EXPECT_EQ(SplitSucceededText({"notes", "/m", 1, 10, 100, files}), before + added);
    }
}

// ChecksumFileToCheck takes the path of the first piece and gives the bare name of the checksum
// file beside it, or nothing. That result is the third argument of JoinSucceededText and picks
// between its two wordings.
TEST(JoinMessage, SaysWhetherTheChecksumFileProvedIt) {
    const TestFolder folder;
    const std::string firstPiece = folder.Path("holiday.avi.001");
    // This has to come before the checksum file is written, as the same call finds it afterwards.
    EXPECT_EQ(ChecksumFileToCheck(firstPiece), std::nullopt);
    test::WriteFile(folder.Path("holiday.avi.sha256"), "");
    EXPECT_EQ(ChecksumFileToCheck(firstPiece), "holiday.avi.sha256");

    const std::string output = QuotedPath(folder.Path("holiday.avi"));
    // The output file is never created here: the message is built from the path and size passed
    // in, not read back from the disk.
    EXPECT_EQ(JoinSucceededText(folder.Path("holiday.avi"), 1000, "holiday.avi.sha256"),
              "All operations were succesfull!\n\n" + output +
                  ", 1000 bytes, was joined and checked against holiday.avi.sha256.");
    EXPECT_EQ(JoinSucceededText(folder.Path("holiday.avi"), 1000, std::nullopt),
              "All operations were succesfull!\n\n" + output +
                  ", 1000 bytes, was joined without a check: there was no checksum file to check it against.");
}

TEST(JoinMessage, NamesThePiecesRebuiltFromRecoveryData) {
    const std::string joined = "All operations were succesfull!\n\n" + QuotedPath("/m/holiday.avi") +
                               ", 1000 bytes, was joined and checked against holiday.avi.sha256.";
    // An empty list of rebuilt pieces gives exactly the text of a join that needed none, so a
    // caller can pass its list without testing it first.
    EXPECT_EQ(JoinSucceededText("/m/holiday.avi", 1000, "holiday.avi.sha256", {}), joined);
    EXPECT_EQ(JoinSucceededText("/m/holiday.avi", 1000, "holiday.avi.sha256", {"holiday.avi.002"}),
              joined + "\nFirst rebuilt from the recovery data, damaged or missing: holiday.avi.002.");
    EXPECT_EQ(
        JoinSucceededText("/m/holiday.avi", 1000, "holiday.avi.sha256", {"holiday.avi.002", "holiday.avi.005"}),
        joined + "\nFirst rebuilt from the recovery data, damaged or missing: holiday.avi.002 and "
                 "holiday.avi.005.");
    // The engine finds them in the recovery set's own order; they are told by their numbers.
    EXPECT_EQ(JoinSucceededText("/m/holiday.avi", 1000, "holiday.avi.sha256",
                                {"holiday.avi.1000", "holiday.avi.010", "holiday.avi.002"}),
              joined + "\nFirst rebuilt from the recovery data, damaged or missing: holiday.avi.002, "
                       "holiday.avi.010 and holiday.avi.1000.");
}

// Named as people write a folder, without a closing separator ("could not be shown" names it).
TEST(OpenFolder, IsTheFolderThatHoldsTheFileWithoutAClosingSeparator) {
    const TestFolder folder;
    // No holiday.avi is written: the folder is worked out from the path's text, so the file need
    // not be there.
    EXPECT_EQ(FolderToOpen(folder.Path("holiday.avi")), folder.Path());
    // A bare file name has no folder part, so it is made absolute first and the answer is the
    // current folder rather than an empty string.
    EXPECT_EQ(FolderToOpen("holiday.avi"), WithoutClosingSeparator(FolderOf(AbsolutePath("holiday.avi"))));
    // A root keeps its separator because it is part of the name: "/" would become empty, and on
    // Windows "C:" alone means the drive's current folder, not its root. An empty path stays
    // empty.
    const std::pair<std::string, std::string> folders[] = {
        {"/media/", "/media"}, {"/", "/"}, {"C:\\", "C:\\"}, {"", ""}, {"/media", "/media"},
    };
    for (const auto& [written, shown] : folders) {
        // Both sides are turned to native separators, so one table serves each platform.
        EXPECT_EQ(WithoutClosingSeparator(test::WithNativeSeparators(written)), test::WithNativeSeparators(shown))
            << written;
    }
    EXPECT_EQ(CannotOpenFolderText(FolderToOpen(folder.Path("a.bin"))),
              "The folder \"" + folder.Path() + "\" could not be shown: no file manager answered.");
}

} // namespace
} // namespace fendrel::pages
