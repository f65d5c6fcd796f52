// PAR2 recovery files: made and used by this program, by par2cmdline, and by each for the other.
#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/Joiner.h"
#include "engine/PieceNames.h"
#include "engine/Splitter.h"
#include "engine/galois/Galois16.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Md5.h"
#include "engine/par2/Packets.h"
#include "engine/par2/Recovery.h"
#include "engine/par2/SliceMath.h"
#include "tests/common/Commands.h"
#include "tests/common/HandMadePar2.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <span>

namespace fendrel::par2 {
namespace {

using test::RandomBytes;
using test::ReadFile;
using test::RecordingBar;
using test::RunCommand;
using test::TestFolder;
using test::ThrownMessage;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr int kPieceSize = 40000;

// The packets of a PAR2 file in order, as bytes; Creator packets left out, as each tool names itself.
std::vector<std::string> PacketsBesidesCreator(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::vector<std::string> packets;
    for (std::size_t at = 0; at + kHeaderSize <= bytes.size();) {
        const auto header = ParseHeader(std::string_view(bytes).substr(at, kHeaderSize));
        if (!header) {
            ADD_FAILURE() << "no packet at " << at << " of " << path;
            break;
        }
        if (header->kind != PacketKind::Creator) {
            packets.push_back(bytes.substr(at, header->length));
        }
        at += header->length;
    }
    return packets;
}

// Recovery data for any `pieces` whole pieces.
CreateOptions Protecting(int pieces) {
    CreateOptions options;
    options.amount.wholeFiles = pieces;
    return options;
}

// A set of pieces "a.bin.001" ... as a split makes them, in a folder of its own.
class Par2 : public ::testing::Test {
public:
    void MakePieces(int count, int lastSize = kPieceSize / 3) {
        std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), kPieceSize);
        sizes.back() = lastSize;
        MakePiecesOfSizes(sizes);
    }
    void MakePiecesOfSizes(const std::vector<std::int64_t>& sizes) {
        names.clear();
        pieces.clear();
        for (int number = 1; number <= static_cast<int>(sizes.size()); ++number) {
            names.push_back("a.bin." + NumberText(number));
            pieces.push_back(RandomBytes(sizes[static_cast<std::size_t>(number - 1)], number));
            WriteFile(Path(number), pieces.back());
        }
    }
    std::string Path(int number) const { return folder.Path(names[number - 1]); }
    CreateResult Create(CreateOptions options = {}) {
        return CreateRecoveryFiles(folder.Path(), "a.bin", names, options, bar);
    }
    SetCheck Repair() { return RepairRecoverySet(First(), {}, bar); }
    std::string First() const { return folder.Path("a.bin.001"); }
    void RequireOriginalPieces() const {
        for (std::size_t index = 0; index < names.size(); ++index) {
            EXPECT_EQ(ReadFile(Path(static_cast<int>(index) + 1)), pieces[index]) << names[index];
        }
    }
    // par2cmdline, quiet, in the set's folder; its exit code.
    int Par2cmdline(const std::string& arguments) const {
        return RunCommand("cd " + test::Quote(folder.Path()) + " && par2 " + arguments + " >/dev/null 2>&1")
            .exitCode;
    }
    std::string PieceList() const {
        std::string list;
        for (const std::string& name : names) {
            list += " " + name;
        }
        return list;
    }

    TestFolder folder;
    std::vector<std::string> names;
    std::vector<std::string> pieces;
    RecordingBar bar;
};

TEST_F(Par2, FileNamesAndSharesAreThoseOfPar2cmdline) {
    const auto planned = PlanFiles("a.bin", 0, 200);
    std::vector<std::string> names;
    for (const PlannedFile& file : planned) {
        names.push_back(file.name + ":" + std::to_string(file.count));
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "a.bin.vol000+01.par2:1", "a.bin.vol001+02.par2:2", "a.bin.vol003+04.par2:4",
                         "a.bin.vol007+08.par2:8", "a.bin.vol015+16.par2:16", "a.bin.vol031+32.par2:32",
                         "a.bin.vol063+64.par2:64", "a.bin.vol127+73.par2:73", "a.bin.par2:0"}));
}

// The same slice size and count as par2cmdline's, and the same packets byte for byte, in the same
// files and order: only the Creator packets differ.
TEST_F(Par2, PacketsAreByteForByteThoseOfPar2Create) {
    const std::vector<std::int64_t> sets[] = {
        {kPieceSize, kPieceSize, kPieceSize, kPieceSize / 3},
        {100000, 100000, 50000}, // a slice nearer the count would give more slices than par2cmdline's
        {8004},
        {3, 70001, 12, 5000, 123457},
    };
    for (const std::vector<std::int64_t>& sizes : sets) {
        SCOPED_TRACE(std::to_string(sizes.size()) + " pieces, the last of " + std::to_string(sizes.back()));
        MakePiecesOfSizes(sizes);
        TestFolder ours;
        TestFolder theirs;
        for (const std::string& name : names) {
            fs::copy_file(folder.Path(name), theirs.Path(name));
            fs::copy_file(folder.Path(name), ours.Path(name));
        }
        ASSERT_EQ(RunCommand("cd " + test::Quote(theirs.Path()) + " && par2 create -q -q -r10 a.bin.par2" +
                             PieceList() + " >/dev/null 2>&1")
                      .exitCode,
                  0);
        const CreateResult made = CreateRecoveryFiles(ours.Path(), "a.bin", names, {}, bar);

        std::vector<std::string> theirNames;
        for (const std::string& name : test::FilesIn(theirs.Path())) {
            if (name.ends_with(".par2")) {
                theirNames.push_back(name);
            }
        }
        std::vector<std::string> ourNames;
        for (const std::string& path : made.files) {
            ourNames.push_back(FileNameOf(path));
        }
        std::sort(ourNames.begin(), ourNames.end());
        ASSERT_EQ(ourNames, theirNames);
        for (const std::string& name : ourNames) {
            EXPECT_EQ(PacketsBesidesCreator(ours.Path(name)), PacketsBesidesCreator(theirs.Path(name))) << name;
        }
    }
}

TEST_F(Par2, Par2cmdlineVerifiesAndRepairsWithOurFiles) {
    MakePieces(6);
    Create(Protecting(2));
    EXPECT_EQ(Par2cmdline("verify a.bin.par2"), 0);

    fs::remove(Path(2));
    std::string damaged = pieces[4];
    damaged[1234] ^= 0x55;
    WriteFile(Path(5), damaged);
    EXPECT_NE(Par2cmdline("verify a.bin.par2"), 0);
    EXPECT_EQ(Par2cmdline("repair a.bin.par2"), 0);
    RequireOriginalPieces();
}

TEST_F(Par2, RepairsFromFilesPar2cmdlineMade) {
    MakePieces(5);
    ASSERT_EQ(Par2cmdline("create -r30 a.bin.par2" + PieceList()), 0);
    fs::remove(Path(1));

    const SetCheck check = Repair();

    EXPECT_EQ(check.NamesNotIntact(), std::vector<std::string>{"a.bin.001"});
    RequireOriginalPieces();
    EXPECT_EQ(Par2cmdline("verify a.bin.par2"), 0);
}

struct Damage {
    const char* name;
    std::function<void(Par2&)> apply;
    std::vector<std::string> rebuilt;
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class Par2Damage : public Par2, public ::testing::WithParamInterface<Damage> {};

// Each kind of damage a set meets on its way, mended from recovery data for any one whole piece.
TEST_P(Par2Damage, IsMended) {
    MakePieces(5);
    Create(Protecting(1));
    GetParam().apply(*this);

    const SetCheck before = CheckRecoverySet(First(), {}, bar);
    EXPECT_FALSE(before.Whole());
    EXPECT_TRUE(before.Repairable());
    const SetCheck repaired = Repair();

    EXPECT_EQ(repaired.NamesNotIntact(), GetParam().rebuilt);
    RequireOriginalPieces();
    EXPECT_TRUE(CheckRecoverySet(First(), {}, bar).Whole());
    EXPECT_EQ(Par2cmdline("verify $(ls a.bin*.par2 | head -n 1)"), 0);
}

void FlipByte(const std::string& path, std::size_t at) {
    std::string bytes = ReadFile(path);
    bytes[at] ^= 1;
    WriteFile(path, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Par2Damage,
    ::testing::Values(
        Damage{"OnePieceLost", [](Par2& set) { fs::remove(set.Path(3)); }, {"a.bin.003"}},
        Damage{"FlippedByte", [](Par2& set) { FlipByte(set.Path(2), 777); }, {"a.bin.002"}},
        Damage{"PieceCutShort", [](Par2& set) { fs::resize_file(set.Path(4), kPieceSize / 2); }, {"a.bin.004"}},
        Damage{
            "PieceLengthened", [](Par2& set) { WriteFile(set.Path(1), set.pieces[0] + "tail"); }, {"a.bin.001"}},
        Damage{"LastPieceLost", [](Par2& set) { fs::remove(set.Path(5)); }, {"a.bin.005"}},
        Damage{"BytesFlippedInTwoPiecesWithinOnePiecesWorth",
               [](Par2& set) {
                   FlipByte(set.Path(1), 5);
                   FlipByte(set.Path(5), 9);
               },
               {"a.bin.001", "a.bin.005"}},
        Damage{"IndexLostAndARecoveryFileDamaged",
               [](Par2& set) {
                   fs::remove(set.folder.Path("a.bin.par2"));
                   FlipByte(set.folder.Path("a.bin.vol0+1.par2"), 300);
                   fs::remove(set.Path(2));
               },
               {"a.bin.002"}}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Takes the file out of the system's cache, so that reading it waits on the disk. Windows cannot be
// asked to; its cache is never taken to hold a file whole, so there pieces are always read in order.
void DropFromCache(const std::string& path) {
#ifndef _WIN32
    const int handle = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(handle, 0) << path;
    ::fdatasync(handle);
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
    ::close(handle);
#endif
    EXPECT_FALSE(FileStream::OpenRead(path).InMemory()) << path;
}

// Pieces in the system's cache are read several at a time, side by side, and those the disk must
// give one after another: either way each is judged by its own bytes, whatever its place in a
// group, in groups of more pieces than one read takes and of pieces of several lengths.
TEST_F(Par2, PiecesReadSideBySideAreEachJudgedByTheirOwnBytes) {
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "read from the disk, one after another" : "in memory, side by side");
        MakePieces(19);
        Create(Protecting(3));
        FlipByte(Path(2), 11);
        FlipByte(Path(10), kPieceSize - 1);
        fs::resize_file(Path(19), kPieceSize / 5);
        const auto dropIfOnDisk = [&] {
            for (int number = 1; onDisk && number <= 19; ++number) {
                DropFromCache(Path(number));
            }
        };
        if (!onDisk) {
            EXPECT_TRUE(FileStream::OpenRead(Path(1)).InMemory());
        }

        const auto sorted = [](std::vector<std::string> names) {
            std::ranges::sort(names);
            return names;
        };
        const std::vector<std::string> damaged{"a.bin.002", "a.bin.010", "a.bin.019"};
        dropIfOnDisk();
        EXPECT_EQ(sorted(CheckRecoverySet(First(), {}, bar).NamesNotIntact()), damaged);
        dropIfOnDisk();
        EXPECT_EQ(sorted(Repair().NamesNotIntact()), damaged);
        RequireOriginalPieces();
    }
}

TEST_F(Par2, MoreDamageThanRecoveryDataIsAClearErrorAndChangesNothing) {
    MakePieces(5);
    Create(Protecting(1));
    fs::remove(Path(1));
    FlipByte(Path(3), 10);
    const auto before = test::FilesIn(folder.Path());
    const std::string third = ReadFile(Path(3));

    const std::string message = ThrownMessage([&] { Repair(); });

    EXPECT_NE(message.find("Cannot rebuild the set: "), std::string::npos) << message;
    EXPECT_NE(message.find("a.bin.001"), std::string::npos) << message;
    EXPECT_NE(message.find("a.bin.003"), std::string::npos) << message;
    EXPECT_NE(message.find("more recovery slices"), std::string::npos) << message;
    EXPECT_EQ(test::FilesIn(folder.Path()), before);
    EXPECT_EQ(ReadFile(Path(3)), third);
}

TEST_F(Par2, AnEmptyLastPieceIsLeftOutOfTheSet) {
    MakePieces(4, 0);
    const CreateResult result = Create(Protecting(1));

    EXPECT_EQ(result.inputSlices, 3 * SlicesOf(kPieceSize, result.sliceSize));
    EXPECT_EQ(Par2cmdline("verify a.bin.par2"), 0);
    fs::remove(Path(1));
    EXPECT_EQ(Repair().NamesNotIntact(), std::vector<std::string>{"a.bin.001"});
    RequireOriginalPieces();
}

TEST_F(Par2, MoreThan32768PiecesAreRefused) {
    names.clear();
    for (int number = 1; number <= kMostInputSlices + 1; ++number) {
        names.push_back("a.bin." + NumberText(number));
        WriteFile(folder.Path(names.back()), "x");
    }
    EXPECT_EQ(ThrownMessage([&] { Create(); }),
              "The set would make 32769 slices of 4 bytes; PAR2 allows at most 32768 in one set");
    EXPECT_EQ(test::FilesIn(folder.Path()).size(), names.size());
}

// Recovery slices 0 and 4369 give a singular matrix for lost slices 0 and 8 (constants 2^1 and
// 2^16: (2^15)^4369 = 1); the repair must go on to another slice.
TEST_F(Par2, RepairGoesPastRecoverySlicesThatRepeatOthers) {
    const auto constants = galois::InputSliceConstants(9);
    const auto decoding = ChooseDecoding(std::vector<std::uint16_t>{constants[0], constants[8]}, {0, 4369, 4370});
    ASSERT_TRUE(decoding);
    EXPECT_EQ(decoding->exponents, (std::vector<std::uint32_t>{0, 4370}));

    names = {"a.bin.001"};
    pieces = {RandomBytes(9 * 1024)};
    WriteFile(Path(1), pieces[0]);
    for (const std::uint32_t first : {0u, 4369u, 4370u}) {
        TestFolder other;
        fs::copy_file(Path(1), other.Path("a.bin.001"));
        CreateOptions options;
        options.sliceSize = 1024;
        options.recoverySlices = 1;
        options.firstExponent = first;
        CreateRecoveryFiles(other.Path(), "a.bin", names, options, bar);
        for (const std::string& name : test::FilesIn(other.Path())) {
            if (name.ends_with(".par2")) {
                fs::copy_file(other.Path(name), folder.Path(name), fs::copy_options::overwrite_existing);
            }
        }
    }
    FlipByte(Path(1), 3);
    FlipByte(Path(1), 8 * 1024 + 3);

    EXPECT_EQ(Repair().slicesLost, 2);
    RequireOriginalPieces();
}

// A memory setting too small for the recovery data at once makes the same files in passes.
TEST_F(Par2, WorksInPassesWithinTheMemorySetting) {
    MakePieces(5);
    CreateOptions wide = Protecting(2);
    wide.sliceSize = 8192;
    const CreateResult result = Create(wide);
    std::vector<std::string> whole;
    for (const std::string& path : result.files) {
        whole.push_back(ReadFile(path));
    }
    CreateOptions narrow = wide;
    narrow.work.memoryLimit = 160 * 1024;
    const CreateResult inPasses = Create(narrow);
    for (std::size_t index = 0; index < result.files.size(); ++index) {
        EXPECT_EQ(ReadFile(inPasses.files[index]), whole[index]) << result.files[index];
    }

    fs::remove(Path(2));
    fs::remove(Path(4));
    EXPECT_EQ(RepairRecoverySet(First(), {.memoryLimit = 256 * 1024, .threads = 2}, bar).slicesLost,
              2 * SlicesOf(kPieceSize, result.sliceSize));
    RequireOriginalPieces();
}

TEST_F(Par2, FilesNamedOutsideTheFolderAreRefused) {
    fs::create_directory(folder.Path("sub"));
    WriteFile(folder.Path("sub/f"), RandomBytes(5000));
    ASSERT_EQ(Par2cmdline("create -q -q -r10 a.bin.par2 sub/f"), 0);

    const std::string message = ThrownMessage([&] { Repair(); });

    EXPECT_NE(message.find("name a file outside their folder (\"sub/f\")"), std::string::npos) << message;
}

TEST_F(Par2, ALinkInPlaceOfAPieceIsRefused) {
    MakePieces(3);
    Create();
    fs::remove(Path(2));
    fs::create_symlink(Path(1), Path(2));

    EXPECT_NE(ThrownMessage([&] { Repair(); }).find("Is a symbolic link"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(Path(2)));
}

TEST_F(Par2, CancelLeavesNoFile) {
    class Cancelling : public RecordingBar {
    public:
        bool CancelRequested() override { return true; }
    } cancelling;
    MakePieces(3);
    const auto before = test::FilesIn(folder.Path());

    EXPECT_THROW(CreateRecoveryFiles(folder.Path(), "a.bin", names, {}, cancelling), Cancelled);
    EXPECT_EQ(test::FilesIn(folder.Path()), before);
}

// The split hashes small pieces for PAR2 as their bytes pass, and reads several large ones back: each
// on a thread of its own as soon as it is written where threads are many, else side by side once the
// copy is over. Either way its packets are par2cmdline's, made of the same pieces read from disk,
// with and without the checksum file, and the bar only goes on.
TEST(SplitWithRecoveryData, PacketsMadeAsThePiecesPassAreThoseOfPar2Create) {
    if (RunCommand("par2 --version >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "par2 is not installed";
    }
    constexpr std::int64_t kLargePiece = (2 << 20) + 4096; // more than the pieces gathered as they pass
    const struct {
        std::int64_t pieceSize;
        bool checksumFile;
        unsigned threads;
    } cases[] = {{kPieceSize, true, 0},   {kPieceSize, false, 0},  {kLargePiece, true, 2},
                 {kLargePiece, false, 2}, {kLargePiece, true, 16}, {kLargePiece, false, 16}};
    for (const auto& row : cases) {
        const std::int64_t sourceSize = 3 * row.pieceSize + row.pieceSize / 3;
        SCOPED_TRACE(std::to_string(row.pieceSize) + (row.checksumFile ? " with" : " without") + " checksums, " +
                     std::to_string(row.threads) + " threads");
        TestFolder folder;
        TestFolder theirs;
        WriteFile(folder.Path("a.bin"), RandomBytes(sourceSize, 9));
        RecordingBar bar;
        SplitOptions options;
        options.checksumFile = row.checksumFile;
        options.recoveryPercent = 10;
        options.recoveryThreads = row.threads;
        const SplitResult made =
            SplitIntoPieces(folder.Path("a.bin"), row.pieceSize, "a.bin.bin", folder.Path(), bar, options);

        std::string pieceList;
        for (std::int64_t number = 1; number <= made.pieces; ++number) {
            const std::string name = "a.bin." + NumberText(static_cast<std::uint32_t>(number));
            if (fs::file_size(folder.Path(name)) > 0) {
                fs::copy_file(folder.Path(name), theirs.Path(name));
                pieceList += " " + name;
            }
        }
        ASSERT_EQ(RunCommand("cd " + test::Quote(theirs.Path()) + " && par2 create -q -q -r10 a.bin.par2" +
                             pieceList + " >/dev/null 2>&1")
                      .exitCode,
                  0);
        for (const std::string& name : made.recoveryFiles) {
            EXPECT_TRUE(PacketsBesidesCreator(folder.Path(name)) == PacketsBesidesCreator(theirs.Path(name)))
                << name;
        }
        EXPECT_TRUE(std::is_sorted(bar.positions.begin(), bar.positions.end()));
        EXPECT_TRUE(std::is_sorted(bar.bytesDone.begin(), bar.bytesDone.end()));
        EXPECT_EQ(bar.positions.back(), 100);
        // The arithmetic is done as the pieces pass, so the bar moves with the copy; no step after
        // it is larger than one piece's share of the copy.
        std::vector<int> steps(bar.positions.size());
        std::adjacent_difference(bar.positions.begin(), bar.positions.end(), steps.begin());
        EXPECT_LE(*std::max_element(steps.begin() + 1, steps.end()), 100 * row.pieceSize / sourceSize + 1)
            << ::testing::PrintToString(bar.positions);
    }
}

// The split works out the set's order from each piece's first 16 KiB, read from the source before
// the copy, and makes the recovery slices of the bytes as they pass. Here the source gets other
// bytes in place after that reading and before the copy: the recovery data is still of the pieces
// as written, byte for byte what par2 makes of them.
TEST(SplitWithRecoveryData, ASourceChangedAfterItsFirstBytesWereReadGivesRecoveryDataOfThePiecesWritten) {
    if (RunCommand("par2 --version >/dev/null 2>&1").exitCode != 0 ||
        RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "par2 or strace is not installed";
    }
    TestFolder folder;
    TestFolder theirs;
    TestFolder scratch;
    const std::string source = folder.Path("a.bin");
    const std::string other = RandomBytes(3 * kPieceSize + kPieceSize / 2, 2);
    WriteFile(source, RandomBytes(other.size(), 1));
    WriteFile(scratch.Path("other"), other);
    const std::string trace = scratch.Path("trace");
    // Four reads of first bytes, one a piece; the fifth read, the copy's first, is held up meanwhile.
    const std::string command = "strace -f -qq -o " + test::Quote(trace) + " -P " + test::Quote(source) +
                                " -e trace=pread64 -e inject=pread64:delay_enter=3000000:when=5 " +
                                test::Quote(ENGINE_PROBE) + " --recovery 10 split " + test::Quote(source) + " " +
                                std::to_string(kPieceSize) + " a.bin.bin " + test::Quote(folder.Path()) + " & " +
                                test::WaitUntil("[ \"$(grep -c pread64 " + test::Quote(trace) + ")\" -ge 4 ]") +
                                "cat " + test::Quote(scratch.Path("other")) + " >" + test::Quote(source) +
                                "; wait";

    ASSERT_EQ(RunCommand(command).output, "ok");

    std::string written;
    std::string pieceList;
    for (int number = 1; number <= 4; ++number) {
        const std::string name = "a.bin." + NumberText(number);
        written += ReadFile(folder.Path(name));
        fs::copy_file(folder.Path(name), theirs.Path(name));
        pieceList += " " + name;
    }
    ASSERT_EQ(written, other) << "the copy must have read the bytes put in place";
    ASSERT_EQ(RunCommand("cd " + test::Quote(theirs.Path()) + " && par2 create -q -q -r10 a.bin.par2" + pieceList +
                         " >/dev/null 2>&1")
                  .exitCode,
              0);
    for (const std::string& name : test::FilesIn(theirs.Path())) {
        if (name.ends_with(".par2")) {
            EXPECT_TRUE(PacketsBesidesCreator(folder.Path(name)) == PacketsBesidesCreator(theirs.Path(name)))
                << name;
        }
    }
}

// The share of a check told to the bar never goes back: the pieces' bytes are in the total before
// the recovery files are read, not only once the pieces are looked at, where the recovery files
// alone would have seemed the whole job.
TEST_F(Par2, TheShareToldOfACheckNeverGoesBack) {
    class Shares : public TProgressBar {
    public:
        void SetPosition(int) override {}
        void BytesCopied(std::int64_t done, std::int64_t total) override {
            told.push_back(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
        }
        std::vector<double> told;
    };
    MakePieces(6);
    Create(Protecting(2));
    fs::remove(Path(3));
    Shares shares;
    CheckRecoverySet(First(), {}, shares);
    ASSERT_GT(shares.told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(shares.told.begin(), shares.told.end())) << ::testing::PrintToString(shares.told);
}

// A recovery file may name only pieces of this set: one that names anything else is refused, and
// nothing beside the pieces is written, whatever it claims it holds.
TEST_F(Par2, RecoveryDataWritesOnlyPiecesOfTheSet) {
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"notes.txt", "name \"notes.txt\", which is not a piece of this set"},
        {"a.bin.002\nnotes", "which is not a piece of this set"},
        {"a.bin.*", "name \"a.bin.*\", which is not a piece of this set"},
        {"a.bin.0002", "which is not a piece of this set"},
        {"a.bin.002.", "which is not a piece of this set"},
        {"a.bin.002 ", "which is not a piece of this set"},
        {"A.BIN.002", "which is not a piece of this set"}, // case matters here
        {"a.bin.009", "name \"a.bin.009\", which is not a piece of this set"},
        {"../a.bin.002", "name a file outside their folder"},
    };
    MakePieces(3);
    WriteFile(folder.Path("notes.txt"), "the user's own notes");
    for (const auto& c : cases) {
        const test::HandMadeSet lying{64, {{c.name, "bytes that would be written"}}};
        WriteFile(folder.Path("a.bin.par2"), lying.Packets());
        const auto before = test::FilesIn(folder.Path());

        const std::string message = ThrownMessage([&] { JoinPieces(First(), folder.Path("joined"), bar); });

        EXPECT_NE(message.find(c.why), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find("they are not used"), std::string::npos) << message;
        EXPECT_EQ(test::FilesIn(folder.Path()), before) << c.name;
        EXPECT_EQ(ReadFile(folder.Path("notes.txt")), "the user's own notes");
        RequireOriginalPieces();
    }
}

// A forged packet header: a recovery slice that claims every byte up to the file's end.
std::string ForgedHeader(std::uint64_t claimedLength) {
    std::string header(PacketMagic());
    for (int index = 0; index < 8; ++index) {
        header += static_cast<char>((claimedLength >> (8 * index)) & 0xFF);
    }
    header += std::string(32, 'x');
    header += std::string_view("PAR 2.0\0RecvSlic", 16);
    return header;
}

// Work follows the real bytes whatever the recovery files claim: each lie leaves the check's
// verdict, and the repair, as they are for a sound set. (What each costs is a bench row.)
TEST_F(Par2, RecoveryFilesThatLieAboutTheirSizesCostOnlyTheirBytes) {
    MakePieces(5);
    Create(Protecting(1));
    const std::string index = ReadFile(folder.Path("a.bin.par2"));
    std::string forged;
    constexpr std::size_t kForgedBytes = 3 << 19;
    while (forged.size() < kForgedBytes) {
        forged += ForgedHeader(kForgedBytes + index.size() - forged.size());
    }
    std::string tinySets;
    for (std::uint32_t set = 0; set < 20'000; ++set) {
        MainBody main;
        main.sliceSize = 4 + 4 * set;
        const std::string body = MainPacketBody(main);
        tinySets += Packet(Md5::Of(body.data(), body.size()), PacketKind::Main, body);
    }
    const test::HandMadeSet hugeSlices{std::uint64_t{1} << 40, {{"a.bin.002", pieces[1]}}};
    const struct {
        const char* name;
        std::string indexBytes;
    } cases[] = {
        {"ForgedHeadersBeforeTheSet", forged + index},
        {"ManyTinySetsBeforeTheSet", tinySets + index},
        {"AnotherSetWithSlicesOf2To40Bytes", hugeSlices.Packets() + index},
    };
    for (const auto& c : cases) {
        WriteFile(folder.Path("a.bin.par2"), c.indexBytes);
        fs::remove(Path(2));

        EXPECT_EQ(Repair().NamesNotIntact(), std::vector<std::string>{"a.bin.002"}) << c.name;
        RequireOriginalPieces();
    }

    // Alone, the set of 2^40-byte slices finds the piece damaged without reading a slice's padding.
    for (const std::string& name : test::FilesIn(folder.Path())) {
        if (name.ends_with(".par2")) {
            fs::remove(folder.Path(name));
        }
    }
    const test::HandMadeSet otherBytes{std::uint64_t{1} << 40, {{"a.bin.001", RandomBytes(kPieceSize, 99)}}};
    WriteFile(folder.Path("a.bin.par2"), otherBytes.Packets());
    const SetCheck check = CheckRecoverySet(First(), {}, bar);
    EXPECT_EQ(check.NamesNotIntact(), std::vector<std::string>{"a.bin.001"});
    EXPECT_FALSE(check.Repairable());
}

// The offsets of the recovery slice packets in a PAR2 file's bytes, in order.
std::vector<std::size_t> RecoverySliceOffsets(const std::string& bytes) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + kHeaderSize <= bytes.size();) {
        const auto header = ParseHeader(std::string_view(bytes).substr(at, kHeaderSize));
        if (!header) {
            ADD_FAILURE() << "no packet at " << at;
            break;
        }
        if (header->kind == PacketKind::RecoverySlice) {
            offsets.push_back(at);
        }
        at += header->length;
    }
    return offsets;
}

// Recovery slices are hashed several at a time, looking past the packet the scan reached: each one
// damaged, wherever it lies among the others, is left out alone, one whose length is damaged hides
// none of those after it, and one the file ends inside is not taken.
TEST_F(Par2, EachDamagedRecoverySliceIsLeftOutAloneWhereverItLies) {
    MakePieces(5);
    CreateOptions options;
    options.recoverySlices = 100;
    const std::string largest = folder.Path("a.bin.vol063+37.par2");
    const auto flipLastByteOf = [](std::string& bytes, std::size_t packet) {
        const std::size_t at = RecoverySliceOffsets(bytes)[packet];
        bytes[at + ParseHeader(std::string_view(bytes).substr(at, kHeaderSize))->length - 1] ^= 1;
    };
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        std::int64_t sound;
    } cases[] = {
        {"NoneDamaged", [](std::string&) {}, 100},
        {"TheFirst", [&](std::string& bytes) { flipLastByteOf(bytes, 0); }, 99},
        {"SeveralInTheLanesAndAfterThem",
         [&](std::string& bytes) {
             for (const std::size_t packet : {3, 4, 15, 16, 36}) {
                 flipLastByteOf(bytes, packet);
             }
         },
         95},
        {"ALengthThatSwallowsTheNextPacket",
         [](std::string& bytes) {
             const std::vector<std::size_t> offsets = RecoverySliceOffsets(bytes);
             const std::uint64_t swallowing = offsets[6] - offsets[5] + offsets[7] - offsets[6];
             for (int index = 0; index < 8; ++index) {
                 bytes[offsets[5] + 8 + index] = static_cast<char>((swallowing >> (8 * index)) & 0xFF);
             }
         },
         99},
        {"TheLastCutShort", [](std::string& bytes) { bytes.resize(RecoverySliceOffsets(bytes).back() + 100); },
         99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : test::FilesIn(folder.Path())) {
            if (name.ends_with(".par2")) {
                fs::remove(folder.Path(name));
            }
        }
        Create(options);
        std::string bytes = ReadFile(largest);
        ASSERT_EQ(RecoverySliceOffsets(bytes).size(), 37u);
        c.damage(bytes);
        WriteFile(largest, bytes);

        const SetCheck check = CheckRecoverySet(First(), {}, bar);

        EXPECT_TRUE(check.Whole());
        EXPECT_EQ(check.recoverySlices, c.sound);
    }
    FlipByte(Path(3), 100);
    EXPECT_EQ(Repair().NamesNotIntact(), std::vector<std::string>{"a.bin.003"});
    RequireOriginalPieces();
}

TEST_F(Par2, AStopDuringARebuildChangesNothing) {
    class StoppingAfter : public RecordingBar {
    public:
        bool CancelRequested() override { return ++asked > 3; }
        int asked = 0;
    } stopping;
    MakePieces(5);
    Create(Protecting(2));
    fs::remove(Path(2));
    FlipByte(Path(4), 100);
    const auto before = test::FilesIn(folder.Path());

    EXPECT_THROW(RepairRecoverySet(First(), {.memoryLimit = kDefaultMemoryLimit, .threads = 2}, stopping),
                 Cancelled);

    EXPECT_EQ(test::FilesIn(folder.Path()), before);
    EXPECT_EQ(ReadFile(Path(1)), pieces[0]);
}

// A check reads every slice of every piece against the set's slice checksums, MD5 and CRC-32, in
// the pass that makes the piece's MD5: a piece whose slices the set describes otherwise is not
// whole, though its MD5 matches. The hand-made set gives every slice a CRC-32 of 0; a piece of one
// slice is judged by its MD5 alone.
TEST_F(Par2, EverySliceOfEveryPieceIsCheckedAgainstTheSetsSliceChecksums) {
    MakePieces(2, kPieceSize);
    const struct {
        std::uint64_t sliceSize;
        bool whole;
    } cases[] = {{8192, false}, {65536, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.sliceSize);
        const test::HandMadeSet set{row.sliceSize, {{"a.bin.001", pieces[0]}, {"a.bin.002", pieces[1]}}};
        WriteFile(folder.Path("a.bin.par2"), set.Packets());

        const SetCheck check = CheckRecoverySet(First(), {}, bar);

        EXPECT_EQ(check.Whole(), row.whole);
        EXPECT_EQ(check.NamesNotIntact().size(), row.whole ? 0u : 2u);
    }
    fs::remove(folder.Path("a.bin.par2"));
    Create();
    EXPECT_TRUE(CheckRecoverySet(First(), {}, bar).Whole());
}

// Recovery slices made as the pieces were written are used only for the pieces they were made
// for: when a piece's first 16 KiB, read before it was written, were not what was written (the
// source changed meanwhile), the set's order differs, and the pieces are read back instead.
TEST_F(Par2, RecoverySlicesFedAsThePiecesPassAreUsedOnlyWhenTheFirstBytesWereThoseWritten) {
    MakePieces(5);
    const CreateOptions options = Protecting(2);
    std::map<std::string, std::string> unfed;
    for (const std::string& path : Create(options).files) {
        unfed[path] = ReadFile(path);
    }
    std::vector<std::int64_t> sizes;
    std::vector<Md5Digest> written;
    std::vector<Md5Digest> stale;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        sizes.push_back(static_cast<std::int64_t>(pieces[index].size()));
        written.push_back(Md5::Of(pieces[index].data(), kFirstBytesHashed));
        const std::string before = RandomBytes(kFirstBytesHashed, 100 + static_cast<int>(index));
        stale.push_back(Md5::Of(before.data(), before.size()));
    }
    const auto orderOf = [&](const std::vector<Md5Digest>& firstBytes) {
        std::vector<std::size_t> order(names.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            return FileIdBefore(FileIdOf(firstBytes[left], sizes[left], names[left]),
                                FileIdOf(firstBytes[right], sizes[right], names[right]));
        });
        return order;
    };
    ASSERT_NE(orderOf(stale), orderOf(written)) << "the stale first bytes must give the set another order";
    const SetPlan plan = PlanSet(sizes, options);

    for (const auto& firstBytes : {written, stale}) {
        SCOPED_TRACE(&firstBytes == &written ? "first bytes as written" : "first bytes read before a change");
        RecoveryFeed feed(names, sizes, firstBytes, plan, options);
        for (const std::string& piece : pieces) {
            feed.Take(std::as_bytes(std::span(piece)));
        }
        CreateOptions fed = options;
        fed.fed = &feed;
        for (const std::string& path : Create(fed).files) {
            EXPECT_EQ(ReadFile(path), unfed[path]) << path;
        }
    }
}

// A bar that asks to stop at its `stopAt`th question, and counts the questions.
class StoppingAtQuestion : public RecordingBar {
public:
    explicit StoppingAtQuestion(int stopAt) : stopAt_(stopAt) {}
    bool CancelRequested() override { return ++asked_ >= stopAt_; }

private:
    int stopAt_;
    int asked_ = 0;
};

// The arithmetic runs on workers while the next slices are read: a stop at any of the questions a
// job asks, in passes and on two threads, ends the workers and leaves the folder as it was; then
// the job run to its end makes what it makes unstopped.
TEST_F(Par2, AStopAtAnyMomentOfTheOverlappedWorkLeavesTheFolderAsItWas) {
    MakePieces(5);
    CreateOptions options = Protecting(2);
    options.sliceSize = 8192;
    options.work = {.memoryLimit = 160 * 1024, .threads = 2};
    const std::vector<std::string> made = Create(options).files;
    std::map<std::string, std::string> expected;
    for (const std::string& path : made) {
        expected[path] = ReadFile(path);
        fs::remove(path);
    }
    // Stops the job at each question in turn until it ends; returns how many times it stopped.
    const auto stopsBeforeItsEnd = [&](const std::function<void(TProgressBar&)>& job) {
        const auto before = test::FilesIn(folder.Path());
        const std::string fourth = ReadFile(Path(4));
        for (int stopAt = 1;; ++stopAt) {
            StoppingAtQuestion stopping(stopAt);
            try {
                job(stopping);
                return stopAt - 1;
            } catch (const Cancelled&) {
                EXPECT_EQ(test::FilesIn(folder.Path()), before) << "stopped at question " << stopAt;
                EXPECT_EQ(ReadFile(Path(4)), fourth) << "stopped at question " << stopAt;
            }
        }
    };

    EXPECT_GT(stopsBeforeItsEnd([&](TProgressBar& stopping) {
                  CreateRecoveryFiles(folder.Path(), "a.bin", names, options, stopping);
              }),
              2);
    for (const auto& [path, bytes] : expected) {
        EXPECT_EQ(ReadFile(path), bytes) << path;
    }
    fs::remove(Path(2));
    FlipByte(Path(4), 100);
    EXPECT_GT(
        stopsBeforeItsEnd([&](TProgressBar& stopping) { RepairRecoverySet(First(), options.work, stopping); }), 2);
    RequireOriginalPieces();
}

} // namespace
} // namespace fendrel::par2

namespace fendrel {
namespace {

using test::RandomBytes;
using test::TestFolder;
using test::WriteFile;
namespace fs = std::filesystem;

void FlipFirstByte(const std::string& path) {
    std::string bytes = test::ReadFile(path);
    bytes[0] ^= 1;
    WriteFile(path, bytes);
}

// A bar that asks to stop once the bar has passed `stopAt` of the way (the recovery files' part).
class StoppingBar : public test::RecordingBar {
public:
    explicit StoppingBar(int stopAt) : stopAt_(stopAt) {}
    bool CancelRequested() override { return !positions.empty() && positions.back() >= stopAt_; }

private:
    int stopAt_;
};

TEST(SplitWithRecoveryData, ACancelWhileRecoveryFilesAreMadeRemovesTheWholeSet) {
    TestFolder folder;
    WriteFile(folder.Path("a.bin"), RandomBytes(400'000));
    StoppingBar bar(25);
    SplitOptions options;
    options.recoveryPercent = 10;

    EXPECT_THROW(SplitIntoPieces(folder.Path("a.bin"), 100'000, "a.bin.bin", folder.Path(), bar, options),
                 Cancelled);
    EXPECT_EQ(test::FilesIn(folder.Path()), std::vector<std::string>{"a.bin"});
}

// The recovery slices are made on workers as the bytes pass: a stop at any question the split asks,
// while the first bytes of the pieces are read, the pieces copied, large ones read back or the
// recovery files written, leaves only the source.
TEST(SplitWithRecoveryData, AStopAtAnyMomentOfASplitWithRecoveryDataRemovesTheWholeSet) {
    const struct {
        std::int64_t pieceSize;
        unsigned threads; // 16: large pieces read back behind the copy
    } cases[] = {{300'000, 0}, {(2 << 20) + 4096, 2}, {(2 << 20) + 4096, 16}};
    for (const auto& [pieceSize, threads] : cases) {
        SCOPED_TRACE(std::to_string(pieceSize) + "-byte pieces, " + std::to_string(threads) + " threads");
        TestFolder folder;
        WriteFile(folder.Path("a.bin"), RandomBytes(static_cast<std::size_t>(3 * pieceSize + pieceSize / 3)));
        SplitOptions options;
        options.recoveryPercent = 10;
        options.recoveryThreads = threads;
        int stops = 0;
        for (int stopAt = 1;; ++stopAt) {
            par2::StoppingAtQuestion bar(stopAt);
            try {
                SplitIntoPieces(folder.Path("a.bin"), pieceSize, "a.bin.bin", folder.Path(), bar, options);
                break;
            } catch (const Cancelled&) {
                ++stops;
                EXPECT_EQ(test::FilesIn(folder.Path()), std::vector<std::string>{"a.bin"})
                    << "stopped at " << stopAt;
            }
        }
        EXPECT_GT(stops, 3);
        EXPECT_TRUE(fs::exists(folder.Path("a.bin.004")));
        EXPECT_TRUE(fs::exists(folder.Path("a.bin.par2")));
    }
}

TEST(SplitWithRecoveryData, ASplitWithoutRecoveryDataRemovesTheOldRecoveryFiles) {
    TestFolder folder;
    WriteFile(folder.Path("a.bin"), RandomBytes(250'000));
    test::RecordingBar bar;
    SplitOptions options;
    options.recoveryPieces = 1;
    const SplitResult made =
        SplitIntoPieces(folder.Path("a.bin"), 100'000, "a.bin.bin", folder.Path(), bar, options);
    EXPECT_EQ(made.recoveryFiles.back(), "a.bin.par2");
    EXPECT_EQ(par2::RecoveryFilesOf(folder.Path(), "a.bin").size(), made.recoveryFiles.size());
    EXPECT_EQ(bar.positions.back(), 100);

    SplitIntoPieces(folder.Path("a.bin"), 100'000, "a.bin.bin", folder.Path(), bar);

    EXPECT_TRUE(par2::RecoveryFilesOf(folder.Path(), "a.bin").empty());
}

// Splits `name` (a file in the folder) into pieces of 100000 bytes beside it, with recovery data
// for one whole piece unless told otherwise.
SplitResult SplitBeside(const TestFolder& folder, const std::string& name,
                        SplitOptions options = {.recoveryPieces = 1}) {
    test::RecordingBar bar;
    return SplitIntoPieces(folder.Path(name), 100'000, name + LastExtension(name), folder.Path(), bar, options);
}

std::map<std::string, std::string> ContentsOf(const TestFolder& folder, const std::vector<std::string>& names) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : names) {
        contents[name] = test::ReadFile(folder.Path(name));
    }
    return contents;
}

// A split, a cancelled one included, removes the recovery files of the set it replaces and no
// other: not those of the set x.bin.gz beside it, nor a file of the user's that matches x.bin.*.par2.
TEST(SplitWithRecoveryData, ASplitRemovesOnlyTheRecoveryFilesOfItsOwnOldSet) {
    const struct {
        const char* name;
        SplitOptions old;
        SplitOptions again;
        bool cancelled;
    } cases[] = {
        {"ListedInTheOldChecksumFile", {.recoveryPieces = 1}, {}, false},
        {"DescribingExactlyTheOldPieces", {.checksumFile = false, .recoveryPieces = 1}, {}, false},
        {"CancelledSplit", {.recoveryPieces = 1}, {.recoveryPercent = 10}, true},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        WriteFile(folder.Path("x.bin"), RandomBytes(250'000, 1));
        WriteFile(folder.Path("x.bin.gz"), RandomBytes(250'000, 2));
        WriteFile(folder.Path("x.bin.mine.par2"), "the user's own file");
        const SplitResult neighbour = SplitBeside(folder, "x.bin.gz");
        std::vector<std::string> others = neighbour.recoveryFiles;
        others.push_back("x.bin.mine.par2");
        const auto kept = ContentsOf(folder, others);
        SplitBeside(folder, "x.bin", c.old);

        StoppingBar stopping(c.cancelled ? 25 : 101);
        try {
            SplitIntoPieces(folder.Path("x.bin"), 100'000, "x.bin.bin", folder.Path(), stopping, c.again);
        } catch (const Cancelled&) {
            EXPECT_TRUE(c.cancelled) << c.name;
        }

        EXPECT_EQ(ContentsOf(folder, others), kept) << c.name;
        EXPECT_TRUE(par2::RecoveryFilesOfOldSet(folder.Path("x.bin.001"), {}).empty()) << c.name;
        EXPECT_FALSE(fs::exists(folder.Path("x.bin.par2"))) << c.name;
    }
}

// Recovery files made by par2cmdline from another file of the same size, under the set's names:
// a piece the checksum file calls sound is never rewritten, and a rebuilt piece that does not
// match the checksum file takes no piece's place.
TEST(SplitWithRecoveryData, TheChecksumFileOutranksRecoveryDataOfAnotherFile) {
    const std::string source = RandomBytes(300'000, 1);
    std::string other = source;
    std::copy_n(RandomBytes(100, 7).begin(), 100, other.begin() + 150'000); // piece 2 differs
    const struct {
        const char* name;
        std::function<void(TestFolder&)> damage;
    } cases[] = {
        {"TheirPieceRebuiltInPlaceOfOurs", [](TestFolder& folder) { fs::remove(folder.Path("a.bin.002")); }},
        {"OurSoundPieceCalledDamaged", [](TestFolder&) {}},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        TestFolder theirs;
        WriteFile(folder.Path("a.bin"), source);
        WriteFile(theirs.Path("a.bin"), other);
        SplitBeside(folder, "a.bin", {});
        SplitBeside(theirs, "a.bin", {});
        ASSERT_EQ(
            test::RunCommand("cd " + test::Quote(theirs.Path()) +
                             " && par2 create -q -q -r40 a.bin.par2 a.bin.001 a.bin.002 a.bin.003 >/dev/null 2>&1")
                .exitCode,
            0);
        for (const std::string& name : test::FilesIn(theirs.Path())) {
            if (name.ends_with(".par2")) {
                fs::copy_file(theirs.Path(name), folder.Path(name));
            }
        }
        c.damage(folder);
        FlipFirstByte(folder.Path("a.bin.003"));
        const auto before = ContentsOf(folder, test::FilesIn(folder.Path()));
        test::RecordingBar bar;

        const std::string message =
            test::ThrownMessage([&] { par2::RepairRecoverySet(folder.Path("a.bin.001"), {}, bar); });

        EXPECT_NE(message.find("do not belong to this set"), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(ContentsOf(folder, test::FilesIn(folder.Path())), before) << c.name;
    }
}

// A stop at any question of a verify (the recovery data's check, then the checksum file's check of
// the pieces it did not find matching) ends it, its threads with it, and leaves the folder as it
// was; run to its end it finds the set whole and reads no piece twice.
TEST(SplitWithRecoveryData, AStopAtAnyMomentOfAVerifyWithTheRecoveryCheckEndsIt) {
    test::TestFolder folder;
    test::WriteFile(folder.Path("a.bin"), test::RandomBytes(3'000'000, 5));
    SplitBeside(folder, "a.bin");
    const auto before = test::FilesIn(folder.Path());
    for (int stopAt = 1;; ++stopAt) {
        par2::StoppingAtQuestion stopping(stopAt);
        try {
            const par2::SetCheck check = par2::CheckRecoverySet(folder.Path("a.bin.001"), {}, stopping);
            const std::set<std::string> matching(check.matchingChecksumFile.begin(),
                                                 check.matchingChecksumFile.end());
            EXPECT_EQ(matching.size(), 30u); // all but the empty last piece, which no recovery data covers
            VerifyPiecesBesides(folder.Path("a.bin.001"), matching, stopping);
            EXPECT_TRUE(check.Whole());
            EXPECT_GT(stopAt, 2);
            break;
        } catch (const Cancelled&) {
            EXPECT_EQ(test::FilesIn(folder.Path()), before) << "stopped at question " << stopAt;
        }
    }
}

// Of the recovery sets beside the pieces, the one that describes them is used, and the files of
// the others are named as ignored.
TEST(SplitWithRecoveryData, TheRecoverySetOfThesePiecesIsChosen) {
    const struct {
        const char* name;
        std::function<void(TestFolder&)> change;
        const char* ignored;
    } cases[] = {
        {"NeighbourSetBesideOursWithOurIndexLost",
         [](TestFolder& folder) { fs::remove(folder.Path("x.bin.par2")); },
         "x.bin.gz.par2: its recovery set would name \"x.bin.gz.00"},
        {"AnotherFilesIndexUnderOurName",
         [](TestFolder& folder) {
             TestFolder other;
             WriteFile(other.Path("x.bin"), RandomBytes(250'000, 3));
             SplitBeside(other, "x.bin");
             fs::copy_file(other.Path("x.bin.par2"), folder.Path("x.bin.par2"),
                           fs::copy_options::overwrite_existing);
         },
         "x.bin.par2: belongs to another recovery set of these pieces, which fewer of them match"},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        const std::string source = RandomBytes(250'000, 1);
        WriteFile(folder.Path("x.bin"), source);
        WriteFile(folder.Path("x.bin.gz"), RandomBytes(250'000, 2));
        SplitBeside(folder, "x.bin.gz");
        SplitBeside(folder, "x.bin");
        c.change(folder);
        fs::remove(folder.Path("x.bin.002"));
        test::RecordingBar bar;

        const par2::SetCheck repaired = par2::RepairRecoverySet(folder.Path("x.bin.001"), {}, bar);

        EXPECT_EQ(repaired.NamesNotIntact(), std::vector<std::string>{"x.bin.002"}) << c.name;
        EXPECT_TRUE(test::ReadFile(folder.Path("x.bin.002")) == source.substr(100'000, 100'000)) << c.name;
        EXPECT_TRUE(std::any_of(repaired.recoveryFilesIgnored.begin(), repaired.recoveryFilesIgnored.end(),
                                [&](const std::string& ignored) { return ignored.starts_with(c.ignored); }))
            << c.name << ": " << ::testing::PrintToString(repaired.recoveryFilesIgnored);
    }
}

// What can be known before the split is refused before the old set under the name is touched.
TEST(SplitWithRecoveryData, RefusalsComeBeforeTheOldSetIsTouched) {
    const struct {
        const char* name;
        std::function<void(TestFolder&)> prepare;
        SplitOptions options;
        const char* why;
    } cases[] = {
        {"MoreRecoveryPiecesThanPar2Allows",
         [](TestFolder&) {},
         {.recoveryPieces = 200},
         "PAR2 allows at most 65535"},
        {"AFolderAtTheIndexName",
         [](TestFolder& folder) { fs::create_directory(folder.Path("a.bin.par2")); },
         {.recoveryPieces = 1},
         "a.bin.par2"},
        {"ALinkAtTheIndexName",
         [](TestFolder& folder) { fs::create_symlink(folder.Path("a.bin"), folder.Path("a.bin.par2")); },
         {.recoveryPieces = 1},
         "Is a symbolic link"},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        WriteFile(folder.Path("a.bin"), RandomBytes(250'000, 1));
        SplitBeside(folder, "a.bin", {});
        WriteFile(folder.Path("a.bin"), RandomBytes(250'000, 2));
        c.prepare(folder);
        const auto before = ContentsOf(folder, {"a.bin.001", "a.bin.002", "a.bin.003", "a.bin.sha256"});

        const std::string message = test::ThrownMessage([&] { SplitBeside(folder, "a.bin", c.options); });

        EXPECT_NE(message.find(c.why), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(ContentsOf(folder, {"a.bin.001", "a.bin.002", "a.bin.003", "a.bin.sha256"}), before) << c.name;
    }
}

// The checksum file lists the recovery files in comment lines escaped as sha256sum escapes names,
// so a set whose name holds a line break is joined and repaired like any other.
TEST(SplitWithRecoveryData, ANameWithALineBreakJoinsBack) {
    TestFolder folder;
    const std::string source = RandomBytes(250'000, 1);
    WriteFile(folder.Path("a\nb.bin"), source);
    SplitBeside(folder, "a\nb.bin");
    EXPECT_NE(test::ReadFile(folder.Path("a\nb.bin.sha256")).find("# fendrel: recovery file \\a\\nb.bin.par2\n"),
              std::string::npos);
    fs::remove(folder.Path("a\nb.bin.002"));
    test::RecordingBar bar;

    JoinPieces(folder.Path("a\nb.bin.001"), folder.Path("joined"), bar);

    EXPECT_TRUE(test::ReadFile(folder.Path("joined")) == source);
    EXPECT_EQ(ReadChecksumFile(folder.Path("a\nb.bin.sha256"), "a\nb.bin", 3)->recoveryFiles.back(),
              "a\nb.bin.par2");
}

} // namespace
} // namespace fendrel
