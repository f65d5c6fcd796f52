/*
 * Checks how a split file's pieces are named, numbered, counted and sized. Table rows put paths
 * through Windows and POSIX rules side by side, so both are checked on whichever system runs the
 * tests. Several functions are also held against one another: a piece's name goes back in as a
 * template, a stem and its extension must add up to the name, a first piece's path is read back as
 * number 1, and a computed piece size must give the wanted count. The tests share only constant
 * data and need no order.
 */
#include "engine/PieceNames.h"
#include "engine/Error.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// One name to be numbered under one path syntax. The syntax travels with the row as a pointer, so
// that rows of both kinds can stand in the same table.
struct PieceNameCase {
    const PathSyntax* syntax;
    const char* name;
    // Three digits are the least width, not a limit: 42 is written "042", while 1000 and 65536
    // keep all their digits.
    std::uint32_t number;
    const char* expected;
};

// Only one extension is dropped, so a template that carries its type twice keeps it once:
// "report.txt.txt" becomes "report.txt.001". A name without a dot simply gains the number. What
// counts as the last extension depends on the folder delimiter: in "a.b/c" the Windows rows treat
// the slash as an ordinary character and cut at the dot, giving "a.001", while the POSIX rows see
// a folder "a.b" and give "a.b/c.001".
const PieceNameCase kPieceNameCases[] = {
    // The template's last extension gives way to the number, padded to three digits.
    {&WindowsPaths, "report.txt.txt", 1, "report.txt.001"},
    {&WindowsPaths, "report.txt.txt", 42, "report.txt.042"},
    {&WindowsPaths, "report.txt.txt", 999, "report.txt.999"},
    {&WindowsPaths, "report.txt.txt", 1000, "report.txt.1000"},
    {&WindowsPaths, "report.txt.txt", 65535, "report.txt.65535"},
    {&WindowsPaths, "report.txt.txt", 65536, "report.txt.65536"},
    {&WindowsPaths, "notes", 1, "notes.001"},
    {&WindowsPaths, "my.notes", 1, "my.001"},
    {&WindowsPaths, "report.", 3, "report.003"},
    {&WindowsPaths, ".txt", 1, ".001"},
    {&WindowsPaths, "", 1, ".001"},
    {&WindowsPaths, "a.b/c", 1, "a.001"},
    {&WindowsPaths, "D:\\my.files\\notes", 2, "D:\\my.files\\notes.002"},
    {&WindowsPaths, "C:notes", 2, "C:notes.002"},
    {&WindowsPaths, "D:\\pieces\\report.txt.001", 2, "D:\\pieces\\report.txt.002"},
    {&WindowsPaths, "D:\\pieces\\report.txt.999", 1000, "D:\\pieces\\report.txt.1000"},
    {&WindowsPaths, "D:\\pieces\\report.txt.1000", 1001, "D:\\pieces\\report.txt.1001"},
    {&WindowsPaths, "D:\\pieces\\report.txt.005", 2, "D:\\pieces\\report.txt.002"},
    // The same rules where the slash is the folder delimiter.
    {&PosixPaths, "report.txt.txt", 1, "report.txt.001"},
    {&PosixPaths, "report.txt.txt", 65535, "report.txt.65535"},
    {&PosixPaths, "notes", 1, "notes.001"},
    {&PosixPaths, "my.notes", 1, "my.001"},
    {&PosixPaths, "report.", 3, "report.003"},
    {&PosixPaths, "", 1, ".001"},
    {&PosixPaths, "a.b/c", 1, "a.b/c.001"},
    {&PosixPaths, "a\\b.c", 1, "a\\b.001"},
    {&PosixPaths, "/my.files/notes", 2, "/my.files/notes.002"},
    {&PosixPaths, "/pieces/report.txt.001", 2, "/pieces/report.txt.002"},
    {&PosixPaths, "/pieces/report.txt.999", 1000, "/pieces/report.txt.1000"},
    {&PosixPaths, "/pieces/report.txt.005", 2, "/pieces/report.txt.002"},
    {&PosixPaths, "/pieces/h\xC3\xA9t\xC3\xA9.avi.avi", 7, "/pieces/h\xC3\xA9t\xC3\xA9.avi.007"},
};

TEST(PieceNames, PieceFileNameReplacesTheLastExtension) {
    for (const PieceNameCase& row : kPieceNameCases) {
        EXPECT_EQ(PieceFileName(row.name, row.number, *row.syntax), row.expected)
            << row.name << " number " << row.number;
    }
}

// A piece's number is itself its last extension, so numbering again replaces it instead of adding
// a second one: "notes" becomes "notes.005", then "notes.007". The number 1000 shows that a longer
// one is replaced whole too.
TEST(PieceNames, NamingAPieceAgainGivesTheSameNameAsTheTemplate) {
    for (const char* name : {"report.txt.txt", "notes", "/a.b/c", "x."}) {
        for (std::uint32_t earlier : {1u, 5u, 1000u}) {
            EXPECT_EQ(PieceFileName(PieceFileName(name, earlier), 7), PieceFileName(name, 7)) << name;
        }
    }
}

// The name "a.b/c" is used because the two syntaxes disagree on it: its last extension is ".b/c"
// under Windows rules and empty under POSIX rules. A short form that took the wrong syntax would
// therefore give a different result.
TEST(PieceNames, PlatformFormsUseTheNativeSyntax) {
    EXPECT_EQ(PieceFileName("a.b/c", 1), PieceFileName("a.b/c", 1, NativePaths));
    EXPECT_EQ(LastExtension("a.b/c"), LastExtension("a.b/c", NativePaths));
    EXPECT_EQ(ReplaceLastExtension("a.b/c", ".9"), ReplaceLastExtension("a.b/c", ".9", NativePaths));
}

// The extension includes its dot, so "report." has the extension "." and "notes" has none at all.
// A dot before the last delimiter does not count, and for Windows the colon is a delimiter as
// well, which leaves "x.y:z" without an extension.
TEST(PieceNames, LastExtension) {
    const struct {
        const PathSyntax* syntax;
        const char* name;
        const char* expected;
    } cases[] = {
        {&WindowsPaths, "report.txt", ".txt"},  {&WindowsPaths, "archive.tar.gz", ".gz"},
        {&WindowsPaths, "notes", ""},           {&WindowsPaths, "D:\\my.files\\notes", ""},
        {&WindowsPaths, "report.", "."},        {&WindowsPaths, "x.y:z", ""},
        {&WindowsPaths, "a.b/c", ".b/c"},       {&PosixPaths, "report.txt", ".txt"},
        {&PosixPaths, "archive.tar.gz", ".gz"}, {&PosixPaths, "/my.files/notes", ""},
        {&PosixPaths, "report.", "."},          {&PosixPaths, "D:\\my.files\\notes", ".files\\notes"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(LastExtension(row.name, *row.syntax), row.expected) << row.name;
    }
}

// The name without its type: what stays when the type is taken off, and nothing else; with it the
// type gives the name back whole. A dot inside a folder's name is no type.
TEST(PieceNames, WithoutLastExtensionTakesOffOnlyTheType) {
    const struct {
        const PathSyntax* syntax;
        const char* name;
        const char* expected;
    } cases[] = {
        {&PosixPaths, "holiday.avi", "holiday"},
        {&PosixPaths, "archive.tar.gz", "archive.tar"},
        {&PosixPaths, "film.avi.001", "film.avi"},
        {&PosixPaths, "notes", "notes"},
        {&PosixPaths, "report.", "report"},
        {&PosixPaths, ".bashrc", ""},
        {&PosixPaths, "", ""},
        {&PosixPaths, "/my.files/notes", "/my.files/notes"},
        {&PosixPaths, "/media/holiday.avi.001", "/media/holiday.avi"},
        {&WindowsPaths, "D:\\my.files\\notes", "D:\\my.files\\notes"},
        {&WindowsPaths, "D:\\pieces\\report.txt.001", "D:\\pieces\\report.txt"},
        {&WindowsPaths, "x.y:z", "x.y:z"},
        {&WindowsPaths, "C:notes.txt", "C:notes"},
    };
    for (const auto& row : cases) {
        const std::string stem = WithoutLastExtension(row.name, *row.syntax);
        EXPECT_EQ(stem, row.expected) << row.name;
        // Holds for names without an extension too, where the stem is the whole name and the
        // extension is empty. For "report." the lone dot must come back from the extension.
        EXPECT_EQ(stem + LastExtension(row.name, *row.syntax), row.name);
    }
}

// The path a split's set starts at, from which a join, its checksum file and its recovery files
// are found: piece 1 in the folder, numbered as PieceFileName numbers it.
TEST(PieceNames, FirstPiecePathIsPieceOneInTheTargetFolder) {
    // FirstPiecePath is given no syntax, so the rows are written with slashes and converted for
    // the system before use.
    const struct {
        const char* folder;
        const char* nameTemplate;
        const char* expected;
    } cases[] = {
        {"/media/stick", "holiday.avi.avi", "/media/stick/holiday.avi.001"},
        {"/media/stick", "notes", "/media/stick/notes.001"},
        {"/media/stick", "archive.tar.gz.gz", "/media/stick/archive.tar.gz.001"},
        {"/my.files", "pieces", "/my.files/pieces.001"},
    };
    for (const auto& row : cases) {
        const std::string folder = test::WithNativeSeparators(row.folder);
        EXPECT_EQ(FirstPiecePath(folder, row.nameTemplate), test::WithNativeSeparators(row.expected));
        // Reads the number back from the finished path: ".001" must be recognised as piece 1.
        EXPECT_EQ(PieceNumberOf(LastExtension(FirstPiecePath(folder, row.nameTemplate))), 1u);
    }
}

TEST(PieceNames, NumberText) {
    EXPECT_EQ(NumberText(0), "000");
    EXPECT_EQ(NumberText(7), "007");
    EXPECT_EQ(NumberText(99), "099");
    EXPECT_EQ(NumberText(100), "100");
    EXPECT_EQ(NumberText(65535), "65535");
    EXPECT_EQ(NumberText(4294967295u), "4294967295");
}

// Accepts a number only in the one spelling it would be written in. ".1" and ".01" are too short,
// ".0001" has a zero too many since 1 is written "001", and ".000" is refused because pieces count
// from 1, although NumberText will write a zero. 99999999999 does not fit in 32 bits.
TEST(PieceNames, PieceNumberOfAcceptsOnlyWhatPieceFileNameWrites) {
    EXPECT_EQ(PieceNumberOf(".001"), 1u);
    EXPECT_EQ(PieceNumberOf(".042"), 42u);
    EXPECT_EQ(PieceNumberOf(".1000"), 1000u);
    EXPECT_EQ(PieceNumberOf(".2147483647"), 2147483647u);
    for (const char* other :
         {"", ".", ".1", ".01", ".0001", ".000", ".txt", ".00a", "001", ".99999999999", ".-01"}) {
        EXPECT_FALSE(PieceNumberOf(other).has_value()) << other;
    }
}

// FolderOf keeps the trailing delimiter, so folder and name put together give the path back.
// JoinPath adds a delimiter without looking at the folder's end: "/tmp/" gets a second one, and an
// empty folder yields "/a.001", a path at the root.
TEST(PieceNames, FolderAndNameOfAPath) {
    EXPECT_EQ(FileNameOf("/video/holiday.avi", PosixPaths), "holiday.avi");
    EXPECT_EQ(FolderOf("/video/holiday.avi", PosixPaths), "/video/");
    EXPECT_EQ(FileNameOf("holiday.avi", PosixPaths), "holiday.avi");
    EXPECT_EQ(FolderOf("holiday.avi", PosixPaths), "");
    EXPECT_EQ(FileNameOf("D:\\video\\holiday.avi", WindowsPaths), "holiday.avi");
    EXPECT_EQ(FileNameOf("D:holiday.avi", WindowsPaths), "holiday.avi");
    EXPECT_EQ(FolderOf("D:\\video\\holiday.avi", WindowsPaths), "D:\\video\\");
    EXPECT_EQ(JoinPath("/tmp", "a.001", PosixPaths), "/tmp/a.001");
    EXPECT_EQ(JoinPath("/tmp/", "a.001", PosixPaths), "/tmp//a.001");
    EXPECT_EQ(JoinPath("", "a.001", PosixPaths), "/a.001");
    EXPECT_EQ(JoinPath("D:\\x", "a.001", WindowsPaths), "D:\\x\\a.001");
}

// The type is doubled because PieceFileName takes one off again: "holiday.avi.avi" leads to
// "holiday.avi.001". With an empty type nothing is doubled. The slash is refused on every system,
// the backslash and colon rows apply only on Windows.
TEST(PieceNames, NameTemplateIsTheNameAndTheTypeTwiceForNamesThatNameFiles) {
    const struct {
        const char* name;
        const char* fileType;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"holiday", ".avi", "holiday.avi.avi"},
        {"notes", "", "notes"},
        {".hidden", ".txt", ".hidden.txt.txt"},
        {"my.notes", "", "my.notes"},
        {"", ".avi", nullptr},
        {".", ".avi", nullptr},
        {"..", "", nullptr},
        {"trip/day1", ".avi", nullptr},
        {"/", "", nullptr},
#ifdef _WIN32
        {"trip\\day1", ".avi", nullptr},
        {"C:day1", ".avi", nullptr},
#endif
    };
    for (const auto& row : cases) {
        // Stays empty when NameTemplate throws, so a row that expects a name cannot pass by
        // accident.
        std::string made;
        const std::string thrown = test::ThrownMessage([&] { made = NameTemplate(row.name, row.fileType); });
        // A refusal is recognised by how its message begins: rfind with position 0 can match only
        // at the very start.
        if (row.expected) {
            EXPECT_EQ(made, row.expected) << row.name;
        } else {
            // The folder delimiters listed at the end are the system's own.
            EXPECT_EQ(thrown.rfind("The name \"" + std::string(row.name) +
                                       "\" cannot be given to pieces: a name must not be empty, \".\" or \"..\", "
                                       "nor hold \"",
                                   0),
                      0u)
                << thrown;
        }
    }
}

// The count is the source size divided by the piece size, rounded down, plus one. So 9 bytes in
// pieces of 10 make one piece, and 10 bytes make two, the second empty. An empty source still has
// one piece.
TEST(PieceNames, PieceCountIsOneMoreThanTheWholePieces) {
    EXPECT_EQ(PieceCount(0, 10), 1);
    EXPECT_EQ(PieceCount(9, 10), 1);
    EXPECT_EQ(PieceCount(10, 10), 2);
    EXPECT_EQ(PieceCount(5368709120, 2147483647), 3);
}

// Pieces past 32 bits: 2^31, a FAT32 stick's largest file, 2^32, a DVD, 2^40.
TEST(PieceNames, PieceCountTakesPiecesOfAnySize) {
    const struct {
        std::int64_t sourceSize;
        std::int64_t pieceSize;
        std::int64_t pieces;
    } cases[] = {
        {9663676416, 2147483648, 5},    // 9 GiB in 2 GiB pieces: 4 whole, 1 GiB left
        {9663676416, 4294967295, 3},    // the same on FAT32: three pieces, not five
        {9663676416, 4294967296, 3},    //
        {4294967296, 4294967296, 2},    // an exact multiple ends with an empty piece
        {9663676416, 4700372992, 3},    // DVDs
        {9663676416, 1099511627776, 1}, // a piece larger than the file
        {kLargestPieceSize, kLargestPieceSize, 2},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(PieceCount(row.sourceSize, row.pieceSize), row.pieces)
            << row.sourceSize << " / " << row.pieceSize;
    }
}

// Each expected size is the source size divided by the count, rounded down, plus one: 1000 / 5 + 1
// = 201. The added byte keeps the division from coming out even, which would cost an extra empty
// piece.
TEST(PieceNames, PieceSizeForCountCutsIntoExactlyThatMany) {
    const struct {
        std::int64_t sourceSize;
        std::int64_t count;
        std::int64_t pieceSize;
    } cases[] = {
        {1000, 5, 201},              // 4 x 201 + 196: not 200, which would add an empty sixth
        {1000, 1, 1001},             // the whole file, without an empty second piece
        {1001, 5, 201},              // 4 x 201 + 197
        {0, 1, 1},                   // an empty file is one empty piece
        {9663676416, 3, 3221225473}, // 9 GiB in three pieces over 2^31
        {1099511627776, 2, 549755813889},
        {20, 5, 5}, // 5 x (5 - 1) bytes: the least that always can
    };
    for (const auto& row : cases) {
        const std::int64_t pieceSize = PieceSizeForCount(row.sourceSize, row.count);
        EXPECT_EQ(pieceSize, row.pieceSize) << row.sourceSize << " / " << row.count;
        // Puts the size back through PieceCount, so the two functions cannot drift apart
        // unnoticed: 1000 / 201 holds 4 whole pieces, and one more makes 5.
        EXPECT_EQ(PieceCount(row.sourceSize, pieceSize), row.count);
    }
    // Pieces of 3 bytes give 10 / 3 + 1 = 4, pieces of 2 bytes give 10 / 2 + 1 = 6, and nothing
    // lies between.
    EXPECT_THROW(PieceSizeForCount(10, 5), Error) << "no size cuts 10 bytes into 5 pieces by this rule";
    // An empty source makes one piece whatever the size, so three cannot be had.
    EXPECT_THROW(PieceSizeForCount(0, 3), Error);
    // There is no split into zero pieces, since the count is at least one.
    EXPECT_THROW(PieceSizeForCount(100, 0), Error);
}

} // namespace
} // namespace fendrel
