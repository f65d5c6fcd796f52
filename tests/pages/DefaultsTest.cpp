// The values the pages offer before the user types, and the piece count beside the size.
#include "pages/Defaults.h"
#include "engine/PieceNames.h"
#include "pages/SplitPage.h"

#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fendrel::pages {
namespace {

// Pins the values derived from a source or a first piece, the rule for when such a value may enter
// a field, and the piece count shown for a size. The functions are called directly with plain
// strings, without a window. Input that yields no sensible value gives an empty string, not an
// error.
TEST(Defaults, TheNameIsTheFileNameWithoutItsTypeAndTheFolderTheSourcesOwn) {
    const SourceFacts holiday{test::WithNativeSeparators("/video/holiday.avi"), ".avi", "holiday.avi", "1000"};
    EXPECT_EQ(DefaultPieceName(holiday), "holiday");
    EXPECT_EQ(DefaultTargetFolder(holiday), test::WithNativeSeparators("/video"));
    const SourceFacts notes{test::WithNativeSeparators("/notes"), "", "notes", "3"};
    EXPECT_EQ(DefaultPieceName(notes), "notes");
    EXPECT_EQ(DefaultTargetFolder(notes), test::WithNativeSeparators("/"));
    // A bare name has no folder part, so no folder is proposed. Only the last type is taken off,
    // which leaves "archive.tar".
    const SourceFacts bare{"archive.tar.gz", ".gz", "archive.tar.gz", "3"};
    EXPECT_EQ(DefaultPieceName(bare), "archive.tar");
    EXPECT_EQ(DefaultTargetFolder(bare), "");
}

TEST(Defaults, TheOutputIsTheFirstPieceWithoutItsNumber) {
    EXPECT_EQ(DefaultOutput(test::WithNativeSeparators("/media/holiday.avi.001")),
              test::WithNativeSeparators("/media/holiday.avi"));
    EXPECT_EQ(DefaultOutput(test::WithNativeSeparators("/media/notes.001")),
              test::WithNativeSeparators("/media/notes"));
    // Without a piece number at the end there is nothing to take off, and the result is empty so
    // that the path itself is not proposed as the output.
    EXPECT_EQ(DefaultOutput(test::WithNativeSeparators("/media/holiday.avi")), "");
    EXPECT_EQ(DefaultOutput(test::WithNativeSeparators("/media/data")), "");
    EXPECT_EQ(DefaultOutput(""), "");
}

TEST(Defaults, ADefaultNeverReplacesWhatTheUserTyped) {
    // A field takes the new default while it is empty or still holds the earlier one, the second
    // argument. Other text counts as typed and stays.
    EXPECT_TRUE(TakesDefault("", ""));
    EXPECT_TRUE(TakesDefault("", "holiday"));
    EXPECT_TRUE(TakesDefault("holiday", "holiday"));
    EXPECT_FALSE(TakesDefault("my holiday", "holiday"));
    EXPECT_FALSE(TakesDefault("typed", ""));
}

TEST(PieceCount, IsPreviewedBesideTheSize) {
    // The count is the whole quotient plus one: 53000000 / 1457664 is 36 and a rest, so 37. "$64"
    // is hexadecimal for 100, which gives 10 + 1 = 11. A missing source, or a size that is empty,
    // not positive or not a plain number, leaves the preview blank.
    const struct {
        const char* source;
        const char* size;
        const char* pieceSize;
        const char* preview;
    } cases[] = {
        {"a", "53000000", "1457664", "= 37 pieces"},
        {"a", "100", "1000", "= 1 piece"},
        {"a", "1000", "$64", "= 11 pieces"},
        {"a", "1000", "500", "= 3 pieces"}, // an exact multiple ends with an empty piece
        {"a", "0", "10", "= 1 piece"},
        {"", "1000", "10", ""},
        {"a", "", "10", ""},
        {"a", "1000", "", ""},
        {"a", "1000", "0", ""},
        {"a", "1000", "-5", ""},
        {"a", "1000", "10 MB", ""},
    };
    for (const auto& preview : cases) {
        EXPECT_EQ(PieceCountPreview(preview.source, preview.size, preview.pieceSize), preview.preview)
            << preview.size << " / " << preview.pieceSize;
    }
}

} // namespace
} // namespace fendrel::pages
