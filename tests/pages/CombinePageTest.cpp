// What the combine page shows of the first piece's path, and what its save dialog proposes.
#include "pages/CombinePage.h"
#include "engine/PieceNames.h"

#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fendrel::pages {
namespace {

// Compares what is read from a first piece's path with what the save dialog then offers, as one
// chain: ReadFirstPiece yields a name and a type, and ProposeOutput turns these into a file name
// and an extension. The lengths are counted in characters, so the UTF-8 cases show that no
// character is split.
struct FirstPieceCase {
    const char* path;
    const char* fileType;
    const char* fileName;
    const char* defaultExt;
};

TEST(FirstPiece, TypeIsTheNamesLastFourCharactersAndTheDialogsExtensionItsLastThree) {
    const FirstPieceCase cases[] = {
        {"/media/movie.avi.001", ".avi", "movie.avi", "avi"},
        {"clip.mpeg.001", "mpeg", "clip.mpeg", "peg"},
        {"archive.tar.gz.001", "r.gz", "archive.tar.gz", ".gz"},
        {"ab.001", "ab", "ab", "ab"},
        {"/media/data", "data", "data", "ata"},
        {"", "", "", ""},
        // Characters, not bytes: "été.日本" ends in "é.日本"; its last three are ".日本".
        {"/media/\xc3\xa9t\xc3\xa9.\xe6\x97\xa5\xe6\x9c\xac.001", "\xc3\xa9.\xe6\x97\xa5\xe6\x9c\xac",
         "\xc3\xa9t\xc3\xa9.\xe6\x97\xa5\xe6\x9c\xac", ".\xe6\x97\xa5\xe6\x9c\xac"},
    };
    for (const FirstPieceCase& pieceCase : cases) {
        const FirstPieceFacts facts = ReadFirstPiece(test::WithNativeSeparators(pieceCase.path));
        EXPECT_EQ(facts.fileType, pieceCase.fileType) << pieceCase.path;
        EXPECT_EQ(facts.fileName, pieceCase.fileName) << pieceCase.path;
        // The extension comes from the type, not from the path: "clip.mpeg" has the type "mpeg",
        // whose last three characters are "peg".
        const OutputProposal proposal = ProposeOutput(facts.fileName, facts.fileType);
        EXPECT_EQ(proposal.fileName, pieceCase.fileName);
        EXPECT_EQ(proposal.defaultExt, pieceCase.defaultExt) << pieceCase.path;
        // An output already chosen goes before the name taken from the piece.
        EXPECT_EQ(ProposeOutput(facts.fileName, facts.fileType, "/chosen/out").fileName, "/chosen/out");
    }
}

TEST(FirstPiece, LastCharactersNeverCutACharacter) {
    EXPECT_EQ(LastCharacters("\xc3\xa9t\xc3\xa9", 2), "t\xc3\xa9");
    // The picture is one character of four bytes, so five characters are all eight bytes here.
    EXPECT_EQ(LastCharacters("\xf0\x9f\x8e\xac.avi", 5), "\xf0\x9f\x8e\xac.avi");
    EXPECT_EQ(LastCharacters("abc", 0), "");
    EXPECT_EQ(LastCharacters("", 3), "");
}

} // namespace
} // namespace fendrel::pages
