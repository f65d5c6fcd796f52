// Runs the built fendrel-cli as a user or a script would.
#include "tests/common/Commands.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

using test::Quote;
using test::RandomBytes;
using test::ReadFile;
using test::TestFolder;
using test::WriteFile;

// Drives the command-line program through a shell and checks what a caller can observe: exit code,
// the two output streams and the files left in a folder. A fixture's Run turns an argument string
// into a CliResult, and each test prepares files in its TestFolder, runs one or more commands
// there and compares the outcome. Exit codes carry a meaning throughout: 0 for success, 1 for a
// failed operation, 2 for bad usage, and 128 plus the signal number for a stop. Tests that
// interrupt the program build their own shell commands, since the signal must arrive while it
// works.
struct CliResult {
    int exitCode;
    std::string out;
    std::string err;
};

// GoogleTest makes a new fixture object for each test, so no test sees the files of another.
class Cli : public ::testing::Test {
protected:
    // Runs fendrel-cli in the test folder with standard output and error going to files.
    CliResult Run(const std::string& arguments, const std::string& wrapper = "") {
        // The arguments go to the shell as they stand, so a test must quote its own blanks and may
        // use shell syntax. The wrapper sits between the cd and the program: it can be a producer
        // ending in a pipe, or commands ending in a semicolon that set up the shell first.
        const std::string command = "cd " + Quote(folder.Path()) + " && " + wrapper + Quote(FENDREL_CLI) + " " +
                                    arguments + " >" + Quote(folder.Path("stdout")) + " 2>" +
                                    Quote(folder.Path("stderr"));
        const int exitCode = test::RunCommand(command).exitCode;
        CliResult result{exitCode, ReadFile(folder.Path("stdout")), ReadFile(folder.Path("stderr"))};
        // Both streams are captured in the folder the program works in. They are read first and
        // then removed, so that a later listing with FilesIn shows just the files of the test and
        // of the program.
        std::filesystem::remove(folder.Path("stdout"));
        std::filesystem::remove(folder.Path("stderr"));
        return result;
    }
    // Runs it on a pseudo-terminal, as a person at a shell would, and returns what the terminal showed.
    std::string RunOnTerminal(const std::string& arguments) {
        const std::string inner = "cd " + folder.Path() + " && " + FENDREL_CLI + " " + arguments;
        // script runs the command with a terminal as its output, and its own record of the session
        // goes to /dev/null. Output and error arrive mixed in one string, as on a screen.
        return test::RunCommand("script -qec " + Quote(inner) + " /dev/null").output;
    }

    TestFolder folder;
};

// The standard size 1.44MB means 1457664 bytes here. Two full pieces hold 2915328 of the 3000000
// bytes, which leaves 84672 for the third.
TEST_F(Cli, SplitsAndJoinsBackByteForByte) {
    const std::string source = RandomBytes(3'000'000);
    WriteFile(folder.Path("holiday.avi"), source);

    const CliResult split = Run("split holiday.avi --size 1.44MB");
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.001")).size(), 1457664u);
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.003")).size(), 3'000'000u - 2 * 1457664u);
    EXPECT_NE(split.out.find("3 pieces of holiday.avi written to . in "), std::string::npos) << split.out;
    EXPECT_EQ(split.err, "");

    const CliResult join = Run("join holiday.avi.001 back.avi");
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(ReadFile(folder.Path("back.avi")), source);
    EXPECT_NE(join.out.find("3000000 bytes joined into back.avi in "), std::string::npos) << join.out;
}

// GNU split numbers from zero by default and here uses two digits, so 25000 bytes in pieces of
// 1000 become data.bin.00 to data.bin.24. The second row gives data.bin.0001 to data.bin.0025. The
// join has to follow the width and the starting number of the first piece it is given, or it would
// miss pieces or look for the wrong names.
TEST_F(Cli, JoinsSetsCutByGnuSplitWholeFromTheirFirstPiece) {
    if (test::RunCommand("split --version >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "GNU split is not installed";
    }
    const std::string source = RandomBytes(25000);
    WriteFile(folder.Path("data.bin"), source);
    const struct {
        const char* options;
        const char* first;
    } cases[] = {{"-d", "data.bin.00"}, {"-d -a 4 --numeric-suffixes=1", "data.bin.0001"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.options);
        ASSERT_EQ(test::RunCommand("cd " + Quote(folder.Path()) + " && split -b 1000 " + row.options +
                                   " data.bin data.bin.")
                      .exitCode,
                  0);

        const CliResult joined = Run(std::string("join ") + row.first + " back.bin");

        EXPECT_EQ(joined.exitCode, 0) << joined.err;
        EXPECT_EQ(ReadFile(folder.Path("back.bin")), source);
        // The pattern needs a digit after the last dot, so the source data.bin stays for the next
        // row while the pieces of this one go. Pieces left behind could otherwise mix two
        // numbering styles in one folder.
        test::RunCommand("cd " + Quote(folder.Path()) + " && rm data.bin.[0-9]* back.bin");
    }
}

// The name given replaces the part before the extension, and the source's .txt is kept: notes
// becomes notes.txt.001. Ten bytes cut by 4 give 0123, 4567 and 89. A source without an extension
// gets the number straight after its name.
TEST_F(Cli, NamesPiecesLikeTheWindowAndPutsThemWhereAsked) {
    WriteFile(folder.Path("report.txt"), "0123456789");
    std::filesystem::create_directory(folder.Path("out"));

    EXPECT_EQ(Run("split report.txt -s 4 --name notes --into out").exitCode, 0);
    EXPECT_EQ(ReadFile(folder.Path("out/notes.txt.001")), "0123");
    EXPECT_EQ(ReadFile(folder.Path("out/notes.txt.003")), "89");

    WriteFile(folder.Path("data"), "abc");
    EXPECT_EQ(Run("split data -s 2").exitCode, 0);
    EXPECT_EQ(ReadFile(folder.Path("data.001")), "ab");
}

TEST_F(Cli, RefusesBadUsageWithExitCodeTwo) {
    WriteFile(folder.Path("a.bin"), "abc");
    // A message that ends in a newline covers the whole of the first line; the others stop early
    // and leave the rest of the wording free. In the second row 8388608 is 2 to the 23rd, so with
    // T as 2 to the 40th the size is 2 to the 63rd, one more than a signed 64-bit number can hold.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"split a.bin --size 0", "fendrel-cli: invalid piece size '0': give 1 byte or more, as 4G or 4294967295, "
                                 "or a standard size such as DVD\n"},
        {"split a.bin --size 8388608T", "fendrel-cli: invalid piece size '8388608T': give 1 byte or more"},
        {"split a.bin --size lots", "fendrel-cli: invalid piece size 'lots': give 1 byte or more"},
        {"split a.bin", "fendrel-cli: give the piece size (--size) or the number of pieces (--count)\n"},
        {"split a.bin --size 1 --count 2", "fendrel-cli: --size excludes --count\n"},
        {"split a.bin --count 0", "fendrel-cli: --count: Value 0 not in range"},
        {"split a.bin --count 5", "fendrel-cli: A file of 3 bytes cannot be cut into 5 equal pieces"},
        {"split - --size 1", "fendrel-cli: a split of standard input (-) needs the name of what it holds"},
        {"split - --count 2 --name x.tar", "fendrel-cli: --count needs the size of SOURCE"},
        {"join a.bin", "fendrel-cli: OUTPUT is required\n"},
        {"", "fendrel-cli: A subcommand is required\n"},
        {"shred a.bin", "fendrel-cli: "},
        {"split a.bin -s 1 --into ''", "fendrel-cli: the folder for the pieces (--into) is empty\n"},
        {"split a.bin -s 1 --name ''", "fendrel-cli: The name \"\" cannot be given to pieces: a name must not be "
                                       "empty, \".\" or \"..\", nor hold "
                                       "\"/\"; choose another name\n"},
        {"split a.bin -s 1 --name ../up", "fendrel-cli: The name \"../up\" cannot be given to pieces"},
    };
    for (const auto& row : cases) {
        const CliResult result = Run(row.arguments);
        EXPECT_EQ(result.exitCode, 2) << row.arguments;
        // rfind with position 0 can match at the start alone, so this asks whether the error text
        // begins with the message.
        EXPECT_EQ(result.err.rfind(row.message, 0), 0u) << row.arguments << ": " << result.err;
        EXPECT_EQ(result.out, "") << row.arguments;
    }
    // A usage error has to be found before the first piece is created, even where the source
    // itself could be read.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("a.bin.001")));
}

// The files set up the failures: p.001 and p.003 leave a gap at p.002, so the join must refuse and
// not stop quietly after one piece, while whole.001 is a complete set whose output cannot be
// created. The last row has the shell's printf put a real newline into the file name; the message
// must show it as a backslash and an n, so that one error stays on one line.
TEST_F(Cli, ReportsEngineErrorsWithExitCodeOne) {
    WriteFile(folder.Path("p.001"), "1");
    WriteFile(folder.Path("p.003"), "3");
    WriteFile(folder.Path("whole.001"), "w");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"split missing.bin -s 10",
         "Cannot open file \"" + folder.Path("missing.bin") + "\". No such file or directory"},
        {"join whole.001 nowhere/out",
         "Cannot create file \"" + folder.Path("nowhere/out") + "\". No such file or directory"},
        {"join p.001 out", "Piece \"" + folder.Path("p.002") +
                               "\" is missing, but later pieces of the set exist; put it back before joining"},
        {"join whole.001 /dev/full", "Cannot create file \"/dev/full\". Is a device"},
        {"join typo.001 thesis.txt",
         "Cannot open file \"" + folder.Path("typo.001") + "\". No such file or directory"},
        {"split \"$(printf 'new\\nline.bin')\" -s 1",
         "Cannot open file \"" + folder.Path("new\\nline.bin") + "\". No such file or directory"},
    };
    WriteFile(folder.Path("thesis.txt"), "four years of work");
    for (const auto& row : cases) {
        const CliResult result = Run(row.arguments);
        EXPECT_EQ(result.exitCode, 1) << row.arguments;
        // Compared in full, unlike the usage errors: nothing may precede or follow the one line.
        EXPECT_EQ(result.err, "fendrel-cli: " + row.message + "\n");
        EXPECT_EQ(result.out, "");
    }
    // The join with the mistyped first piece named this file as its output. It must fail on the
    // missing input before it touches an output that already exists.
    EXPECT_EQ(ReadFile(folder.Path("thesis.txt")), "four years of work");
}

TEST_F(Cli, NamesTheFileAndTheSystemsReasonForAStreamError) {
    WriteFile(folder.Path("big.001"), RandomBytes(10000));
    // A file-size limit of one KiB, with its signal ignored, makes the write fail as a full disk would.
    const CliResult result = Run("join big.001 out", "trap '' XFSZ; ulimit -f 1; ");
    // The shell opens the file for standard error under the same limit, so the message has to be
    // short enough to fit in it. The partly written output must be gone afterwards.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "fendrel-cli: Stream write error: \"" + folder.Path("out") + "\": File too large\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));
}

// With - as the output, standard output carries the joined bytes alone. A summary there would
// corrupt them, so it moves to standard error, and --quiet drops it altogether.
TEST_F(Cli, JoinsToStandardOutputWithTheSummaryOnStandardError) {
    const std::string source = RandomBytes(300000);
    WriteFile(folder.Path("data.bin"), source);
    ASSERT_EQ(Run("split data.bin -s 100K").exitCode, 0);

    const CliResult joined = Run("join data.bin.001 -");
    EXPECT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_EQ(joined.out, source);
    EXPECT_EQ(joined.err.rfind("300000 bytes joined into standard output in ", 0), 0u) << joined.err;

    const CliResult quiet = Run("join data.bin.001 - --quiet");
    EXPECT_EQ(quiet.out, source);
    EXPECT_EQ(quiet.err, "");
}

// A source whose length is an exact multiple of the piece size gets an empty piece at the end, so
// 5000 bytes cut by 1000 make six pieces, 001 to 006. The second split of 2500 bytes writes 001 to
// 003, and the three left over, 004 to 006, have to go: a later join would otherwise run on into
// old data.
TEST_F(Cli, SaysHowManyPiecesOfAnEarlierSplitItRemoved) {
    WriteFile(folder.Path("data.bin"), RandomBytes(5000));
    ASSERT_EQ(Run("split data.bin -s 1000").exitCode, 0);
    WriteFile(folder.Path("data.bin"), RandomBytes(2500));

    const CliResult result = Run("split data.bin -s 1000");

    EXPECT_NE(result.out.find("3 pieces of data.bin written to . in "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("; 3 pieces of an earlier split removed\n"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(folder.Path("data.bin.004")));
}

TEST_F(Cli, VerifiesASetAgainstItsChecksumFileWritingNothing) {
    WriteFile(folder.Path("data.bin"), RandomBytes(5000));
    ASSERT_EQ(Run("split data.bin -s 2000").exitCode, 0);
    const auto before = test::FilesIn(folder.Path());

    const CliResult whole = Run("verify data.bin.001");
    std::string damaged = ReadFile(folder.Path("data.bin.002"));
    // Flips one bit and keeps the length, so a check of sizes alone would not notice; it takes the
    // checksum to find it.
    damaged[7] ^= 0x40;
    WriteFile(folder.Path("data.bin.002"), damaged);
    const CliResult broken = Run("verify data.bin.001");

    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.out, "3 pieces of data.bin match their checksums\n");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, "fendrel-cli: Piece \"" + folder.Path("data.bin.002") +
                              "\" is damaged: its SHA-256 checksum is not the one in \"" +
                              folder.Path("data.bin.sha256") + "\"\n");
    // Run has already removed its own two capture files, so an equal list means that neither
    // verify added or removed a file.
    EXPECT_EQ(test::FilesIn(folder.Path()), before);
}

TEST_F(Cli, SplitsWithoutAChecksumFileWhenAsked) {
    WriteFile(folder.Path("data.bin"), RandomBytes(5000));

    // Besides leaving out the .sha256 file, this makes a plain verify fail below: with neither
    // checksums nor recovery data there is nothing to compare the pieces with, and that must not
    // pass as success.
    EXPECT_EQ(Run("split data.bin -s 2000 --no-checksum").exitCode, 0);

    EXPECT_EQ(test::FilesIn(folder.Path()),
              (std::vector<std::string>{"data.bin", "data.bin.001", "data.bin.002", "data.bin.003"}));
    EXPECT_EQ(Run("verify data.bin.001").err, "fendrel-cli: There is no checksum file \"" +
                                                  folder.Path("data.bin.sha256") +
                                                  "\" to check the pieces against\n");
}

// strace watches the calls that touch data.bin and holds the return of the third matching one for
// 2000000 microseconds, two seconds. The test waits until data.bin.002 exists and sends the signal
// within that time. The inner shell writes its process number and then becomes the program through
// exec, so the number in pid is the program's own and the signal does not hit strace or a shell.
TEST_F(Cli, StopsOnCtrlCOrAKillRemovingWhatTheSplitWrote) {
    if (test::RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    WriteFile(folder.Path("data.bin"), RandomBytes(5000));
    // A stop reports 128 plus the number of the signal: INT is 2, TERM is 15 and HUP is 1.
    const struct {
        const char* signal;
        int exitCode;
    } cases[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
    for (const auto& row : cases) {
        // The third piece's copy is held up for a while; the signal comes meanwhile.
        const std::string command =
            "cd " + Quote(folder.Path()) + " && (strace -f -qq -o /dev/null -P " + Quote(folder.Path("data.bin")) +
            " -e trace=pread64,copy_file_range "
            "-e inject=pread64,copy_file_range:delay_exit=2000000:when=3 sh -c 'echo $$ > pid; exec \"$0\" "
            "\"$@\"' " +
            Quote(FENDREL_CLI) + " split data.bin -s 1000 2>err & " + test::WaitUntil("[ -e data.bin.002 ]") +
            "kill -" + row.signal + " $(cat pid); wait $!; echo $? >code)";
        test::RunCommand(command);
        EXPECT_EQ(ReadFile(folder.Path("code")), std::to_string(row.exitCode) + "\n") << row.signal;
        EXPECT_EQ(ReadFile(folder.Path("err")), "fendrel-cli: stopped; what this run wrote is removed\n");
        // These are the test's own files, put into the folder by the shell command; they go before
        // the listing is compared.
        for (const char* leftOver : {"pid", "code", "err"}) {
            std::filesystem::remove(folder.Path(leftOver));
        }
        // Complete pieces have to go as well as the one being written, since a part of a set is of
        // no use.
        EXPECT_EQ(test::FilesIn(folder.Path()), std::vector<std::string>{"data.bin"});
    }
}

// Covers the last moments of a job, when every byte is copied but the checks still run. The set in
// its own folder is input for the join, and the file out holds old contents that the join would
// replace. A stop here must leave the folder, the input set and that file as they were.
TEST_F(Cli, StopsDuringTheLastChecksumsReplacingNothing) {
    if (test::RunCommand("strace -V >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    WriteFile(folder.Path("data.bin"), RandomBytes(5000));
    std::filesystem::create_directory(folder.Path("set"));
    ASSERT_EQ(Run("split data.bin -s 1000 --into set").exitCode, 0);
    WriteFile(folder.Path("out"), "old");
    const auto before = test::FilesIn(folder.Path());
    const auto setBefore = test::FilesIn(folder.Path("set"));
    // Each row needs its own sign that copying is over. For the split it is piece 006, the empty
    // one after 5000 bytes in pieces of 1000. For the join it is the hidden working file beside
    // out reaching 5000 bytes, which also shows that out itself is not written directly.
    const struct {
        std::string arguments;
        std::string copied; // a shell test that holds once every byte is copied
        const char* signal;
        int exitCode;
    } cases[] = {
        {"split data.bin -s 1000", "[ -e data.bin.006 ]", "TERM", 143},
        {"join set/data.bin.001 out", "[ \"$(stat -c %s .out.fendrel-* 2>/dev/null)\" = 5000 ]", "HUP", 129},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.arguments);
        // Every read and write takes half a second, so the signal comes while the last bytes are
        // checked, before the set or the output is whole.
        const std::string command =
            "cd " + Quote(folder.Path()) +
            " && (strace -f -qq -o /dev/null -e trace=pread64,write -e inject=pread64,write:delay_exit=500000 "
            "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
            Quote(FENDREL_CLI) + " " + row.arguments + " 2>err & " + test::WaitUntil(row.copied) + "kill -" +
            row.signal + " $(cat pid); wait $!; echo $? >code)";
        test::RunCommand(command);

        EXPECT_EQ(ReadFile(folder.Path("code")), std::to_string(row.exitCode) + "\n");
        EXPECT_EQ(ReadFile(folder.Path("err")), "fendrel-cli: stopped; what this run wrote is removed\n");
        for (const char* leftOver : {"pid", "code", "err"}) {
            std::filesystem::remove(folder.Path(leftOver));
        }
        EXPECT_EQ(test::FilesIn(folder.Path()), before);
        EXPECT_EQ(test::FilesIn(folder.Path("set")), setBefore);
        // The list of names above would not show a change of contents, so the old text is compared
        // too.
        EXPECT_EQ(ReadFile(folder.Path("out")), "old");
    }
}

// Sizes past 32 bits and in words reach the split: a small file fits in one piece of any of them.
TEST_F(Cli, TakesPieceSizesOfAnyMediaInNumbersAndWords) {
    WriteFile(folder.Path("a.bin"), "abc");
    // The numbers lie around the edges of 32 bits: 2147483648 is too large for a signed number,
    // 4294967295 is the largest unsigned one, and 4294967296 would wrap to 0 and be refused. Names
    // with blanks carry their own quotes because Run hands the arguments to the shell unchanged.
    for (const char* size : {"2147483648", "4294967295", "4294967296", "4G", "4GiB", "1T", "1099511627776",
                             "'FAT32 largest file'", "DVD", "'BD DL'"}) {
        const CliResult result = Run(std::string("split a.bin -q --size ") + size);
        EXPECT_EQ(result.exitCode, 0) << size << ": " << result.err;
        EXPECT_EQ(ReadFile(folder.Path("a.bin.001")), "abc") << size;
        EXPECT_FALSE(std::filesystem::exists(folder.Path("a.bin.002"))) << size;
    }
}

// With pieces of 200 bytes, 1000 would divide evenly and an empty sixth piece would follow. The
// size is therefore 201: four pieces take 804 bytes and the fifth holds the remaining 196.
TEST_F(Cli, CutsIntoACountOfEqualPieces) {
    const std::string source = RandomBytes(1000);
    WriteFile(folder.Path("a.bin"), source);
    const CliResult result = Run("split a.bin --count 5");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("5 pieces of a.bin written to .", 0), 0u) << result.out;
    for (int piece = 1; piece <= 4; ++piece) {
        EXPECT_EQ(ReadFile(folder.Path("a.bin.00" + std::to_string(piece))),
                  source.substr((piece - 1) * 201, 201));
    }
    EXPECT_EQ(ReadFile(folder.Path("a.bin.005")), source.substr(804));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("a.bin.006")));
}

// `producer | fendrel-cli split - ...`: the stream is cut as a file of its bytes would be, named
// in full by --name, with its checksum file and recovery data.
TEST_F(Cli, SplitsStandardInputNamedInFull) {
    const std::string source = RandomBytes(2500);
    WriteFile(folder.Path("data"), source);
    // The three streams cover a short last piece, an exact multiple with its empty last piece, and
    // no input at all, which still gives one empty piece. A stream has no length to ask for
    // beforehand, so the program can learn these cases only when the input ends.
    const struct {
        const char* producer;
        std::vector<std::string> pieces; // their contents, in order
    } cases[] = {
        {"cat data", {source.substr(0, 1000), source.substr(1000, 1000), source.substr(2000)}},
        {"head -c 2000 data", {source.substr(0, 1000), source.substr(1000, 1000), ""}},
        {"true", {""}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.producer);
        std::filesystem::create_directory(folder.Path("set"));
        const CliResult result = Run("split - --size 1000 --name backup.tar --into set --recovery 10%",
                                     std::string(row.producer) + " | ");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.rfind(std::to_string(row.pieces.size()) + " pieces of backup.tar written to set", 0),
                  0u)
            << result.out;
        for (std::size_t index = 0; index < row.pieces.size(); ++index) {
            EXPECT_EQ(ReadFile(folder.Path("set/backup.tar.00" + std::to_string(index + 1))), row.pieces[index]);
        }
        // The piece after the expected last one must not exist; the row's list gives the count.
        EXPECT_FALSE(
            std::filesystem::exists(folder.Path("set/backup.tar.00" + std::to_string(row.pieces.size() + 1))));
        // Works out how much of data the producer sent: all pieces but the last are full. For
        // three pieces that is 2000 + 500 = 2500 or 2000 + 0 = 2000, and for the single empty one
        // 0.
        const std::string whole =
            ReadFile(folder.Path("data")).substr(0, row.pieces.size() * 1000 - 1000 + row.pieces.back().size());
        // The ordinary sha256sum tool must be able to read the checksum file. With --quiet it
        // prints failures alone, so no output means that the pieces match.
        EXPECT_EQ(test::RunCommand("cd " + Quote(folder.Path("set")) +
                                   " && sha256sum -c --quiet backup.tar.sha256 "
                                   "--ignore-missing 2>&1")
                      .output,
                  "");
        EXPECT_EQ(Run("verify -q set/backup.tar.001").exitCode, 0);
        ASSERT_EQ(Run("join -q set/backup.tar.001 joined").exitCode, 0);
        EXPECT_EQ(ReadFile(folder.Path("joined")), whole);
        // An empty stream leaves nothing to protect, so it gets no recovery files even though they
        // were asked for.
        EXPECT_EQ(std::filesystem::exists(folder.Path("set/backup.tar.par2")), !row.pieces.front().empty());
        // The next row creates the folder again and expects to find no pieces of this one in it.
        std::filesystem::remove_all(folder.Path("set"));
        std::filesystem::remove(folder.Path("joined"));
    }
}

// A stop while the producer is quiet, half-way through the stream: every file of the run goes.
TEST_F(Cli, AStopDuringASplitOfStandardInputRemovesWhatItWrote) {
    WriteFile(folder.Path("data"), RandomBytes(1500));
    // The producer sends 1500 bytes and then sleeps with the pipe open, so the program has filled
    // piece 001, put 500 bytes into 002 and waits for more. The signal must end that wait. The
    // producer is killed only once the program is gone: ending it sooner would close the pipe and
    // let the split finish normally. The code written at the end is that of the program, the last
    // command of the pipeline.
    const std::string command =
        "cd " + Quote(folder.Path()) +
        " && (sh -c 'echo $$ >producer; cat data; exec sleep 20' | sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
        Quote(FENDREL_CLI) + " split - -s 1000 --name b.tar 2>err & " + test::WaitUntil("[ -s b.tar.002 ]") +
        "kill -INT $(cat pid); " + test::WaitUntil("! kill -0 $(cat pid) 2>/dev/null") +
        "kill $(cat producer); wait $!; echo $? >code)";
    test::RunCommand(command);
    EXPECT_EQ(ReadFile(folder.Path("code")), "130\n");
    EXPECT_EQ(ReadFile(folder.Path("err")), "fendrel-cli: stopped; what this run wrote is removed\n");
    for (const char* leftOver : {"pid", "producer", "code", "err"}) {
        std::filesystem::remove(folder.Path(leftOver));
    }
    EXPECT_EQ(test::FilesIn(folder.Path()), std::vector<std::string>{"data"});
}

// Help that was asked for is a result and not an error, so it goes to standard output with exit
// code 0; leaving out the subcommand is the usage error with code 2.
TEST_F(Cli, HelpAndVersionGoToStandardOutput) {
    for (const char* arguments : {"--help", "split --help", "--version"}) {
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments;
        EXPECT_NE(result.out, "") << arguments;
        EXPECT_EQ(result.err, "") << arguments;
    }
    EXPECT_EQ(Run("--version").out, "fendrel-cli 1.0.0\n");
    EXPECT_NE(Run("split --help").out.find("1.44 MB"), std::string::npos);
}

TEST_F(Cli, DrawsProgressOnlyForAPersonAtATerminal) {
    if (test::RunCommand("command -v script >/dev/null").exitCode != 0) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    // 40 << 20 is 41943040 bytes, 40 MiB of input for the progress line to report on.
    WriteFile(folder.Path("film.mkv"), RandomBytes(40 << 20));

    const std::string shown = RunOnTerminal("split film.mkv -s 16M");
    // The carriage return takes the cursor back to the start of the line, so each report
    // overwrites the one before it. Finding it directly before the name shows that the line was
    // redrawn up to 100%.
    EXPECT_NE(shown.find("\rfilm.mkv 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/s"), std::string::npos) << shown;

    const std::string quiet = RunOnTerminal("split film.mkv -s 16M --quiet");
    EXPECT_EQ(quiet.find('%'), std::string::npos) << quiet;
    // Quiet covers the closing summary as well as the progress line.
    EXPECT_EQ(quiet.find("pieces of film.mkv written"), std::string::npos) << quiet;

    const std::string joined = RunOnTerminal("join film.mkv.001 copy.mkv");
    EXPECT_NE(joined.find("\rcopy.mkv 100%"), std::string::npos) << joined;
}

} // namespace
} // namespace fendrel

namespace fendrel {
namespace {

// The fixture for sets with recovery data. Its Run works as that of Cli without a wrapper, and
// each test gets a source of 300000 random bytes. Cut by 100000 that gives three full pieces and
// an empty fourth, which is why the tests speak of 3 protected pieces in a set of 4.
class CliRecovery : public ::testing::Test {
protected:
    CliResult Run(const std::string& arguments) {
        const std::string command = "cd " + Quote(folder.Path()) + " && " + Quote(FENDREL_CLI) + " " + arguments +
                                    " >" + Quote(folder.Path("stdout")) + " 2>" + Quote(folder.Path("stderr"));
        const int exitCode = test::RunCommand(command).exitCode;
        CliResult result{exitCode, ReadFile(folder.Path("stdout")), ReadFile(folder.Path("stderr"))};
        std::filesystem::remove(folder.Path("stdout"));
        std::filesystem::remove(folder.Path("stderr"));
        return result;
    }
    TestFolder folder;
    const std::string source = RandomBytes(300'000);
};

// A split with recovery data for one whole piece; a lost piece is rebuilt by the join, by repair,
// and by par2cmdline; what cannot be mended is said, with what would be needed.
TEST_F(CliRecovery, SplitWritesRecoveryDataThatJoinVerifyAndRepairUse) {
    WriteFile(folder.Path("a.bin"), source);
    const CliResult split = Run("split a.bin --size 100000 --recovery-pieces 1");
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_NE(split.out.find("recovery data ("), std::string::npos) << split.out;
    // The checksum file names the recovery file in a line starting with #, which ties the two
    // together.
    EXPECT_NE(ReadFile(folder.Path("a.bin.sha256")).find("# fendrel: recovery file a.bin.par2\n"),
              std::string::npos);
    EXPECT_EQ(test::RunCommand("cd " + Quote(folder.Path()) + " && par2 verify -q a.bin.par2 >/dev/null").exitCode,
              0);
    // A whole set's recovery data is checked too, in full.
    const CliResult whole = Run("verify a.bin.001");
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find("The recovery data finds the 3 pieces it protects whole"), std::string::npos)
        << whole.out;

    std::filesystem::remove(folder.Path("a.bin.002"));
    const CliResult verify = Run("verify a.bin.001");
    // The lost piece makes the set fail even though it could be rebuilt: the exit code tells the
    // present state, and the text on standard output says what can be done.
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.out.find("The recovery data can rebuild a.bin.002"), std::string::npos) << verify.out;

    const CliResult join = Run("join a.bin.001 back.bin");
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(join.err, "fendrel-cli: rebuilt from recovery data: a.bin.002\n");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 300000 random bytes twice, as
    // EXPECT_EQ would try to.
    EXPECT_TRUE(ReadFile(folder.Path("back.bin")) == source);
    // The join puts the rebuilt piece back into the set as well as using it for the output, so the
    // set is whole again and the next step can lose another piece.
    EXPECT_TRUE(ReadFile(folder.Path("a.bin.002")) == source.substr(100'000, 100'000));

    std::filesystem::remove(folder.Path("a.bin.003"));
    const CliResult repair = Run("repair a.bin.001");
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(repair.out, "Rebuilt a.bin.003 from recovery data\n");
    EXPECT_EQ(Run("verify a.bin.001").exitCode, 0);

    // Two pieces are now lost and the recovery data covers one. The error has to name both and say
    // that more slices are needed, and no output may be left.
    std::filesystem::remove(folder.Path("a.bin.001"));
    std::filesystem::remove(folder.Path("a.bin.003"));
    const CliResult tooMuch = Run("join a.bin.001 again.bin");
    EXPECT_EQ(tooMuch.exitCode, 1);
    EXPECT_NE(tooMuch.err.find("Cannot rebuild the set: "), std::string::npos) << tooMuch.err;
    EXPECT_NE(tooMuch.err.find("a.bin.001"), std::string::npos) << tooMuch.err;
    EXPECT_NE(tooMuch.err.find("a.bin.003"), std::string::npos) << tooMuch.err;
    EXPECT_NE(tooMuch.err.find("more recovery slices"), std::string::npos) << tooMuch.err;
    EXPECT_FALSE(std::filesystem::exists(folder.Path("again.bin")));
}

// Verify reads each piece once for the checksum file and the recovery data: a damaged byte is named
// by the checksum file, and the recovery data finds the same piece and says it can rebuild it; after
// the repair both find the set whole.
TEST_F(CliRecovery, VerifyNamesADamagedPieceByItsChecksumAndByTheRecoveryData) {
    WriteFile(folder.Path("a.bin"), source);
    ASSERT_EQ(Run("split a.bin --size 100000 --recovery-pieces 1").exitCode, 0);
    std::string second = ReadFile(folder.Path("a.bin.002"));
    // One changed bit in the middle of the piece leaves its length alone, so both checks have to
    // read the contents.
    second[50'000] ^= 1;
    WriteFile(folder.Path("a.bin.002"), second);

    const CliResult damaged = Run("verify a.bin.001");

    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("a.bin.002\" is damaged: its SHA-256 checksum"), std::string::npos) << damaged.err;
    EXPECT_NE(damaged.out.find("The recovery data can rebuild a.bin.002 ("), std::string::npos) << damaged.out;
    const CliResult repair = Run("repair a.bin.001");
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(repair.out, "Rebuilt a.bin.002 from recovery data\n");
    const CliResult whole = Run("verify a.bin.001");
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    // The two counts differ on purpose: the checksum file lists the empty last piece too, while
    // the recovery data protects just the three that hold bytes.
    EXPECT_EQ(whole.out,
              "4 pieces of a.bin match their checksums\nThe recovery data finds the 3 pieces it protects whole\n");
}

// A link at a piece's place stops the checksum file's check and the recovery data's alike: verify
// fails and says so once. When the checksum file and the recovery data disagree on a piece, each
// says why.
TEST_F(CliRecovery, VerifySaysEachReasonToFailOnce) {
    WriteFile(folder.Path("a.bin"), source);
    ASSERT_EQ(Run("split a.bin --size 100000 --recovery-pieces 1").exitCode, 0);
    std::filesystem::rename(folder.Path("a.bin.002"), folder.Path("elsewhere"));
    // The link leads to the right contents, so reading through it would find the piece whole. It
    // is refused for being a link, and the exact comparison below allows that reason to appear
    // once.
    std::filesystem::create_symlink("elsewhere", folder.Path("a.bin.002"));

    const CliResult linked = Run("verify a.bin.001");

    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_EQ(linked.err,
              "fendrel-cli: Cannot open file \"" + folder.Path("a.bin.002") + "\". Is a symbolic link\n");

    std::filesystem::remove(folder.Path("a.bin.002"));
    std::filesystem::rename(folder.Path("elsewhere"), folder.Path("a.bin.002"));
    std::string checksums = ReadFile(folder.Path("a.bin.sha256"));
    // A line of the file is 64 hexadecimal digits, two blanks and the name, so 64 back from the
    // blanks is the first digit. It is swapped for another valid digit: the line still reads as a
    // checksum, but a wrong one for a piece that is in fact whole.
    const std::size_t second = checksums.find("  a.bin.002\n") - 64;
    checksums[second] = checksums[second] == '0' ? '1' : '0';
    WriteFile(folder.Path("a.bin.sha256"), checksums);

    const CliResult disagreeing = Run("verify a.bin.001");

    EXPECT_EQ(disagreeing.exitCode, 1);
    EXPECT_NE(disagreeing.err.find("a.bin.002\" is damaged: its SHA-256 checksum"), std::string::npos)
        << disagreeing.err;
    // The recovery data finds the piece whole while the checksum file calls it damaged, so the two
    // cannot describe the same set.
    EXPECT_NE(disagreeing.err.find("do not belong to this set"), std::string::npos) << disagreeing.err;
}

// "--recovery" with no share: enough for any one piece, as the windows offer; here a fifth.
TEST_F(CliRecovery, WithNoShareRecoveryDataRebuildsAnyOnePiece) {
    const std::string bytes = RandomBytes(500'000);
    WriteFile(folder.Path("a.bin"), bytes);
    const CliResult split = Run("split a.bin --size 100000 --recovery");
    ASSERT_EQ(split.exitCode, 0) << split.err;
    std::filesystem::remove(test::Native(folder.Path("a.bin.004")));
    std::filesystem::remove(test::Native(folder.Path("a.bin")));
    const CliResult join = Run("join a.bin.001 a.bin");
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(ReadFile(folder.Path("a.bin")), bytes);
}

TEST_F(CliRecovery, RecoveryForMoreThan32768PiecesIsRefusedBeforeSplitting) {
    WriteFile(folder.Path("a.bin"), RandomBytes(40'000));
    const CliResult split = Run("split a.bin --size 1 --recovery 10%");
    // The limit comes from the number of pieces, which is known from the sizes alone: 40000 bytes
    // in pieces of 1 are 40000 pieces with contents. The request is well formed, so it fails with
    // code 1, while a share of 0% below is bad usage with code 2.
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_NE(split.err.find("Recovery data cannot cover 40000 pieces: PAR2 protects at most 32768 files"),
              std::string::npos)
        << split.err;
    // Refusing only after the split would leave thousands of tiny pieces behind, so the source
    // must still be the one file here.
    EXPECT_EQ(test::FilesIn(folder.Path()), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(Run("split a.bin --size 1000 --recovery 0%").exitCode, 2);
}

// Exit codes say whether the set is whole: repair succeeds only when the set then verifies (here
// par2cmdline's recovery files cover two pieces of three, and the third is damaged); verify of a
// set without a checksum file takes the recovery data's verdict; no recovery pieces is a usage
// error that says what to give.
TEST_F(CliRecovery, ExitCodesSayWhetherTheSetIsWhole) {
    WriteFile(folder.Path("a.bin"), source);
    // No recovery data is asked for here, so the files that par2 makes next are the only ones, and
    // they know nothing of the third piece.
    ASSERT_EQ(Run("split a.bin --size 100000").exitCode, 0);
    ASSERT_EQ(test::RunCommand("cd " + Quote(folder.Path()) +
                               " && par2 create -q -q -r50 a.bin.par2 a.bin.001 a.bin.002 >/dev/null 2>&1")
                  .exitCode,
              0);
    std::string third = ReadFile(folder.Path("a.bin.003"));
    third[5] ^= 1;
    WriteFile(folder.Path("a.bin.003"), third);
    const CliResult repair = Run("repair a.bin.001");
    // The two pieces the recovery files cover are whole, so there is nothing for them to rebuild.
    // The checksum file still shows the third as damaged, and that decides the exit code.
    EXPECT_EQ(repair.exitCode, 1) << repair.out;
    EXPECT_NE(repair.err.find("a.bin.003"), std::string::npos) << repair.err;

    // The name b keeps the source's extension, so this set is b.bin.001 onwards, apart from the
    // damaged one. Without a checksum file the recovery data alone can vouch for it, which is
    // enough for verify to succeed.
    const CliResult unchecked = Run("split a.bin --size 100000 --name b --no-checksum --recovery-pieces 1");
    ASSERT_EQ(unchecked.exitCode, 0) << unchecked.err;
    const CliResult verify = Run("verify b.bin.001");
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("The recovery data finds the 3 pieces it protects whole"), std::string::npos)
        << verify.out;

    const CliResult none = Run("split a.bin --size 100000 --name c --recovery-pieces 0");
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("--recovery-pieces takes a number of pieces from 1 up"), std::string::npos)
        << none.err;
    // The refusal comes before any piece is written.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("c.bin.001")));
}

} // namespace
} // namespace fendrel
