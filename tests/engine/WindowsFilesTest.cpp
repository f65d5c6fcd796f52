// The Windows file layer, under the system's own rules: sharing modes, names, long paths,
// and the system's error texts.
#include "engine/ChecksumFile.h"
#include "engine/FileStream.h"
#include "engine/Joiner.h"
#include "engine/PieceNames.h"
#include "engine/Splitter.h"
#include "tests/common/HandMadePar2.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace fendrel {
namespace {

using test::Native;
using test::RandomBytes;
using test::ReadFile;
using test::RecordingBar;
using test::TestFolder;
using test::ThrownMessage;
using test::WriteFile;

// What FormatMessageW says for the code, as the engine shows it: no full stop, no line end.
std::string SystemText(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
    // address here, hence the cast of a pointer to this pointer. The buffer has to be released
    // with LocalFree.
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Copied into a string of its own before the buffer is freed.
    std::string narrow = test::Utf8(std::filesystem::path(text));
    ::LocalFree(text);
    // Takes off one character at a time from the end, so "Access is denied.\r\n" loses the line
    // feed, the carriage return and then the full stop. An empty text ends the loop before back()
    // is called.
    while (!narrow.empty() && std::string_view(" .\r\n").find(narrow.back()) != std::string_view::npos) {
        narrow.pop_back();
    }
    return narrow;
}

// A handle that shares nothing, as another program holding the file would have.
class ExclusiveHolder {
public:
    // The share mode of 0 makes other opens of the file fail while the handle is open. OPEN_ALWAYS
    // creates a file that is not there yet, so a piece's name can be held before the split reaches
    // it.
    explicit ExclusiveHolder(const std::string& path)
        : handle_(::CreateFileW(Native(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    // The file becomes available again at the end of the holder's scope.
    ~ExclusiveHolder() { ::CloseHandle(handle_); }

private:
    HANDLE handle_;
};

TEST(WindowsFiles, SplitsAndJoinsBackWithTheBarOfTheSplitter) {
    // Each position is the percentage of pieces or bytes done, after a starting 0: 300 of 1000
    // gives 30. Exact halves go to the even number, so 12.5 shows as 12 and 37.5 as 38. A source
    // of 900 in pieces of 300 has an empty fourth piece, hence the second 100; an empty source
    // still makes one piece. The last row leaves 2 bytes after three pieces of 1048577.
    const struct {
        std::int64_t sourceSize;
        std::int32_t pieceSize;
        std::vector<int> positions;
    } cases[] = {
        {1000, 300, {0, 30, 60, 90, 100}},
        {900, 300, {0, 33, 67, 100, 100}},
        {8, 1, {0, 12, 25, 38, 50, 62, 75, 88, 100, 100}},
        {0, 10, {0, 100}},
        {3 * 1048576 + 5, 1048577, {0, 33, 67, 100, 100}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.sourceSize) + " in pieces of " + std::to_string(row.pieceSize));
        // A new folder for each row, because the rows use the same names and make different
        // numbers of pieces: the nine of one row would otherwise lie beside the single piece of
        // the next.
        TestFolder folder;
        const std::string source = RandomBytes(static_cast<std::size_t>(row.sourceSize));
        WriteFile(folder.Path("data.bin"), source);
        RecordingBar bar;

        SplitFile(folder.Path("data.bin"), row.pieceSize, "data.bin.bin", folder.Path(), bar);
        CombineFiles(folder.Path("data.bin.001"), folder.Path("joined.bin"), bar);

        EXPECT_EQ(ReadFile(folder.Path("joined.bin")), source);
        // The join reports to the same bar after the split, so only the split's leading positions
        // are compared.
        EXPECT_EQ(std::vector<int>(bar.positions.begin(), bar.positions.begin() + row.positions.size()),
                  row.positions);
        // There is one position more than there are pieces, because of the starting 0: five
        // positions stand for four pieces.
        EXPECT_EQ(VerifyPieces(folder.Path("data.bin.001")), static_cast<std::int64_t>(row.positions.size()) - 1);
    }
}

// The volume's own name for its file system and its free space, as the target checks ask them.
TEST(WindowsFiles, TellsTheFileSystemAndFreeSpaceOfAFolder) {
    const TestFolder folder;
    const std::optional<VolumeFacts> volume = VolumeOf(folder.Path());
    ASSERT_TRUE(volume);
    // The name depends on the machine's volume, so it only has to be there.
    EXPECT_FALSE(volume->fileSystem.empty());
    EXPECT_GT(volume->freeBytes, 0);
    EXPECT_FALSE(VolumeOf(folder.Path("missing")).has_value());
}

TEST(WindowsFiles, AFileHeldWithoutSharingGivesTheSharingError) {
    TestFolder folder;
    WriteFile(folder.Path("data.bin"), "abcdef");
    RecordingBar bar;
    // Asked of the system, so that the expected messages match whatever language Windows speaks.
    const std::string sharing = SystemText(ERROR_SHARING_VIOLATION);
    {
        // Held in a scope of its own: the source must be free again for the second split, which
        // has to get past opening it.
        const ExclusiveHolder holder(folder.Path("data.bin"));
        EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 2, "x.x", folder.Path(), bar); }),
                  "Cannot open file \"" + folder.Path("data.bin") + "\". " + sharing);
    }
    // This piece does not exist yet, so the holder creates it. The split writes .001 first and
    // fails only when it comes to .002.
    const ExclusiveHolder holder(folder.Path("data.bin.002"));
    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 2, "data.bin.bin", folder.Path(), bar); }),
              "Cannot create file \"" + folder.Path("data.bin.002") + "\". " + sharing);
    // The first two of the six bytes were written before the failure, and that piece stays.
    EXPECT_EQ(ReadFile(folder.Path("data.bin.001")), "ab");
}

TEST(WindowsFiles, AReadOnlyFileAtAPiecesNameIsNotOverwritten) {
    TestFolder folder;
    WriteFile(folder.Path("data.bin"), "abcdef");
    WriteFile(folder.Path("data.bin.001"), "keep");
    ::SetFileAttributesW(Native(folder.Path("data.bin.001")).c_str(), FILE_ATTRIBUTE_READONLY);
    // Tries the write directly, since the attribute does not stop every user on every system this
    // runs on.
    const HANDLE probe = ::CreateFileW(Native(folder.Path("data.bin.001")).c_str(), GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    // The probe got through, so there is no refusal to test. The attribute is taken off before the
    // skip, as a read-only file can also resist being deleted.
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        ::SetFileAttributesW(Native(folder.Path("data.bin.001")).c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this user may write read-only files (wine run as root maps them to Unix access bits)";
    }
    RecordingBar bar;

    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 4, "data.bin.bin", folder.Path(), bar); }),
              "Cannot create file \"" + folder.Path("data.bin.001") + "\". " + SystemText(ERROR_ACCESS_DENIED));
    ::SetFileAttributesW(Native(folder.Path("data.bin.001")).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The old text shows that the refused create did not empty the file.
    EXPECT_EQ(ReadFile(folder.Path("data.bin.001")), "keep");
}

TEST(WindowsFiles, NamesWindowsRefusesAndDevicesGiveAClearError) {
    TestFolder folder;
    WriteFile(folder.Path("data.bin"), "abcdef");
    WriteFile(folder.Path("data.bin.001"), "abc");
    RecordingBar bar;

    // Windows allows no question mark in a file name. The template's part before the dot gets the
    // piece number, so the message names "a?b.001".
    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 4, "a?b.x", folder.Path(), bar); }),
              "Cannot create file \"" + folder.Path("a?b.001") + "\". " + SystemText(ERROR_INVALID_NAME));
    // NUL can be opened for writing like a file, so the system gives no error of its own; the
    // refusal has to come from looking at what was opened.
    const std::string toNul = ThrownMessage([&] { JoinPieces(folder.Path("data.bin.001"), "NUL", bar); });
    // rfind from position 0 can match only at the start, so this asks whether the message begins
    // with these words.
    EXPECT_EQ(toNul.rfind("Cannot create file \"", 0), 0u) << toNul;
    EXPECT_NE(toNul.find("Is a device"), std::string::npos) << toNul;
    // CON is the console, or nothing where there is none (under ctest): refused either way.
    const std::string toCon = ThrownMessage([&] { JoinPieces(folder.Path("data.bin.001"), "CON", bar); });
    EXPECT_EQ(toCon.rfind("Cannot create file \"", 0), 0u) << toCon;
    // Neither refused name nor device left a file behind.
    EXPECT_EQ(test::FilesIn(folder.Path()), (std::vector<std::string>{"data.bin", "data.bin.001"}));
}

TEST(WindowsFiles, PathsLongerThanTheOldLimitWork) {
    TestFolder folder;
    std::string deep = folder.Path();
    // The classic limit is 260 characters. Each round adds 41, a separator and a name of 40, and
    // makes one folder, because create_directory makes only the last level of a path.
    while (deep.size() < 300) {
        deep += "\\" + std::string(40, 'd');
        // create_directory returns false for a folder that is already there, which is just as good
        // here.
        ASSERT_TRUE(std::filesystem::create_directory(Native(deep)) ||
                    std::filesystem::is_directory(Native(deep)));
    }
    const std::string source = RandomBytes(5000);
    WriteFile(folder.Path("data.bin"), source);
    RecordingBar bar;

    // The engine gets the long path without a prefix, so it has to cope with the length itself.
    SplitFile(folder.Path("data.bin"), 2000, "data.bin.bin", deep, bar);
    CombineFiles(deep + "\\data.bin.001", deep + "\\joined.bin", bar);

    // The prefix lifts the length limit for the test's own read. It works only on a full path with
    // backslashes, which is why the path was built with them.
    EXPECT_EQ(ReadFile("\\\\?\\" + deep + "\\joined.bin"), source);
}

TEST(WindowsFiles, NamesBeyondAsciiWork) {
    TestFolder folder;
    // UTF-8 with two-byte and three-byte characters, so a conversion through a single-byte code
    // page would damage the name.
    const std::string name = "f\xC3\xAFl\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string source = RandomBytes(3000);
    WriteFile(folder.Path(name + ".bin"), source);
    RecordingBar bar;

    SplitFile(folder.Path(name + ".bin"), 1000, NameTemplate(name, ".bin"), folder.Path(), bar);
    CombineFiles(folder.Path(name + ".bin.001"), folder.Path("joined.bin"), bar);

    EXPECT_EQ(ReadFile(folder.Path("joined.bin")), source);
    // The name has to be right on the disk as well: a split and a join that garbled it in the same
    // way would still give the source back.
    EXPECT_TRUE(std::filesystem::exists(Native(folder.Path(name + ".bin.003"))));
    EXPECT_TRUE(std::filesystem::exists(Native(folder.Path(name + ".bin.sha256"))));
}

TEST(WindowsFiles, PiecesTypedInOtherCapitalsJoinAsTheyAreNamed) {
    TestFolder folder;
    const std::string source = RandomBytes(5000);
    WriteFile(folder.Path("src.bin"), source);
    RecordingBar bar;
    SplitFile(folder.Path("src.bin"), 2000, "src.bin.bin", folder.Path(), bar);
    // Differs from the names on the disk in capitals alone, which Windows file names ignore.
    const std::string typed = folder.Path("SRC.BIN.001");

    // With the checksum file: every piece found, none called missing.
    JoinPieces(typed, folder.Path("joined.bin"), bar);
    EXPECT_EQ(ReadFile(folder.Path("joined.bin")), source);
    // 5000 bytes in pieces of 2000 are 2000, 2000 and 1000.
    EXPECT_EQ(VerifyPieces(typed), 3);

    // Without it, a gap before a later piece is still seen, whatever the capitals.
    std::filesystem::remove(Native(folder.Path("src.bin.sha256")));
    // With .002 gone, .003 is the later piece that betrays the gap. Were it overlooked, the join
    // would end after .001 and give a short file.
    std::filesystem::remove(Native(folder.Path("src.bin.002")));
    // The missing piece is named in the capitals the user typed, since its name is derived from
    // the typed path.
    EXPECT_EQ(ThrownMessage([&] { JoinPieces(typed, folder.Path("short.bin"), bar); }),
              "Piece \"" + folder.Path("SRC.BIN.002") +
                  "\" is missing, but later pieces of the set exist; put it back before joining");
    EXPECT_FALSE(std::filesystem::exists(Native(folder.Path("short.bin"))));
}

TEST(WindowsFiles, ErrorsCarryTheSystemsOwnTexts) {
    TestFolder folder;
    RecordingBar bar;
    // A missing file in an existing folder and a missing folder are two different system errors,
    // and each has to reach the message with its own text.
    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("missing.bin"), 10, "x.x", folder.Path(), bar); }),
              "Cannot open file \"" + folder.Path("missing.bin") + "\". " + SystemText(ERROR_FILE_NOT_FOUND));
    WriteFile(folder.Path("data.bin"), "abc");
    EXPECT_EQ(ThrownMessage([&] { SplitFile(folder.Path("data.bin"), 10, "x.x", folder.Path("nowhere"), bar); }),
              "Cannot create file \"" + folder.Path("nowhere\\x.001") + "\". " + SystemText(ERROR_PATH_NOT_FOUND));
}

// Step 1's cases by the system's error numbers; the message names the file with the system's text.
TEST(WindowsFiles, SizeOfFileTellsWhyItCannotOpen) {
    TestFolder folder;
    const struct {
        std::string path;
        OpenFailure failure;
        std::string reason;
    } cases[] = {
        {folder.Path("gone.bin"), OpenFailure::FileNotFound, SystemText(ERROR_FILE_NOT_FOUND)},
        {folder.Path("nowhere\\data.bin"), OpenFailure::InvalidFilename, SystemText(ERROR_PATH_NOT_FOUND)},
        // A folder opens (with backup semantics) and is named as what it is.
        {folder.Path(), OpenFailure::AccessDenied, KindReason(FileKind::Folder)},
    };
    // Each row checks both the failure kind, which callers can branch on, and the message shown to
    // the user.
    for (const auto& row : cases) {
        try {
            SizeOfFile(row.path);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << row.path << " opened";
        } catch (const OpenFailed& failure) {
            EXPECT_EQ(failure.Failure(), row.failure) << row.path;
            EXPECT_EQ(std::string(failure.what()), "Cannot open file \"" + row.path + "\". " + row.reason);
        }
    }
}

// Names in recovery files compare as Windows compares them: a first piece typed in other capitals
// finds its recovery files, and a name that Windows would take for a piece's (a trailing dot or
// blank) or for a file beside the set is no piece of it, so nothing is written there.
TEST(WindowsFiles, RecoveryDataFollowsWindowsNames) {
    TestFolder folder;
    const std::string source = RandomBytes(250'000);
    WriteFile(folder.Path("a.bin"), source);
    WriteFile(folder.Path("notes.txt"), "the user's own notes");
    RecordingBar bar;
    // 250000 bytes make pieces of 100000, 100000 and 50000. One recovery piece is enough to
    // rebuild the one removed below.
    SplitIntoPieces(folder.Path("a.bin"), 100'000, "a.bin.bin", folder.Path(), bar, {.recoveryPieces = 1});
    const std::string piece2 = ReadFile(folder.Path("a.bin.002"));
    std::filesystem::remove(Native(folder.Path("a.bin.002")));

    JoinPieces(folder.Path("A.BIN.001"), folder.Path("joined.bin"), bar);

    EXPECT_EQ(ReadFile(folder.Path("joined.bin")), source);
    // The join puts the rebuilt piece back on the disk besides using it for the output.
    EXPECT_EQ(ReadFile(folder.Path("a.bin.002")), piece2);

    // The real recovery files go first, so that the hand-made one below is all the join can find.
    for (const auto& entry : std::filesystem::directory_iterator(Native(folder.Path()))) {
        if (entry.path().extension() == ".par2") {
            std::filesystem::remove(entry.path());
        }
    }
    // The first join restored this piece; it must be missing again for the next joins to turn to
    // the recovery data.
    std::filesystem::remove(Native(folder.Path("a.bin.002")));
    // Windows drops trailing dots and blanks and ignores capitals, so the first two names would
    // land on the missing piece and the last two on notes.txt.
    for (const char* name : {"a.bin.002.", "a.bin.002 ", "NOTES.TXT", "Notes.txt."}) {
        WriteFile(folder.Path("a.bin.par2"),
                  test::HandMadeSet{64, {{name, "bytes that would be written"}}}.Packets());

        const std::string message =
            ThrownMessage([&] { JoinPieces(folder.Path("a.bin.001"), folder.Path("j.bin"), bar); });

        EXPECT_NE(message.find("which is not a piece of this set"), std::string::npos) << name << ": " << message;
        // Checked after each name: a write under the dotted or blank-ended name would show up as
        // the piece itself.
        EXPECT_FALSE(std::filesystem::exists(Native(folder.Path("a.bin.002")))) << name;
        EXPECT_EQ(ReadFile(folder.Path("notes.txt")), "the user's own notes") << name;
    }
}

} // namespace
} // namespace fendrel
