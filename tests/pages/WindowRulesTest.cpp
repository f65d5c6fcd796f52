// What a dropped file or a file named at start-up does, and where a window with a designed place opens.
#include "engine/FileStream.h"
#include "pages/Drops.h"
#include "pages/Placement.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fendrel::pages {
namespace {

using Kind = DropAction::Kind;
using test::TestFolder;

TEST(Drop, OneFileIsTheSourceOrTheFirstPieceByPageAndName) {
    const TestFolder folder;
    const std::string movie = folder.Path("holiday.avi");
    const std::string piece = folder.Path("holiday.avi.001");
    const struct {
        std::string path;
        Page page;
        Kind kind;
    } cases[] = {
        {movie, Page::Split, Kind::SplitSource},
        {piece, Page::Split, Kind::SplitSource},
        {piece, Page::Combine, Kind::FirstPiece},
        {folder.Path("holiday.avi.012"), Page::Combine, Kind::FirstPiece},
        {movie, Page::Welcome, Kind::SplitSource},
        {piece, Page::Welcome, Kind::FirstPiece},
        {folder.Path("x.7"), Page::Welcome, Kind::SplitSource},
    };
    for (const auto& dropCase : cases) {
        const DropAction action = ClassifyDrop({dropCase.path}, dropCase.page);
        EXPECT_EQ(action.kind, dropCase.kind) << dropCase.path;
        EXPECT_EQ(action.path, dropCase.path);
        EXPECT_EQ(action.text, "");
    }
}

// The combine page joins a set from one of its pieces: any other file is refused by name, not
// taken as a first piece that no join can use.
TEST(Drop, AFileThatIsNoPieceIsRefusedOnTheCombinePageByName) {
    const TestFolder folder;
    for (const char* name : {"holiday.avi", "holiday.avi.par2", "holiday.avi.sha256", "holiday.avi.01", "notes"}) {
        const std::string path = folder.Path(name);
        const DropAction action = ClassifyDrop({path}, Page::Combine);
        EXPECT_EQ(action.kind, Kind::Refuse) << name;
        EXPECT_EQ(action.path, "");
        EXPECT_EQ(action.text, QuotedPath(path) + " is not a piece: a piece's name ends in its number (.001, "
                                                  ".002, ...). Drop the first piece of a set to join it.");
    }
}

TEST(Drop, SeveralFilesAFolderOrNoFileAreRefusedWithAMessage) {
    const TestFolder folder;
    for (const Page page : {Page::Welcome, Page::Split, Page::Combine}) {
        const DropAction several = ClassifyDrop({folder.Path("a"), folder.Path("b")}, page);
        EXPECT_EQ(several.kind, Kind::Refuse);
        EXPECT_EQ(several.text, "2 files were dropped; drop one file at a time, to split it or to join the set it "
                                "begins.");
        const DropAction aFolder = ClassifyDrop({folder.Path()}, page);
        EXPECT_EQ(aFolder.kind, Kind::Refuse);
        EXPECT_EQ(aFolder.text, QuotedPath(folder.Path()) + " is a folder; drop one file of it instead.");
        for (const std::vector<std::string>& nothing :
             {std::vector<std::string>{}, std::vector<std::string>{""}}) {
            const DropAction none = ClassifyDrop(nothing, page);
            EXPECT_EQ(none.kind, Kind::Refuse);
            EXPECT_EQ(none.text, "Only a file on this computer can be dropped here.");
        }
    }
}

TEST(NamedFiles, NoneKeepsTheWelcomePageAndAnyAreADropOnIt) {
    const TestFolder folder;
    EXPECT_EQ(ClassifyNamedFiles({}), std::nullopt);
    const struct {
        std::vector<std::string> paths;
        Kind kind;
        std::string path;
        std::string text;
    } cases[] = {
        {{folder.Path("holiday.avi.001")}, Kind::FirstPiece, folder.Path("holiday.avi.001"), ""},
        {{folder.Path("holiday.avi.002")}, Kind::FirstPiece, folder.Path("holiday.avi.002"), ""},
        {{folder.Path("holiday.avi")}, Kind::SplitSource, folder.Path("holiday.avi"), ""},
        // Named but missing: Step 1 of its page tells so, as for a file chosen there.
        {{folder.Path("gone.bin")}, Kind::SplitSource, folder.Path("gone.bin"), ""},
        {{folder.Path("a.001"), folder.Path("b")},
         Kind::Refuse,
         "",
         "2 files were dropped; drop one file at a time, to split it or to join the set it begins."},
        {{folder.Path()},
         Kind::Refuse,
         "",
         QuotedPath(folder.Path()) + " is a folder; drop one file of it instead."},
    };
    for (const auto& namedCase : cases) {
        const std::optional<DropAction> action = ClassifyNamedFiles(namedCase.paths);
        ASSERT_TRUE(action.has_value()) << namedCase.paths.front();
        EXPECT_EQ(action->kind, namedCase.kind) << namedCase.paths.front();
        EXPECT_EQ(action->path, namedCase.path);
        EXPECT_EQ(action->text, namedCase.text);
    }
}

// `fendrel holiday.avi.001` typed in a terminal: the page shows where the file is.
TEST(NamedFiles, ARelativeNameIsTakenFromTheCurrentFolder) {
    const TestFolder folder;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(test::Native(folder.Path()));
    const std::optional<DropAction> piece = ClassifyNamedFiles({"holiday.avi.001"});
    const std::optional<DropAction> source = ClassifyNamedFiles({"sub/../holiday.avi"});
    std::filesystem::current_path(before);
    ASSERT_TRUE(piece && source);
    EXPECT_EQ(piece->kind, Kind::FirstPiece);
    EXPECT_EQ(piece->path, folder.Path("holiday.avi.001"));
    EXPECT_EQ(source->kind, Kind::SplitSource);
    EXPECT_EQ(source->path, folder.Path("holiday.avi"));
}

TEST(Placement, TheDesignedPlaceWhereTheWindowFitsElseTheLeastMoveOntoTheScreen) {
    const Rect screen{0, 0, 1280, 1024};
    const struct {
        Rect designed;
        Rect screen;
        Rect placed;
    } cases[] = {
        {{345, 190, 559, 378}, screen, {345, 190, 559, 378}},
        // At 2x scale on a 1280 x 1024 screen: the window would leave it on the right and below.
        {{690, 380, 1118, 756}, screen, {162, 268, 1118, 756}},
        {{345, 190, 559, 378}, {1280, 0, 800, 600}, {1280, 190, 559, 378}},
        {{345, 190, 559, 378}, {0, 30, 800, 570}, {241, 190, 559, 378}},
        // Larger than the screen: the top-left corner stays on it, so the title bar can be reached.
        {{345, 190, 2000, 1500}, screen, {0, 0, 2000, 1500}},
    };
    for (const auto& placement : cases) {
        EXPECT_EQ(PlaceOnScreen(placement.designed, placement.screen), placement.placed)
            << placement.designed.left << "," << placement.designed.top;
    }
}

} // namespace
} // namespace fendrel::pages
